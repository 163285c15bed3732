#!/usr/bin/env bash
# Installs the build into a scratch prefix and packs it as a .deb, then checks what a
# user would get: the installed files, the menu entry, and the package's contents and fields.
# Usage: check_package.sh BUILD_DIR
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
expect_same() {  # expect_same WHAT EXPECTED ACTUAL
  [ "$2" = "$3" ] || fail "$1: expected
$2
got
$3"
}

desktop=share/applications/song-downloader.desktop
icon=share/icons/hicolor/scalable/apps/song-downloader.svg
example=share/doc/song-downloader/examples/settings.ini
installed="bin/song-downloader
$desktop
$example
$icon"

# The installed tree: the program, its menu entry and its icon, nothing else.
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
expect_same "installed files" "$installed" "$(cd "$scratch/prefix" && find . -type f | sed 's|^\./||' | sort)"
[ -x "$scratch/prefix/bin/song-downloader" ] || fail "the program is not executable"
desktop-file-validate "$scratch/prefix/$desktop" || fail "desktop-file-validate rejects the menu entry"
entry() { sed -n "s/^$1=//p" "$scratch/prefix/$desktop"; }
expect_same "Name" "MP3歌曲下载" "$(entry Name)"
expect_same "Exec" "song-downloader" "$(entry Exec)"
expect_same "Icon" "song-downloader" "$(entry Icon)"
expect_same "Type" "Application" "$(entry Type)"
case "$(entry Categories)" in *AudioVideo\;Audio\;Network\;*) ;; *) fail "Categories: $(entry Categories)" ;; esac
/usr/bin/python3 -c 'import sys, xml.etree.ElementTree as t; r = t.parse(sys.argv[1]).getroot(); sys.exit(r.tag != "{http://www.w3.org/2000/svg}svg")' \
  "$scratch/prefix/$icon" || fail "the icon is not an SVG image"

# The package: the same three files under /usr, and what they need to run.
cpack --config "$build/CPackConfig.cmake" -B "$scratch/deb" >/dev/null
debs=("$scratch"/deb/*.deb)
[ ${#debs[@]} -eq 1 ] || fail "expected one .deb, got: ${debs[*]}"
deb=${debs[0]}
expect_same "package file" "song-downloader_0.1.0_amd64.deb" "$(basename "$deb")"
expect_same "package files" "$(echo "$installed" | sed 's|^|./usr/|' | sort)" \
  "$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)"
field() { dpkg-deb -f "$deb" "$1"; }
expect_same "Package" "song-downloader" "$(field Package)"
expect_same "Version" "0.1.0" "$(field Version)"
expect_same "Architecture" "$(dpkg --print-architecture)" "$(field Architecture)"
expect_same "Section" "sound" "$(field Section)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
depends=$(field Depends)
for needed in "libqt6core6 " "libqt6gui6 " "libqt6widgets6 " "libqt6network6 " "libqt6dbus6 " "libc6 " "libstdc++6 " \
              "fonts-wqy-zenhei | fonts-noto-cjk" "fonts-liberation2 | fonts-liberation"; do
  case ", $depends" in *", $needed"*) ;; *) fail "Depends lacks '$needed': $depends" ;; esac
done

# The packed program starts on this machine: with no settings it stops before any window,
# naming the setting.
dpkg-deb -x "$deb" "$scratch/unpacked"
status=0
message=$(env -i HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" \
  "$scratch/unpacked/usr/bin/song-downloader" 2>&1) || status=$?
expect_same "exit status without settings" "2" "$status"
case "$message" in "song-downloader: "*service_host*) ;; *) fail "unexpected message: $message" ;; esac
echo "installed tree and package as expected"
