#!/usr/bin/env bash
# What `make demo UNINSTALL=1` shows a newcomer, in this flavour's prefix: the
# install succeeds, its state is printed, the uninstall through uninstall.exe
# leaves only the certificate.
. "$OX_SOURCE_DIR/tests/e2e/e2e-lib.sh"
trap 'clean_product' EXIT
clean_product
out=$(OX_DEMO_FLAVOUR=$OX_FLAVOUR OX_DEMO_UNINSTALL=1 \
      bash "$OX_SOURCE_DIR/examples/demo/run-demo.sh" "$OX_BUILD_WIN" "$OX_BUILD_NATIVE" 2>&1)
rc=$?
echo "$out" > "$artifacts/make-demo.out"
check "the demo ran to its end" 0 "$rc"
check_contains "it installs in this flavour's prefix" "Installing Quillbox 2.1 silently in the $OX_FLAVOUR prefix" "$out"
check_contains "the install succeeds" "exit code 0: success" "$out"
check_contains "the program folder is listed" "    uninstall.exe" "$out"
check_contains "the uninstall entry is shown" "QuietUninstallString    REG_SZ    \"$install_dir_win\\uninstall.exe\" /S" "$out"
check_contains "the certificate is shown" "certificate in the machine's ROOT store: Fernleaf Software Demo Root" "$out"
check_contains "the uninstall hands over" "exit code 0: that is only the hand-over" "$out"
check_contains "the copy's own result" "the copy's result: 0" "$out"
check_contains "nothing of the product is left" "C:\\$pf32_dir\\Quillbox: (none)" "$out"
check_contains "the uninstall entry is gone" "uninstall entry: (gone)" "$out"
check_contains "the folder record was shown" "InstallDir    REG_SZ    $install_dir_win" "$out"
check_contains "and is gone" "install folder record: (gone)" "$out"
check_contains "the certificate stays, and it says why" "certificate: stays in ROOT" "$out"
check_contains "it says how to run the dialog" "To run the wizard dialog yourself" "$out"

# Without UNINSTALL=1 the product stays, and the removal command it prints
# names this flavour (the 64-bit one is the default).
clean_product
out=$(OX_DEMO_FLAVOUR=$OX_FLAVOUR bash "$OX_SOURCE_DIR/examples/demo/run-demo.sh" "$OX_BUILD_WIN" "$OX_BUILD_NATIVE" 2>&1)
echo "$out" > "$artifacts/make-demo-kept.out"
check_contains "the agent of this prefix is seen" "agent running: yes" "$out"
if [ "$OX_FLAVOUR" = win64 ]; then
  check_contains "the removal command" "    make demo UNINSTALL=1        (or:" "$out"
else
  check_contains "the removal command names the flavour" "    make demo UNINSTALL=1 FLAVOUR=$OX_FLAVOUR " "$out"
fi
finish demo
