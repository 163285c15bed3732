// SPDX-License-Identifier: MIT
// standin-media-bytes MID FMT: writes the stand-in's media body for that song to stdout,
// so a test outside C++ can compare a saved track byte for byte.

#include "standin/media_bytes.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: standin-media-bytes MID FMT\n");
        return 2;
    }
    const std::string bytes = mediaBytes(argv[1], argv[2]);
    return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() ? 0 : 1;
}
