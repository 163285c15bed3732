// SPDX-License-Identifier: MIT
#pragma once

#include <QJsonObject>
#include <QString>

namespace cli {

struct RunningTrack;

// Where no live display can be drawn (a pipe, TERM=dumb, a file) a long track would say
// nothing until it ends: instead each running track gets a line on standard error, or with
// --json an event, at most this often.
qint64 progressEveryMs();

// Whether the track is due a line: some of its body has come, and its last line (or its
// start) is at least everyMs old.
bool progressDue(const RunningTrack& track, qint64 nowMs, qint64 everyMs);

// "progress   NAME  1.5 MiB / 3.0 MiB  50%  512 KiB/s" (without the size and percent when
// the size is not known), the speed since the track's last line.
QString progressLine(const RunningTrack& track, qint64 nowMs);

// The same figures for --json: bytes, total and percent when known, bytes_per_second.
QJsonObject progressEvent(const RunningTrack& track, qint64 nowMs);

// The track has had its line: the next speed counts from here.
void noteProgressLine(RunningTrack& track, qint64 nowMs);

}  // namespace cli
