# SPDX-License-Identifier: MIT
# The Windows resources of both programs (included before they are defined; the version
# resource's texts stay ASCII, which windres reads in any code page): the manifest
# (Windows 10 and 11, long paths), the version, and for the window the icon, made from
# packaging/song-downloader.svg at build time (rsvg-convert draws it, ImageMagick's convert
# packs the sizes into an .ico).
set(songdl_windows_dir ${PROJECT_BINARY_DIR}/packaging/windows)
set(SONGDL_WINDOWS_ICON ${songdl_windows_dir}/song-downloader.ico)
add_custom_command(OUTPUT ${SONGDL_WINDOWS_ICON}
  COMMAND rsvg-convert -w 256 -h 256 -o ${songdl_windows_dir}/icon-256.png ${PROJECT_SOURCE_DIR}/packaging/song-downloader.svg
  COMMAND convert -background none ${songdl_windows_dir}/icon-256.png -define icon:auto-resize=256,64,48,32,24,16
          ${SONGDL_WINDOWS_ICON}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/song-downloader.svg
  VERBATIM)
add_custom_target(songdl_windows_icon DEPENDS ${SONGDL_WINDOWS_ICON})

set(manifest ${PROJECT_SOURCE_DIR}/packaging/windows/song-downloader.manifest)
set(program song-downloader)
set(description "song-downloader: find songs and save them as tracks")
set(icon_line "IDI_PROGRAM ICON \"${SONGDL_WINDOWS_ICON}\"")
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.rc.in ${songdl_windows_dir}/song-downloader.rc @ONLY)
set(program songdl)
set(description "songdl: songs from the terminal")
set(icon_line "")
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.rc.in ${songdl_windows_dir}/songdl.rc @ONLY)
