// SPDX-License-Identifier: MIT
// standin-media-bytes MID FMT: writes the stand-in's media body for that catalogue song to
// stdout, so a test outside C++ can compare a saved track byte for byte.

#include "standin/audio_files.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: standin-media-bytes MID FMT\n");
        return 2;
    }
    const std::string bytes = standin::songAudio(argv[1], argv[2]);
    if (bytes.empty()) {
        std::fprintf(stderr, "standin-media-bytes: no such format: %s\n", argv[2]);
        return 2;
    }
    return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() ? 0 : 1;
}
