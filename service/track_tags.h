// SPDX-License-Identifier: MIT
// Title, artist and album written into a downloaded track, with TagLib: Qt Core only, no display.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace service {

struct TrackTags {
    QString title;
    QStringList artists;  // every singer the service names, in credit order
    QString album;
};

struct TagOutcome {
    bool tagged = false;
    QString reason;  // why not, in English; empty when tagged
};

// The artist text of a track: the singers joined with "/", the separator ID3v2.3 defines
// for several artists and the one the services' own players list singers with, so a track
// shows the same artist in every container.
QString joinedArtists(const QStringList& artists);

// Writes tags into the complete track file at path (still under its temporary name: the
// caller renames it afterwards, so the track appears tagged or not at all). format is the
// service's format label the body was fetched as; the container is the one the file's first
// bytes show, and it must be the one the format names:
//   128MP3, 320MP3  MPEG audio: every ID3v1, ID3v2 and APE tag removed, then one ID3v2.3 tag
//                   of UTF-16 text frames TIT2, TPE1, TALB;
//   APE             Monkey's Audio: ID3v1 and APE tags removed, then one APEv2 tag;
//   24AAC, MV       MP4: every metadata item removed, then the atoms ©nam, ©ART, ©alb.
// Empty texts are left out. A body that is not what its format says, or that TagLib cannot
// read, stays byte for byte as it was and comes back not tagged with the reason. A reason
// after a failed write (the disk full) means the file may be half changed: do not keep it.
TagOutcome writeTrackTags(const QString& path, const QString& format, const TrackTags& tags);
// The same on a body in memory, changed only when tagged. TagLib does not report a write
// that fails on disk (a full disk, a file-size limit): a caller that must know writes the
// tagged body itself.
TagOutcome writeTrackTags(QByteArray& body, const QString& format, const TrackTags& tags);

}  // namespace service
