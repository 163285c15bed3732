// SPDX-License-Identifier: MIT
#pragma once

// The tag blocks this program lays into a track, made from its title, singers and album
// alone: nothing served is parsed here, so their size is bounded by the texts (each cut to
// kTagTextMax characters).

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace service {

struct TrackTags {
    QString title;
    QStringList artists;  // every singer the service names, in credit order
    QString album;
};

inline constexpr int kTagTextMax = 1024;

// The artist text of a track: the singers joined with "/", the separator ID3v2.3 defines
// for several artists and the one the services' own players list singers with, so a track
// shows the same artist in every container.
QString joinedArtists(const QStringList& artists);

bool hasTagText(const TrackTags& tags);

// An ID3v2.3 tag of UTF-16 text frames TIT2, TPE1, TALB (empty texts left out), with
// TagLib's own padding. id3v2Spanning() gives the same bytes with a header that says the tag
// spans size bytes (at least its own): the writer follows them with zeros up to size, more
// padding. Nothing when size is past what an ID3v2 header can say.
QByteArray id3v2Tag(const TrackTags& tags);
QByteArray id3v2Spanning(const QByteArray& tag, qint64 size);
// An APEv2 tag, header and footer, of Title, Artist and Album.
QByteArray apeTag(const TrackTags& tags);
// The iTunes metadata of an MP4 file: a 'meta' atom (handler mdir) whose 'ilst' holds
// ©nam, ©ART and ©alb as UTF-8 text.
QByteArray mp4Meta(const TrackTags& tags);

}  // namespace service
