// SPDX-License-Identifier: MIT
// Fetches one media address into a track file through the program's own download path,
// with no window: download_probe ADDRESS FILE. Exit status 0 when the track was saved.
// The media step of a track as the download core runs it: a MediaFetch into a TrackFile in
// the file's folder, named once its finished says the body is whole.
#include "client/headers.h"
#include "core/media_fetch.h"
#include "core/track_file.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: download_probe ADDRESS FILE\n");
        return 2;
    }
    const QFileInfo target(QString::fromLocal8Bit(argv[2]));
    service::TrackFile file;
    if (!file.open(target.path()))
        return 1;
    // The media host gets none of the service's headers anyway.
    service::MediaFetch fetch(service::asReceived(QString::fromLocal8Bit(argv[1])), service::kNoDataLimitMs, file);
    fetch.setAutoDelete(false);  // on the stack
    QObject::connect(&fetch, &service::MediaFetch::finished, &app, [&](const service::Failure& failure) {
        if (failure.failed())
            std::fprintf(stderr, "download_probe: %s\n", qUtf8Printable(service::describe(failure)));
        QCoreApplication::exit(!failure.failed() && file.commit(target.fileName()) ? 0 : 1);
    });
    fetch.start();
    return QCoreApplication::exec();
}
