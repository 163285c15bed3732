#include "service/track_file.h"

#include "service/requests.h"

#include <QSaveFile>

namespace service {

bool downloadTrack(const Service& service, const QString& address, const QString& path)
{
    // No file name holds a NUL: Qt would cut the name there and save the track under the rest.
    if (path.contains(QChar(0)))
        return false;
    QSaveFile track(path);
    if (!track.open(QIODevice::WriteOnly))
        return false;
    if (!mediaDownload(service, address, track)) {
        track.cancelWriting();
        return false;
    }
    return track.commit();
}

}  // namespace service
