// SPDX-License-Identifier: MIT
#pragma once

// What a served body's own bytes say about its container, read through small reads at
// offsets: the MPEG audio or Monkey's Audio it starts with, and the tags at its end. Every
// walk here is bounded in steps and in memory, whatever the bytes claim.

#include <QByteArray>
#include <QString>

#include <optional>

namespace service::probe {

// Served bytes read back at an offset; false when they are not all there (yet).
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual bool read(qint64 offset, char* data, qint64 length) = 0;
};

inline constexpr int kMaxLeadingTags = 16;  // more stacked ID3v2 tags than any host sends

// What the first bytes say. NeedMore: ask again once `needed` bytes are in (or the body is
// complete). Yes: the container it should be; No: something else, reason says what.
enum class Verdict { NeedMore, Yes, No };

// What the 4 bytes of an MPEG audio Layer III frame header say; length 0 when they start no
// frame.
struct MpegFrame {
    int length = 0;    // the frame's bytes, padding included
    int bitrate = 0;   // bits a second
    int rate = 0;      // samples a second
    int samples = 0;   // samples a frame: 1152 for MPEG-1, 576 for MPEG-2 and 2.5
    int sideInfo = 0;  // bytes of side information after the header
};
MpegFrame mpegFrame(const char* header);

struct MpegStart {
    Verdict verdict = Verdict::NeedMore;
    qint64 needed = 0;
    qint64 audioStart = 0;  // after every leading ID3v2 tag
    qint64 firstFrame = 0;  // the first frame's length
    QString reason;
};
// MPEG audio Layer III: after at most kMaxLeadingTags ID3v2 tags, a whole frame followed by
// another of the same stream, by a tag, or by the end of the body. `available` bytes can be
// read; complete when they are the whole body.
MpegStart mpegStart(ByteSource& source, qint64 available, bool complete);

struct ApeStart {
    Verdict verdict = Verdict::NeedMore;
    qint64 needed = 0;
    qint64 audioEnd = -1;  // where its declared data ends; -1 when the version does not say
    QString reason;
};
// Monkey's Audio: "MAC " and a header with channels and a sample rate.
ApeStart apeStart(ByteSource& source, qint64 available, bool complete);

// The tags at the end of a body whose audio runs from audioStart and at least up to
// audioEnd: ID3v1, APEv1/APEv2 with or without a header, and ID3v2.4 tags with a footer, in
// any order, each checked for being what it claims to be. cutAt is where the first of them
// starts (the body's end when there are none). A claimed tag that would reach into the audio,
// or that is not what its footer says, is not ours to cut: reason says so.
struct TailTags {
    qint64 cutAt = 0;
    QString reason;  // empty when cutAt is sound
};
TailTags tailTags(ByteSource& source, qint64 bodyEnd, qint64 audioStart, qint64 audioEnd);

// Whether a whole frame of the MPEG audio at audioStart holds the byte at `at` (where a tag at
// the end was found): its frames followed from there, the one that starts before `at` ends
// past it, at the body's end or where another frame of the stream starts. Three bytes "TAG"
// are no proof of an ID3v1 tag; a frame that claims them is. Reads in bounded pieces.
bool frameHolds(ByteSource& source, qint64 audioStart, qint64 at, qint64 bodyEnd);
// Whether a frame of the stream at audioStart ends exactly at `at`: the usual audio before a
// tag, seen from the last 1,445 bytes alone, so a long body is not walked for it.
bool frameEndsAt(ByteSource& source, qint64 audioStart, qint64 at);

}  // namespace service::probe
