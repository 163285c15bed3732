#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Packs a deployed Windows folder (scripts/build-windows.sh makes it) into PACKAGE_DIR:
#   song-downloader-VERSION-win64.zip  the folder, unpacking into song-downloader-VERSION/
#   song-downloader-VERSION-win64.exe  the NSIS installer (packaging/windows/installer.nsi)
# Usage: pack.sh DEPLOY_DIR VERSION PACKAGE_DIR
set -euo pipefail
cd "$(dirname "$0")/../.."
deploy="$(cd "$1" && pwd)"
version="$2"
mkdir -p "$3"
package="$(cd "$3" && pwd)"
name="song-downloader-$version-win64"
rm -rf "$package"
mkdir -p "$package/zip"

# The zip unpacks into one folder of the package's name.
cp -r "$deploy" "$package/zip/song-downloader-$version"
(cd "$package/zip" && zip -qr -X "$package/$name.zip" "song-downloader-$version")
rm -rf "$package/zip"

# The installer's file list: every deployed file installed, and removed again, by name.
files="$package/files.nsh"
{
  echo "!macro InstallFiles"
  (cd "$deploy" && find . -type d | sort) | while read -r dir; do
    rel="${dir#./}"
    [ "$rel" = "." ] && rel=""
    echo "  SetOutPath \"\$INSTDIR${rel:+\\${rel//\//\\}}\""
    (cd "$deploy/$dir" && find . -maxdepth 1 -type f | sort) | while read -r file; do
      echo "  File \"$deploy/${rel:+$rel/}${file#./}\""
    done
  done
  echo "!macroend"
  echo "!macro RemoveFiles"
  (cd "$deploy" && find . -type f | sort) | while read -r file; do
    rel="${file#./}"
    echo "  Delete \"\$INSTDIR\\${rel//\//\\}\""
  done
  (cd "$deploy" && find . -mindepth 1 -type d | sort -r) | while read -r dir; do
    rel="${dir#./}"
    echo "  RMDir \"\$INSTDIR\\${rel//\//\\}\""
  done
  echo "!macroend"
} >"$files"
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DDEPLOY="$deploy" -DFILES="$files" \
  -DICON="$deploy/song-downloader.ico" -DOUTFILE="$package/$name.exe" packaging/windows/installer.nsi
for file in "$package/$name.exe" "$package/$name.zip"; do
  echo "windows: $(basename "$file"): $(du -h "$file" | cut -f1)"
done
