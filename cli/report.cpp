// SPDX-License-Identifier: MIT
#include "cli/report.h"

#include "cli/display_width.h"
#include "cli/platform/console.h"
#include "cli/text.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace cli {

namespace {

constexpr qint64 kRedrawMs = 100;         // at most ten redraws a second
constexpr qint64 kSpeedWindowMs = 3'000;  // the speed is that of the last three seconds

void write(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

void writeJson(QJsonObject object, const TrackLabel& label)
{
    object.insert(QStringLiteral("query"), label.query);
    object.insert(QStringLiteral("library"), label.key);
    if (label.row >= 0)
        object.insert(QStringLiteral("row"), label.row);
    write(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) + QLatin1Char('\n'));
}

QString clock(qint64 seconds)
{
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Bytes a second over the samples kept; 0 until there are two.
double speed(const RunningTrack& track)
{
    if (track.samples.size() < 2)
        return 0;
    const auto& [firstMs, firstBytes] = track.samples.front();
    const auto& [lastMs, lastBytes] = track.samples.back();
    return lastMs > firstMs ? double(lastBytes - firstBytes) * 1000.0 / double(lastMs - firstMs) : 0;
}

QString trackLine(const RunningTrack& track, int width)
{
    QString figures = QStringLiteral("  %1").arg(byteText(track.received));
    const double rate = speed(track);
    if (track.total > 0) {
        figures += QStringLiteral(" / %1  %2%").arg(byteText(track.total)).arg(track.received * 100 / track.total, 3);
    }
    figures += QStringLiteral("  %1/s").arg(byteText(qint64(rate)));
    if (track.total > 0 && rate > 0) {
        const auto secondsLeft = qint64(double(track.total - track.received) / rate);
        figures += QStringLiteral("  ") + Text::tr("%1 left").arg(clock(secondsLeft));
    }
    const QString name = track.name.isEmpty() ? track.label.text() : track.name;
    const int nameWidth = std::max(8, width - 1 - displayWidth(figures) - 2);
    return QStringLiteral("  ") + fitWidth(terminalSafe(name), nameWidth) + figures;
}

QString batchLine(const Report& report, int width)
{
    qint64 bytes = report.finishedBytes;
    for (const auto& [number, track] : report.running)
        bytes += track.received;
    const qint64 elapsedMs = std::max<qint64>(1, report.clock.elapsed());
    const Tally& t = report.tally;
    const QString line = Text::tr("[%1/%2] %3 saved, %4 skipped, %5 failed  %6  %7/s  %8")
                             .arg(t.saved + t.skipped + t.failed + t.stopped)
                             .arg(t.wanted)
                             .arg(t.saved)
                             .arg(t.skipped)
                             .arg(t.failed)
                             .arg(byteText(bytes), byteText(bytes * 1000 / elapsedMs), clock(elapsedMs / 1000));
    return fitWidth(line, width - 1);
}

void eraseBlock(Report& report)
{
    if (report.drawnLines > 0)
        write(QStringLiteral("\x1b[%1A\x1b[J").arg(report.drawnLines));
    report.drawnLines = 0;
}

void drawBlock(Report& report)
{
    eraseBlock(report);
    const int width = platform::terminalColumns();
    QString block;
    for (const auto& [number, track] : report.running)
        block += trackLine(track, width) + QLatin1Char('\n');
    block += batchLine(report, width) + QLatin1Char('\n');
    write(block);
    report.drawnLines = int(report.running.size()) + 1;
    report.lastDrawMs = report.clock.elapsed();
}

// Draws now when the last drawing is old enough, otherwise once the tenth of a second is up.
void scheduleDraw(Report& report)
{
    if (report.mode != ReportMode::Live || report.redraw.isActive())
        return;
    const qint64 wait = report.lastDrawMs + kRedrawMs - report.clock.elapsed();
    if (wait <= 0)
        drawBlock(report);
    else
        report.redraw.start(int(wait));
}

QString fileName(const service::TrackOutcome& outcome)
{
    return terminalSafe(QFileInfo(outcome.path).fileName());
}

QString finishedLine(const TrackLabel& label, const service::TrackOutcome& outcome, const QString& duplicateOf)
{
    switch (outcome.result) {
    case service::TrackResult::Saved:
        return Text::tr("saved      %1  (%2 bytes)").arg(fileName(outcome)).arg(outcome.bytes);
    case service::TrackResult::Skipped:
        return Text::tr("skipped    %1  (already there)").arg(fileName(outcome));
    case service::TrackResult::Duplicate:
        return Text::tr("duplicate  %1  (same file as %2)").arg(fileName(outcome), terminalSafe(duplicateOf));
    case service::TrackResult::Aborted:
        return Text::tr("stopped    %1").arg(terminalSafe(label.text()));
    case service::TrackResult::Failed:
        break;
    }
    return Text::tr("failed     %1: %2").arg(terminalSafe(label.text()), terminalSafe(outcome.reason));
}

QJsonObject finishedJson(const service::TrackOutcome& outcome, const QString& duplicateOf)
{
    const QString file = QStringLiteral("file");
    const QString path = QDir::toNativeSeparators(outcome.path);  // C:\... on Windows
    switch (outcome.result) {
    case service::TrackResult::Saved:
        return {{"event", "saved"}, {file, path}, {"bytes", outcome.bytes}};
    case service::TrackResult::Skipped:
        return {{"event", "skipped"}, {file, path}, {"reason", "exists"}};
    case service::TrackResult::Duplicate:
        return {{"event", "skipped"}, {file, path}, {"reason", "duplicate"}, {"of", duplicateOf}};
    case service::TrackResult::Aborted:
        return {{"event", "stopped"}};
    case service::TrackResult::Failed:
        break;
    }
    return {{"event", "failed"}, {"reason", outcome.reason}};
}

void count(Tally& tally, service::TrackResult result)
{
    switch (result) {
    case service::TrackResult::Saved:
        ++tally.saved;
        break;
    case service::TrackResult::Skipped:
    case service::TrackResult::Duplicate:
        ++tally.skipped;
        break;
    case service::TrackResult::Failed:
        ++tally.failed;
        break;
    case service::TrackResult::Aborted:
        ++tally.stopped;
        break;
    }
}

}  // namespace

QString TrackLabel::text() const
{
    return row >= 0 ? QStringLiteral("%1 #%2").arg(query).arg(row) : query;
}

Report::Report(ReportMode reportMode, int wanted) : mode(reportMode)
{
    tally.wanted = wanted;
    clock.start();
    redraw.setSingleShot(true);
    QObject::connect(&redraw, &QTimer::timeout, [this] { drawBlock(*this); });
}

QString byteText(qint64 bytes)
{
    if (bytes >= 1024 * 1024)
        return QStringLiteral("%1 MiB").arg(double(bytes) / (1024 * 1024), 0, 'f', 1);
    if (bytes >= 1024)
        return QStringLiteral("%1 KiB").arg(bytes / 1024);
    return QStringLiteral("%1 B").arg(bytes);
}

void reportStarted(Report& report, int number, const TrackLabel& label)
{
    report.running[number].label = label;
    scheduleDraw(report);
}

void reportNamed(Report& report, int number, const QString& path)
{
    report.running[number].name = QFileInfo(path).fileName();
    scheduleDraw(report);
}

void reportProgress(Report& report, int number, qint64 received, qint64 total)
{
    RunningTrack& track = report.running[number];
    track.received = received;
    track.total = total;
    const qint64 now = report.clock.elapsed();
    track.samples.emplace_back(now, received);
    while (track.samples.size() > 2 && track.samples.front().first < now - kSpeedWindowMs)
        track.samples.pop_front();
    scheduleDraw(report);
}

void reportFinished(Report& report, int number, const TrackLabel& label, const service::TrackOutcome& outcome,
                    const QString& duplicateOf)
{
    const auto running = report.running.find(number);
    if (running != report.running.end()) {
        report.finishedBytes += running->second.received;
        report.running.erase(running);
    }
    count(report.tally, outcome.result);
    if (report.mode == ReportMode::Json)
        return writeJson(finishedJson(outcome, duplicateOf), label);
    eraseBlock(report);
    write(finishedLine(label, outcome, duplicateOf) + QLatin1Char('\n'));
    scheduleDraw(report);
}

void reportSummary(Report& report, bool interrupted)
{
    report.redraw.stop();
    eraseBlock(report);
    const Tally& t = report.tally;
    if (report.mode == ReportMode::Json) {
        const QJsonObject summary{{"event", "summary"}, {"saved", t.saved},     {"skipped", t.skipped},
                                  {"failed", t.failed}, {"stopped", t.stopped}, {"interrupted", interrupted}};
        write(QString::fromUtf8(QJsonDocument(summary).toJson(QJsonDocument::Compact)) + QLatin1Char('\n'));
        return;
    }
    const QString counts = Text::tr("%1 saved, %2 skipped, %3 failed.").arg(t.saved).arg(t.skipped).arg(t.failed);
    write((interrupted ? Text::tr("Interrupted: %1").arg(counts) : counts) + QLatin1Char('\n'));
}

}  // namespace cli
