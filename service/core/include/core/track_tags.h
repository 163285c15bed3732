// SPDX-License-Identifier: MIT
#pragma once

// Title, singer and album laid into a track while its body streams into the track file, in
// memory that does not grow with the track:
//   128MP3, 320MP3  MPEG audio: one ID3v2.3 tag ahead of the audio; leading ID3v2 tags are
//                   skipped by their headers' sizes (or overwritten, tag and zero padding, when
//                   they leave room enough), trailing ID3v1, APE and ID3v2.4 tags are cut off;
//   APE             Monkey's Audio: trailing tags cut off, one APEv2 tag appended;
//   24AAC, MV       MP4: the moov atom (at either end, up to mp4::kMoovMax) held and written
//                   again with its metadata replaced, the chunk offsets behind it moved.
// The container must be the one the format names, read from the body's own bytes. A body
// that is not, or whose tags cannot be laid without touching its audio (a trailing tag that
// claims audio bytes, a moov too large or broken), is saved byte for byte as served, with the
// reason. Tags are never parsed: old ones are skipped or cut by their sizes, checked against
// the body first.

#include "core/body_sink.h"
#include "core/tag_blocks.h"

#include <QString>

#include <memory>
#include <stop_token>

namespace service {

class TrackFile;

struct TagOutcome {
    enum class Result {
        Tagged,
        Untagged,  // saved as served; reason says why
        Failed,    // the file could not be read or written (the file's error says why): do not keep it
        Stopped,   // asked to stop: do not keep it
    };
    Result result = Result::Untagged;
    QString reason;  // in English, for Untagged
};

// The body's way into file with its tags. write() does bounded work on each piece; finish()
// does the rest once the body is whole.
class TaggedBody final : public BodySink {
public:
    // format is the service's format label the body is fetched as.
    TaggedBody(TrackFile& file, const QString& format, const TrackTags& tags);
    ~TaggedBody() override;
    TaggedBody(const TaggedBody&) = delete;
    TaggedBody& operator=(const TaggedBody&) = delete;

    bool write(const QByteArray& bytes) override;
    bool restart() override;
    qint64 size() const override;
    int error() const override;

    // Lays the tags once the whole body is in: blocking file work in pieces of bounded size,
    // for a worker thread (nothing else may touch the file meanwhile); stop is asked between
    // pieces. Afterwards the file holds the track to keep (Tagged, Untagged) or not.
    TagOutcome finish(std::stop_token stop = {});

private:
    struct Private;
    std::unique_ptr<Private> d;
};

}  // namespace service
