// SPDX-License-Identifier: MIT
#include "progress_lines.h"

#include "display_width.h"
#include "report.h"
#include "text.h"

namespace cli {

namespace {

constexpr qint64 kEveryMs = 5'000;

// Bytes a second since the track's last line: a track that stalled shows it at once.
qint64 speedSinceLine(const RunningTrack& track, qint64 nowMs)
{
    // Integer arithmetic: 524,288 bytes in 5,000 ms give 104,857 bytes a second. No time passed
    // gives 0 and avoids dividing by zero.
    const qint64 ms = nowMs - track.lineMs;
    return ms > 0 ? (track.received - track.lineBytes) * 1'000 / ms : 0;
}

}  // namespace

qint64 progressEveryMs()
{
    // songdl's own tests shorten it, so that they need not wait for several lines.
    bool ok = false;
    const int every = qEnvironmentVariableIntValue("SONGDL_TEST_PROGRESS_EVERY_MS", &ok);
    // Unset, not a number, zero or negative: the default of five seconds stands.
    return ok && every > 0 ? every : kEveryMs;
}

bool progressDue(const RunningTrack& track, qint64 nowMs, qint64 everyMs)
{
    // Samples come from reportProgress, so a track that still searches or waits for its first
    // bytes gets no line.
    return !track.samples.empty() && nowMs - track.lineMs >= everyMs;
}

QString progressLine(const RunningTrack& track, qint64 nowMs)
{
    // The label stands in until reportNamed gives the name.
    const QString name = terminalSafe(track.name.isEmpty() ? track.label.text() : track.name);
    const QString speed = byteText(speedSinceLine(track, nowMs));
    // A total of 0 or less means the size is unknown, and must not reach the division below.
    if (track.total > 0)
        return Text::tr("progress   %1  %2 / %3  %4%  %5/s")
            .arg(name, byteText(track.received), byteText(track.total),
                 QString::number(track.received * 100 / track.total), speed);
    return Text::tr("progress   %1  %2  %3/s").arg(name, byteText(track.received), speed);
}

QJsonObject progressEvent(const RunningTrack& track, qint64 nowMs)
{
    QJsonObject event{
        {"event", "progress"}, {"bytes", track.received}, {"bytes_per_second", speedSinceLine(track, nowMs)}};
    if (track.total > 0) {
        event.insert(QStringLiteral("total"), track.total);
        event.insert(QStringLiteral("percent"), track.received * 100 / track.total);
    }
    return event;
}

void noteProgressLine(RunningTrack& track, qint64 nowMs)
{
    // Both move together: speedSinceLine divides the bytes since the one by the time since the
    // other.
    track.lineMs = nowMs;
    track.lineBytes = track.received;
}

}  // namespace cli
