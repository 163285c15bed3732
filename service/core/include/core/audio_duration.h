// SPDX-License-Identifier: MIT
#pragma once

// A track's playing time in whole seconds, from its container's own header: MPEG audio by the
// frame count of its Xing/Info or VBRI frame, else by the bitrate of its first frame over the
// audio's bytes (its tags left out); MP4 by its mvhd; Monkey's Audio by its header. Every read
// is small and at an offset, so the track is never held in memory, and every walk is bounded
// whatever the bytes claim: a header that cannot be read, or says something no track could be,
// gives kUnknownSeconds.

#include <QtGlobal>

#include <functional>

namespace service {

inline constexpr int kUnknownSeconds = -1;
// Longer than this is taken for a header that lies: about eleven days.
inline constexpr int kMaxTrackSeconds = 1000000;

// Reads length bytes of the track at offset; false when they cannot be read (or the reader
// wants the walk to stop).
using ReadTrackBytes = std::function<bool(qint64 offset, char* data, qint64 length)>;

// The seconds of a track of size bytes, rounded to the nearest; kUnknownSeconds when its
// container is none of those or its header cannot tell.
int audioSeconds(const ReadTrackBytes& read, qint64 size);

}  // namespace service
