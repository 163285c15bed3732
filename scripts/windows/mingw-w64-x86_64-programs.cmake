# SPDX-License-Identifier: MIT
# Cross-compiling the programs against the Qt that scripts/windows/build-qt.sh built: the
# toolchain of Qt's own build, but packages, libraries and headers are also looked for
# outside the MinGW-w64 root (Qt's prefix, and the build machine's Qt tools).
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-x86_64.cmake)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
