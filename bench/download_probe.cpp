// SPDX-License-Identifier: MIT
// Fetches one media address into a track file through the program's own download path,
// with no window: download_probe ADDRESS FILE. Exit status 0 when the track was saved.
#include "service/requests.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: download_probe ADDRESS FILE\n");
        return 2;
    }
    const service::Service media;  // the media host gets none of the service's headers anyway
    return service::downloadTrack(media, QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
