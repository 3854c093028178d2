#!/usr/bin/env bash
# Makes the package tree of one banner case from the dialog test's package:
# its script (with a Banner field for the cases that name their picture) and
# the picture, drawn here with ImageMagick so that no binary is kept in git.
#   make-banner-package.sh KIND OUT-DIR DIALOG-FIXTURE-DIR SLEEPER-EXE
# KIND: png (the usual place), gif-once, gif-loop (named by Banner), damaged
# (a cut-off PNG at the usual place), outside (Banner leads out of the package).
set -euo pipefail
kind=$1 out=$2 fixture=$3 sleeper=$4
rm -rf "$out"
mkdir -p "$out/PackageFiles"
cp "$sleeper" "$out/PackageFiles/sleeper.exe"
usual="$out/PackageFiles/ProgramFiles(x86)/TLMV_QB/Res"
banner=""
case "$kind" in
  png)
    mkdir -p "$usual"
    # 4:1, one colour the test looks for on the screen.
    convert -size 400x100 xc:'#C81E50' "PNG24:$usual/Logo_Long.png" ;;
  gif-once|gif-loop)
    mkdir -p "$out/PackageFiles/art"
    loop=1; [ "$kind" = gif-loop ] && loop=0
    # Three whole frames of 0.4 s: red, green, blue.
    convert -delay 40 -size 200x50 xc:'#FF0000' xc:'#00FF00' xc:'#0000FF' -loop $loop "$out/PackageFiles/art/banner.gif"
    banner='$(srcroot)PackageFiles\art\banner.gif' ;;
  damaged)
    mkdir -p "$usual"
    convert -size 400x100 xc:'#C81E50' "PNG24:$out/whole.png"
    head -c 60 "$out/whole.png" > "$usual/Logo_Long.png"
    rm "$out/whole.png" ;;
  outside)
    banner='$(srcroot)..\..\Logo_Long.png' ;;
  *) echo "make-banner-package: unknown kind $kind" >&2; exit 2 ;;
esac
script="$out/PackageFiles/SetupScript.xml"
if [ -n "$banner" ]; then
  sed "s|    <InstallDir>|    <Banner>${banner//\\/\\\\}</Banner>\n    <InstallDir>|" "$fixture/PackageFiles/SetupScript.xml" > "$script"
else
  cp "$fixture/PackageFiles/SetupScript.xml" "$script"
fi
