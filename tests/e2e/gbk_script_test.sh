#!/usr/bin/env bash
# The GBK copy of the demo script, with its Chinese texts, gives the same
# install as the UTF-8 script, and on a Chinese system the log shows the
# Chinese descriptions.
. "$OX_SOURCE_DIR/tests/e2e/e2e-lib.sh"
tmp=$(mktemp -d)
trap 'clean_product; rm -rf "$tmp" "$variant_tree"' EXIT

# What an install leaves, in a form that two installs can be compared by.
# uninstall.exe is the setup program itself, so it differs between packages;
# a shortcut holds its target's file times, so only its name is compared.
snapshot() {
  (cd "$drive_c" && find "$pf32_dir/Quillbox" "Program Files/Quillbox" ProgramData/Quillbox \
      "windows/$sys32_dir/quillbox-core.dll" -type f 2>/dev/null | grep -v 'uninstall\.exe$' | sort | xargs -d '\n' md5sum)
  (cd "$drive_c" && find "ProgramData/Microsoft/Windows/Start Menu/Programs/Quillbox" users/Public/Desktop/Quillbox.lnk \
      -type f 2>/dev/null | sort)
  local view
  for view in 32 64; do
    [ "$OX_FLAVOUR" = win32 ] && [ $view = 64 ] && continue
    # The size counts uninstall.exe, which differs between the packages.
    wine reg query "$uninstall_key" /s /reg:$view 2>/dev/null | tr -d '\r' | sed '/^$/d' | grep -v EstimatedSize
    wine reg query "$product_key" /s /reg:$view 2>/dev/null | tr -d '\r' | sed '/^$/d'
  done
  ls "$task_job" 2>/dev/null
  reg_key_exists "$cert_key" && echo certificate
}

clean_product
check "the UTF-8 script installs" 0 "$(run_windows "$(win_path "$setup")" /S)"
snapshot > "$tmp/utf8.state"
clean_product

prepare_variant_tree
cp "$OX_SOURCE_DIR/examples/demo/SetupScript-gbk.xml" "$variant_tree/PackageFiles/SetupScript.xml"
pack_variant "$tmp/gbk-setup.exe"
log="$tmp/gbk.log"
code=$(LC_ALL=zh_CN.UTF-8 run_windows "$(win_path "$tmp/gbk-setup.exe")" /S "/LOG=$(win_path "$log")")
check "the GBK script installs on a Chinese system" 0 "$code"
snapshot > "$tmp/gbk.state"
check "the same install" "" "$(diff "$tmp/utf8.state" "$tmp/gbk.state")"
check "the state is not empty" yes "$([ "$(wc -l < "$tmp/gbk.state")" -gt 20 ] && echo yes || echo no)"
text=$(log_text "$log")
cp "$log" "$artifacts/e2e-gbk-install.log" 2>/dev/null
check_contains "log: a Chinese description" "RegCertFile: 正在将证书 C:\\" "$text"
check_contains "log: the trusted site's Chinese description" "正在添加受信任站点 https://*.quillbox.example" "$text"
check_contains "log: exit code" "exit code: 0" "$text"

# The wizard on a Chinese system: the GBK script's texts in the window.
clean_product
title="Quillbox 2.1 安装"
out="$tmp/dialog"
( LC_ALL=zh_CN.UTF-8 run_windows "$(win_path "$tmp/gbk-setup.exe")" > "$out.tmp"; mv "$out.tmp" "$out" ) &
zh() { LC_ALL=zh_CN.UTF-8 wine "$driver" "$@" 2>/dev/null | tr -d '\r'; return "${PIPESTATUS[0]}"; }
zh wait "$title" 20000 >/dev/null; check "the Chinese setup dialog appears" 0 $?
check "Chinese welcome text" "欢迎使用。安装程序将在本计算机上安装 Quillbox 2.1。" "$(zh text "$title" 1001)"
check "Chinese Install button" "安装" "$(zh text "$title" 1002)"
mkdir -p "$artifacts/demo-dialog"
import -display "$DISPLAY" -window root "$artifacts/demo-dialog/6-install-welcome-zh_CN.png" 2>/dev/null
zh click "$title" 1003 >/dev/null
for _ in $(seq 1 300); do [ -f "$out" ] && break; sleep 0.1; done
check "Cancel ends it" 1602 "$(cat "$out" 2>/dev/null)"

finish gbk
