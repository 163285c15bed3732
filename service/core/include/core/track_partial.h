// SPDX-License-Identifier: MIT
#pragma once

#include "core/body_sink.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <stop_token>

namespace service {

// The media body of a track as served, kept beside where the track will land (".<track
// name>.songdl-part", a name no player takes for a track) so that a run stopped half-way
// can be continued by the next one. It sits between the media fetch and the track's own way
// in (the file, or the tags on their way into it): every served byte goes to both, so the
// part always holds the raw body however the track file is reshaped, and the saved track is
// the same whether its body came in one run or in several.
//
// The file is a fixed block of metadata, then the body bytes. The block is a magic line and
// a JSON object (version, library, song, format, total size, strong validator, bytes held);
// it is written only when the part is kept, and blanked while a run adds to it, so a part
// left by a program that ended without keeping it is never trusted. One is trusted only
// when every field checks out against the track wanted and the file's size; anything else
// is removed and the track starts over.
class TrackPartial final : public BodySink {
public:
    // The track a part belongs to, as its metadata names it.
    struct Identity {
        QString library;  // library key
        QString songId;
        QString format;  // the format label fetched
    };
    // The version of the body held: its strong validator and its whole size.
    struct Version {
        QByteArray header;  // "ETag" or "Last-Modified"
        QByteArray value;
        qint64 total = -1;
    };
    enum class Use {
        Continue,   // a trusted part is taken up, and one is kept when the track stops
        StartOver,  // a part there is removed, and none is kept
    };

    static constexpr qint64 kMetadataBytes = 4096;
    static constexpr qint64 kMaxTotal = qint64(1) << 40;  // no track is larger
    static constexpr int kMaxValidatorBytes = 512;

    explicit TrackPartial(BodySink& body);
    // A part neither kept nor removed by then is removed.
    ~TrackPartial() override;
    TrackPartial(const TrackPartial&) = delete;
    TrackPartial& operator=(const TrackPartial&) = delete;

    // The part of the track named trackName (its own name, no folders) in folder (a
    // platform::Handle, held open until the part is kept or removed), judged by use: a trusted one is opened to go on with (kept() says
    // how much it holds), anything else removed, and a new one made. Without one (a name too
    // long for the suffix, a file that cannot be made) the body still goes to the track.
    void open(std::intptr_t folder, const QString& trackName, const Identity& identity, Use use);
    qint64 kept() const { return kept_; }
    const Version& version() const { return version_; }

    // The kept bytes into the track's way in, in pieces of bounded size, for a worker thread;
    // false when they could not all be read and written, or stop was asked.
    bool replay(std::stop_token stop);

    bool write(const QByteArray& bytes) override;
    bool restart() override;
    qint64 size() const override { return body_.size(); }
    int error() const override { return body_.error(); }

    // The track stopped: the part is kept with that version when there is something to go
    // on with, else removed.
    void keep(const Version& version);
    // The track is saved, or what it had cannot be continued.
    void remove();

private:
    enum class State {
        Closed,  // no part
        Open,    // the body goes into the part too
        Broken,  // a write to the part failed: it goes when the track ends
    };

    bool judge(QString& why);
    void close();

    BodySink& body_;
    State state_ = State::Closed;
    std::intptr_t folder_ = -1;
    std::intptr_t fd_ = -1;
    QString name_;
    Identity identity_;
    Version version_;  // of a trusted part taken up
    qint64 kept_ = 0;  // body bytes it held when taken up
    qint64 held_ = 0;  // body bytes in the file now
};

}  // namespace service
