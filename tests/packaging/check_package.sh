#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build into a scratch prefix and packs it as a .deb, then checks what a
# user would get: the installed files, the menu entry and its launcher, the metadata, and
# the package's contents and fields, with Debian's own checker.
# Usage: check_package.sh BUILD_DIR
set -euo pipefail
build=$1
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
started=()
cleanup() {
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || :; done
  rm -rf "$scratch"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
expect_same() {  # expect_same WHAT EXPECTED ACTUAL
  [ "$2" = "$3" ] || fail "$1: expected
$2
got
$3"
}

desktop=share/applications/song-downloader.desktop
icon=share/icons/hicolor/scalable/apps/song-downloader.svg
metainfo=share/metainfo/example.c_seed_3c410ddf.song_downloader.metainfo.xml
docs=share/doc/song-downloader
menu_start=libexec/song-downloader/menu-start
# songdl's completions, where bash-completion, zsh and fish look for a command's.
completions="share/bash-completion/completions/songdl
share/zsh/vendor-completions/_songdl
share/fish/vendor_completions.d/songdl.fish"
# Every program in bin/ comes with its man page, and every man page with its program.
programs=$(for page in "$source_dir"/packaging/man/*.1; do basename "$page" .1; done)
installed=$(sort <<LIST
$(for program in $programs; do echo "bin/$program"; echo "share/man/man1/$program.1.gz"; done)
$menu_start
$desktop
$icon
$metainfo
$docs/copyright
$docs/changelog.gz
$docs/examples/settings.ini
$completions
LIST
)

# The installed tree.
prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
expect_same "installed files" "$installed" "$(cd "$prefix" && find . -type f | sed 's|^\./||' | sort)"
for program in $programs; do [ -x "$prefix/bin/$program" ] || fail "$program is not executable"; done
[ -x "$prefix/$menu_start" ] || fail "the menu's launcher is not executable"
cmp "$source_dir/packaging/examples/settings.ini" "$prefix/$docs/examples/settings.ini" || fail "the example settings differ"
if grep -v '^#' "$prefix/$docs/examples/settings.ini"; then fail "the example settings have lines that are not comments"; fi
desktop-file-validate "$prefix/$desktop" || fail "desktop-file-validate rejects the menu entry"
entry() { sed -n "s/^$1=//p" "$prefix/$desktop"; }
expect_same "Name" "MP3歌曲下载" "$(entry Name)"
expect_same "Exec" "$prefix/$menu_start" "$(entry Exec)"
expect_same "Icon" "song-downloader" "$(entry Icon)"
expect_same "Type" "Application" "$(entry Type)"
case "$(entry Categories)" in *AudioVideo\;Audio\;Network\;*) ;; *) fail "Categories: $(entry Categories)" ;; esac
/usr/bin/python3 -c 'import sys, xml.etree.ElementTree as t; r = t.parse(sys.argv[1]).getroot(); sys.exit(r.tag != "{http://www.w3.org/2000/svg}svg")' \
  "$prefix/$icon" || fail "the icon is not an SVG image"
appstreamcli validate --no-net "$prefix/$metainfo" || fail "appstreamcli rejects the metainfo"
# The completions installed are the ones songdl's option table makes (tests/test_songdl_help.cpp
# runs them).
for file in $completions; do
  cmp "$build/completions/$(basename "$file")" "$prefix/$file" || fail "$file is not the one the build made"
done
for program in $programs; do
  warnings=$(zcat "$prefix/share/man/man1/$program.1.gz" | LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l - 2>&1 >/dev/null)
  expect_same "man page warnings of $program" "" "$warnings"
done

# The menu's launcher starts the program in the Music folder (created if missing), or in
# the home folder without one; the folder it runs in is read while its window is open.
start_folder() {  # start_folder HOME: the working folder of the program the menu entry starts
  local pid folder=""
  # shellcheck disable=SC2046  # the Exec line is one absolute path here
  env -i HOME="$1" PATH=/usr/bin:/bin QT_QPA_PLATFORM=offscreen SONG_DOWNLOADER_SERVICE_HOST=127.0.0.1:9 \
    $(entry Exec) >/dev/null 2>&1 &
  pid=$!
  started+=("$pid")
  for _ in $(seq 100); do
    # The launcher hands over with exec: the same process, then running the program.
    if [ "$(readlink "/proc/$pid/exe")" = "$prefix/bin/song-downloader" ]; then
      folder=$(readlink "/proc/$pid/cwd")
      break
    fi
    sleep 0.1
  done
  kill "$pid"
  wait "$pid" 2>/dev/null || :
  echo "$folder"
}
mkdir -p "$scratch/home-with-music/.config" "$scratch/home-without"
# shellcheck disable=SC2016  # user-dirs.dirs holds $HOME for xdg-user-dir to expand
echo 'XDG_MUSIC_DIR="$HOME/我的音乐"' >"$scratch/home-with-music/.config/user-dirs.dirs"
expect_same "start folder with a Music folder" "$scratch/home-with-music/我的音乐" "$(start_folder "$scratch/home-with-music")"
expect_same "start folder without a Music folder" "$scratch/home-without" "$(start_folder "$scratch/home-without")"

# The package: the same files under /usr, and what they need to run.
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
case "$(field Recommends)" in *xdg-user-dirs*) ;; *) fail "Recommends lacks xdg-user-dirs: $(field Recommends)" ;; esac
# Debian's checker: no error and no warning (lintian prints each as "E:" or "W:").
lintian --fail-on error,warning "$deb" || fail "lintian reports errors or warnings"

dpkg-deb -x "$deb" "$scratch/unpacked"
unpacked() { echo "$scratch/unpacked/usr/$1"; }
expect_same "packed menu entry's Exec" "/usr/$menu_start" "$(sed -n 's/^Exec=//p' "$(unpacked "$desktop")")"
expect_same "changelog's version" "$(field Version)" \
  "$(zcat "$(unpacked "$docs/changelog.gz")" | sed -n '1s/^song-downloader (\([^)]*\)).*/\1/p')"

# The packed program starts on this machine: with no settings it stops before any window,
# naming the setting.
status=0
message=$(env -i HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" \
  "$(unpacked bin/song-downloader)" 2>&1) || status=$?
expect_same "exit status without settings" "2" "$status"
case "$message" in "song-downloader: "*service_host*) ;; *) fail "unexpected message: $message" ;; esac
# So does the packed terminal program, in the same way.
status=0
message=$(env -i HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" \
  "$(unpacked bin/songdl)" search x 2>&1) || status=$?
expect_same "songdl's exit status without settings" "2" "$status"
case "$message" in "songdl: "*service_host*) ;; *) fail "unexpected message from songdl: $message" ;; esac
echo "installed tree and package as expected"
