// SPDX-License-Identifier: MIT
#include "report.h"

#include "display_width.h"
#include "dry_run_report.h"
#include "options.h"
#include "output.h"
#include "platform/console.h"
#include "problem_lines.h"
#include "progress_lines.h"
#include "text.h"
#include "rules/windows_names.h"
#include "rules/rules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <limits>

namespace cli {

namespace {

constexpr qint64 kRedrawMs = 100;         // at most ten redraws a second
constexpr qint64 kSpeedWindowMs = 3'000;  // the speed is that of the last three seconds

void write(const QString& text)
{
    writeText(stdout, text);
}

// Compact JSON has no line breaks of its own, so each event is one line that a reader can split at
// the newline.
void writeJson(const QJsonObject& object)
{
    write(QString::fromUtf8(terminalSafeJson(QJsonDocument(object).toJson(QJsonDocument::Compact)))
          + QLatin1Char('\n'));
}

// Works on its own copy of the event and adds which track it is about. A negative row means the
// label has none, and the key is then left out.
void writeJson(QJsonObject object, const TrackLabel& label)
{
    object.insert(QStringLiteral("query"), label.query);
    object.insert(QStringLiteral("library"), label.key);
    if (label.row >= 0)
        object.insert(QStringLiteral("row"), label.row);
    writeJson(object);
}

// The name a track file has on disk: a character the file system cannot be given (a lone
// surrogate) is there as U+FFFD.
QString savedName(const QString& path)
{
    return QString::fromUtf8(rules::storedBytes(QFileInfo(path).fileName()));
}

// Minutes are not folded into hours: 125 seconds give 2:05, and 3,700 give 61:40.
QString clock(qint64 seconds)
{
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Bytes a second over the samples kept; 0 until there are two.
double speed(const RunningTrack& track)
{
    if (track.samples.size() < 2)
        return 0;
    // From the oldest sample kept to the newest: 1,000,000 bytes at 2,000 ms and 4,000,000 at
    // 5,000 ms give 1,000,000 bytes a second. Two samples of the same millisecond give 0 instead
    // of a division by zero.
    const auto& [firstMs, firstBytes] = track.samples.front();
    const auto& [lastMs, lastBytes] = track.samples.back();
    return lastMs > firstMs ? double(lastBytes - firstBytes) * 1000.0 / double(lastMs - firstMs) : 0;
}

// What the track waits for, while it waits; empty otherwise.
QString waitText(const Report& report, const RunningTrack& track)
{
    const TrackWait& wait = track.wait;
    // A retry outranks a wait for a name. Nothing has to clear it: once the clock passes retryAtMs
    // the text goes by itself. The seconds are rounded up, so 1,200 ms left reads 2 s and the last
    // second reads 1, not 0.
    if (const qint64 leftMs = wait.retryAtMs - report.clock.elapsed(); leftMs > 0)
        return Text::tr("retrying in %1 s: %2").arg((leftMs + 999) / 1000).arg(wait.reason);
    // Looked up at each drawing, because the earlier track may have ended since: reportFinished
    // takes it out of running, and the wait is then no longer shown.
    const auto earlier = report.running.find(wait.earlier);
    if (earlier == report.running.end())
        return {};
    const QString label = terminalSafe(earlier->second.label.text());
    if (wait.name == service::NameWait::SameName)
        return Text::tr("waiting for %1, same name").arg(label);
    // While the body still comes, its figures say more than the wait; so this one shows once all
    // of it is there. With an unknown size that cannot be told, and the figures stay.
    if (wait.name == service::NameWait::Naming && track.total > 0 && track.received >= track.total)
        return Text::tr("waiting for %1 to be named").arg(label);
    return {};
}

QString trackLine(const Report& report, const RunningTrack& track, int width)
{
    QString figures = QStringLiteral("  %1").arg(byteText(track.received));
    // A wait takes the place of the size, speed and time left, which stand still meanwhile.
    if (const QString waiting = waitText(report, track); !waiting.isEmpty()) {
        const QString name = track.name.isEmpty() ? track.label.text() : track.name;
        // The 4 are the two blanks before the name and the two after it; the 1 keeps the line
        // short of the last column. With 80 columns and a wait 30 wide the name gets 45. It gets 8
        // even on a narrow terminal, and the outer fitWidth then cuts the whole line.
        const int nameWidth = std::max(8, width - 1 - displayWidth(waiting) - 4);
        return fitWidth(QStringLiteral("  ") + fitWidth(terminalSafe(name), nameWidth) + QStringLiteral("  ") + waiting,
                        width - 1);
    }
    const double rate = speed(track);
    if (track.total > 0) {
        figures += QStringLiteral(" / %1  %2%").arg(byteText(track.total)).arg(track.received * 100 / track.total, 3);
    }
    figures += QStringLiteral("  %1/s").arg(byteText(qint64(rate)));
    // Without a size or a speed there is no time to tell, and a rate of 0 would be divided by.
    if (track.total > 0 && rate > 0) {
        const auto secondsLeft = qint64(double(track.total - track.received) / rate);
        figures += QStringLiteral("  ") + Text::tr("%1 left").arg(clock(secondsLeft));
    }
    const QString name = track.name.isEmpty() ? track.label.text() : track.name;
    // The figures bring their own leading blanks, so only the two before the name are taken off:
    // 80 columns and figures 40 wide leave 37.
    const int nameWidth = std::max(8, width - 1 - displayWidth(figures) - 2);
    return fitWidth(QStringLiteral("  ") + fitWidth(terminalSafe(name), nameWidth) + figures, width - 1);
}

QString batchLine(const Report& report, int width)
{
    // Finished tracks count with the bytes they had received, as reportFinished adds them up, so
    // that the total does not fall when a track leaves running.
    qint64 bytes = report.finishedBytes;
    for (const auto& [number, track] : report.running)
        bytes += track.received;
    // At least 1, as the speed below divides by it.
    const qint64 elapsedMs = std::max<qint64>(1, report.clock.elapsed());
    const Tally& t = report.tally;
    // The first number is every track with an ending, stopped ones included; those never begun are
    // not in it. Replaced tracks are shown among the saved. The speed is the average of the whole
    // run, unlike a track's, which is that of its kept samples.
    const QString line = Text::tr("[%1/%2] %3 saved, %4 skipped, %5 failed  %6  %7/s  %8")
                             .arg(t.saved + t.replaced + t.skipped + t.failed + t.stopped)
                             .arg(t.wanted)
                             .arg(t.saved + t.replaced)
                             .arg(t.skipped)
                             .arg(t.failed)
                             .arg(byteText(bytes), byteText(bytes * 1000 / elapsedMs), clock(elapsedMs / 1000));
    return fitWidth(line, width - 1);
}

// Relies on the cursor standing at the start of the line below the block, where drawBlock leaves
// it: up by the lines drawn, then clear to the end of the screen. Nothing drawn must send nothing,
// since terminals take a move by 0 as a move by 1. A second call does nothing, so callers may
// erase without asking first.
void eraseBlock(Report& report)
{
    if (report.drawnLines > 0)
        write(QStringLiteral("\r\x1b[%1A\x1b[J").arg(report.drawnLines));
    report.drawnLines = 0;
}

// The running tracks and the line of the whole run (or get's search), each line narrower than
// the terminal, the block shorter than it: a block as high as the terminal would push its first
// line into the scrollback, where it cannot be erased.
void drawBlock(Report& report)
{
    // Before anything else, while drawnLines still tells the height of the old block.
    eraseBlock(report);
    const platform::TerminalSize terminal = platform::terminalSize();
    const int room = std::max(1, terminal.lines - 1);
    QStringList block;
    if (!report.searching.isEmpty()) {
        block << fitWidth(report.searching + QStringLiteral("  ") + clock(report.clock.elapsed() / 1000),
                          terminal.columns - 1);
    } else {
        // One line is kept for the whole run, and one more for the "+N more" when not all tracks
        // fit. On 24 lines the room is 23 and the tracks get 22: 22 tracks all show, while 23 show
        // as 21 and "+2 more", again 23 lines with the last.
        const int trackRoom = room - 1;
        const int tracks = int(report.running.size());
        const int shown = tracks <= trackRoom ? tracks : std::max(0, trackRoom - 1);
        // Cannot run past the end, since shown is at most the number of running tracks.
        for (auto track = report.running.begin(); int(block.size()) < shown; ++track)
            block << trackLine(report, track->second, terminal.columns);
        if (shown < tracks && trackRoom > 0)
            block << fitWidth(Text::tr("  +%1 more").arg(tracks - shown), terminal.columns - 1);
        block << batchLine(report, terminal.columns);
    }
    // The closing newline puts the cursor below the block, where eraseBlock counts from.
    write(block.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    report.drawnLines = int(block.size());
    report.lastDrawMs = report.clock.elapsed();
}

// Draws now when the last drawing is old enough, otherwise once the tenth of a second is up.
void scheduleDraw(Report& report)
{
    // A redraw already pending is enough: it draws the state of the moment it fires, this change
    // included.
    if (report.mode != ReportMode::Live || report.redraw.isActive())
        return;
    // Drawn at 5,000 ms and asked again at 5,030, the block waits 70 ms more.
    const qint64 wait = report.lastDrawMs + kRedrawMs - report.clock.elapsed();
    if (wait <= 0)
        drawBlock(report);
    else
        report.redraw.start(int(wait));
}

// Without a live display: a progress line on stderr (with --json an event) for each running
// track due one. Not under -q, which prints the failures alone.
void writeProgress(Report& report)
{
    const qint64 now = report.clock.elapsed();
    const qint64 every = progressEveryMs();
    for (auto& [number, track] : report.running) {
        if (report.quiet || !progressDue(track, now, every))
            continue;
        if (report.mode == ReportMode::Json)
            writeJson(progressEvent(track, now), track.label);
        else
            writeText(stderr, progressLine(track, now) + QLatin1Char('\n'));
        // Restarts the track's interval and its speed; without it the track would be due again at
        // the next tick of pace.
        noteProgressLine(track, now);
    }
}

// The track's name under the folder, its folders too when --name gave it some.
QString savedName(const service::TrackOutcome& outcome)
{
    return outcome.fileName.isEmpty() ? savedName(outcome.path)
                                      : QString::fromUtf8(rules::storedBytes(outcome.fileName));
}

QString fileName(const service::TrackOutcome& outcome)
{
    // For lines on the terminal. finishedJson takes savedName as it is, since writeJson makes the
    // whole object terminal-safe.
    return terminalSafe(savedName(outcome));
}

QString finishedLine(const Report& report, const TrackLabel& label, const service::TrackEnd& ending)
{
    const service::TrackOutcome& outcome = ending.outcome;
    // dryRunLine may give nothing, as for an ending it leaves to the usual lines; the code then
    // goes on below. The library is named when there was a choice of several.
    if (report.dryRun) {
        const QString library = label.keys.size() > 1 ? rules::libraryLabel(label.key) : QString();
        const QString format = report.showFormat ? outcome.formatLabel : QString();
        if (const auto line = dryRunLine(ending, fileName(outcome), terminalSafe(label.text()), library, format))
            return *line;
    }
    // The count picks the noun's form ("1 byte", "2 bytes"). Qt's count is an int and a track
    // may pass 2 GiB, so the number itself goes in as an argument; past the int range every
    // language here says the many form.
    const int form = int(std::min<qint64>(outcome.bytes, std::numeric_limits<int>::max()));
    const QString size = report.showFormat
        ? Text::tr("%1, %2 bytes", nullptr, form).arg(outcome.formatLabel).arg(outcome.bytes)
        : Text::tr("%1 bytes", nullptr, form).arg(outcome.bytes);
    // The endings with a line of their own return from here; a failure leaves the switch, as its
    // line is put together below.
    switch (outcome.result) {
    case service::TrackResult::Saved:
        // Of several libraries, the one that served.
        if (label.keys.size() > 1)
            return ending.replaced
                ? Text::tr("replaced   %1  (%2, from %3)").arg(fileName(outcome), size, rules::libraryLabel(label.key))
                : Text::tr("saved      %1  (%2, from %3)").arg(fileName(outcome), size, rules::libraryLabel(label.key));
        return ending.replaced ? Text::tr("replaced   %1  (%2)").arg(fileName(outcome), size)
                               : Text::tr("saved      %1  (%2)").arg(fileName(outcome), size);
    case service::TrackResult::Skipped:
        // A song skipped by the archive is named by its label, the other skipped tracks by their
        // file.
        if (ending.skippedSong)
            return Text::tr("skipped    %1  (in the archive)").arg(terminalSafe(label.text()));
        return Text::tr("skipped    %1  (already there)").arg(fileName(outcome));
    case service::TrackResult::Duplicate:
        return Text::tr("duplicate  %1  (same file as %2)").arg(fileName(outcome), terminalSafe(ending.duplicateOf));
    case service::TrackResult::Aborted:
        return Text::tr("stopped    %1").arg(terminalSafe(label.text()));
    case service::TrackResult::Failed:
    case service::TrackResult::WouldSave:  // told above
        break;
    }
    // Which song: the library and the query, the title and singer once the details were read,
    // and the format taken (or the formats asked).
    QString song = outcome.formatLabel;
    // Either one is enough to show the details were read. All three go into a single arg call,
    // which replaces them at once: a "%1" inside a title stays text.
    if (!outcome.title.isEmpty() || !outcome.singer.isEmpty())
        song = Text::tr("%1 by %2, %3").arg(outcome.title, outcome.singer, song);
    // With one library tried, or none noted, the line further down tells the outcome's own failure
    // instead.
    if (ending.tried.size() > 1) {
        // None of several libraries served: each one tried, and why.
        QStringList libraries;
        QStringList causes;
        for (const service::TrackSource& source : ending.tried) {
            libraries.append(rules::libraryLabel(source.key));
            causes.append(libraryCause(rules::libraryLabel(source.key),
                                       service::describe(source.failure, service::Wording::Translated)));
        }
        return Text::tr("failed     %1 %2 (%3): no library served it: %4")
            .arg(libraries.join(QLatin1Char(',')), terminalSafe(label.text()), terminalSafe(outcome.formatLabel),
                 terminalSafe(joinedCauses(causes)));
    }
    // song holds the title and singer as the service gave them, so it is made terminal-safe here.
    return Text::tr("failed     %1 %2 (%3): %4")
        .arg(rules::libraryLabel(label.key), terminalSafe(label.text()), terminalSafe(song),
             terminalSafe(service::describe(outcome.failure, service::Wording::Translated)));
}

QJsonObject finishedJson(const Report& report, const service::TrackEnd& ending)
{
    const service::TrackOutcome& outcome = ending.outcome;
    // The path is built for every ending, but put into those events that speak of a file.
    const QString file = QStringLiteral("file");
    // C:\... on Windows
    const QString path = QDir::toNativeSeparators(report.folder + QLatin1Char('/') + savedName(outcome));
    if (report.dryRun) {
        // As in finishedLine, an ending dryRunEvent gives nothing for gets its usual event.
        if (const auto event = dryRunEvent(ending, path))
            return *event;
    }
    switch (outcome.result) {
    case service::TrackResult::Saved: {
        QJsonObject saved{{"event", "saved"},
                          {file, path},
                          {"bytes", outcome.bytes},
                          {"format", outcome.formatLabel},
                          {"replaced", ending.replaced},
                          {"tagged", outcome.tagged}};
        // The reason is there just when the tags are missing, so a reader can take the key itself
        // as the sign.
        if (!outcome.tagged)
            saved.insert(QStringLiteral("tag_reason"), outcome.tagReason);
        return saved;
    }
    case service::TrackResult::Skipped:
        // The archive knows the song and not a file, so this event carries the id where the next
        // one has the path.
        if (ending.skippedSong)
            return {{"event", "skipped"}, {"reason", "archived"}, {"id", ending.songId}};
        return {{"event", "skipped"}, {file, path}, {"reason", "exists"}};
    // Told as a skipped track with its own reason, which agrees with count(), where a duplicate
    // adds to skipped.
    case service::TrackResult::Duplicate:
        return {{"event", "skipped"}, {file, path}, {"reason", "duplicate"}, {"of", ending.duplicateOf}};
    case service::TrackResult::Aborted:
        return {{"event", "stopped"}};
    case service::TrackResult::Failed:
    case service::TrackResult::WouldSave:  // told above
        break;
    }
    // cause is the keyword for programs to compare, reason the sentence for people. The sentence
    // is asked for without the Translated wording that finishedLine uses.
    QJsonObject failed{{"event", "failed"},
                       {"id", ending.songId},
                       {"format", outcome.formatLabel},
                       {"cause", service::keyword(outcome.failure.kind)},
                       {"reason", service::describe(outcome.failure)}};
    // The service's or the proxy's refusal: the status it answered with, and the service's own words.
    const service::Failure& why = outcome.failure;
    // number is given out as a status for these kinds alone. A wait that was too long has one when
    // its number is above 0.
    if (why.kind == service::Failure::Kind::HttpStatus || why.kind == service::Failure::Kind::ServiceError
        || (why.kind == service::Failure::Kind::WaitTooLong && why.number > 0)
        || why.kind == service::Failure::Kind::ProxyStatus)
        failed.insert(QStringLiteral("status"), why.number);
    if (!why.message.isEmpty())
        failed.insert(QStringLiteral("service_message"), why.message);
    // Once the details were read.
    if (!outcome.title.isEmpty() || !outcome.singer.isEmpty()) {
        failed.insert(QStringLiteral("title"), outcome.title);
        failed.insert(QStringLiteral("singer"), outcome.singer);
    }
    // The same condition as in finishedLine: the outer cause and reason are the outcome's, and
    // this list adds those of each library, with the song's id where one was found.
    if (ending.tried.size() > 1) {
        QJsonArray tried;
        for (const service::TrackSource& source : ending.tried) {
            QJsonObject library{{"library", source.key},
                                {"cause", service::keyword(source.failure.kind)},
                                {"reason", service::describe(source.failure)}};
            if (!source.songId.isEmpty())
                library.insert(QStringLiteral("id"), source.songId);
            tried.append(library);
        }
        failed.insert(QStringLiteral("tried"), tried);
    }
    return failed;
}

// Each ending raises one count, on which the sums in batchLine rest. A track a dry run would save
// counts as saved, or as replaced, and with its bytes. An aborted track that never began does not
// come here: reportFinished counts it as not started.
void count(Tally& tally, const service::TrackEnd& ending)
{
    switch (ending.outcome.result) {
    case service::TrackResult::Saved:
    case service::TrackResult::WouldSave:
        ++(ending.replaced ? tally.replaced : tally.saved);
        tally.bytes += ending.outcome.bytes;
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

// A stopped run's summary: every count, the tracks stopped under way and those never begun
// among them, then how to go on. The tracks already there are what a rerun keeps.
QString interruptedLines(const Tally& t, qint64 elapsedMs, ExistingTrack existing)
{
    const QString counts =
        Text::tr("Interrupted: %1 saved, %2 replaced, %3 already there, %4 failed, %5 stopped, %6 not started; "
                 "%7 in %8.")
            .arg(t.saved)
            .arg(t.replaced)
            .arg(t.skipped)
            .arg(t.failed)
            .arg(t.stopped)
            .arg(t.notStarted)
            .arg(byteText(t.bytes), clock(elapsedMs / 1000));
    // With any other setting the rerun would not leave the finished tracks alone, so the option is
    // named.
    const QString next = existing == ExistingTrack::Keep
        ? Text::tr("The same command goes on from here: the tracks already there are left as they are.")
        : Text::tr("The same command with --skip-existing added goes on from here.");
    return counts + QLatin1Char('\n') + next;
}

}  // namespace

QString TrackLabel::text() const
{
    // Row 3 of the query "abc" reads "abc #3"; a negative row leaves the query alone.
    return row >= 0 ? QStringLiteral("%1 #%2").arg(query).arg(row) : query;
}

Report::Report(ReportMode reportMode, QString trackFolder, bool formatShown)
    : mode(reportMode), folder(std::move(trackFolder)), showFormat(formatShown)
{
    // Before the ticks are set up, as nextTick and the drawing read it.
    clock.start();
    // Fires once for each start, so isActive() in scheduleDraw means that a drawing is still to
    // come.
    redraw.setSingleShot(true);
    // This handler and the two below hold the address of the Report, which must therefore stay
    // where it was built.
    QObject::connect(&redraw, &QTimer::timeout, [this] { drawBlock(*this); });
    // Just after each whole second of the clock, so that the clocks shown step by one.
    tick.setSingleShot(true);
    // Qt's default timers may be some percent off, which would show as a clock that stutters.
    tick.setTimerType(Qt::PreciseTimer);
    // At 3,400 ms this waits 1,000 - 400 + 10 = 610 ms and so fires near 4,010. It is worked out
    // anew from the clock each time, so a late tick does not make the next ones late.
    const auto nextTick = [this] { tick.start(int(1'000 - clock.elapsed() % 1'000 + 10)); };
    QObject::connect(&tick, &QTimer::timeout, [this, nextTick] {
        // Redraws when a block is on the screen, so a tick does not bring one back by itself; the
        // next tick is set either way.
        if (drawnLines > 0)
            scheduleDraw(*this);
        nextTick();
    });
    if (mode == ReportMode::Live)
        nextTick();
    // A fifth of the pace, so that a line is late by at most that.
    QObject::connect(&pace, &QTimer::timeout, [this] { writeProgress(*this); });
    // The counterpart of tick for the modes without a display; one of the two runs. The default of
    // 5,000 ms gives a look every 1,000. At least 1, because an interval of 0 would fire at every
    // pass of the event loop.
    if (mode != ReportMode::Live)
        pace.start(int(std::max<qint64>(1, progressEveryMs() / 5)));
}

void reportSearching(Report& report, const QString& query, const QString& library)
{
    // An empty query ends the search: the text is cleared, and the next drawing shows the tracks
    // again.
    report.searching = query.isEmpty() ? QString() : Text::tr("searching %1 in %2…").arg(terminalSafe(query), library);
    if (report.mode != ReportMode::Live)
        return;
    // The change is drawn at once below, without the limit on redraws, so a pending one has
    // nothing left to do.
    report.redraw.stop();
    if (report.searching.isEmpty())
        eraseBlock(report);
    else
        drawBlock(report);
}

// KiB are whole numbers, rounded down, and MiB have one decimal: 1,536 bytes read 1 KiB, 1,048,575
// read 1023 KiB and 1,572,864 read 1.5 MiB.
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
    // Makes the track's entry, and with it the sign for reportFinished that the track began.
    RunningTrack& track = report.running[number];
    track.label = label;
    // Starts the interval now, so that the first progress line comes a full interval after the
    // start.
    noteProgressLine(track, report.clock.elapsed());
    scheduleDraw(report);
}

void reportNamed(Report& report, int number, const QString& path, const QString& fileName)
{
    // The name as it will stand on disk, with the folders a name template gave it; without a
    // fileName, the last part of the path.
    report.running[number].name =
        fileName.isEmpty() ? savedName(path) : QString::fromUtf8(rules::storedBytes(fileName));
    scheduleDraw(report);
}

void reportProgress(Report& report, int number, qint64 received, qint64 total)
{
    RunningTrack& track = report.running[number];
    track.received = received;
    track.total = total;
    const qint64 now = report.clock.elapsed();
    track.samples.emplace_back(now, received);
    // Drops what is older than three seconds but keeps two samples, since speed() needs them: with
    // samples at 0, 1,000 and 3,500 ms the first goes at 3,500, and the other two stay even when
    // the next is long in coming.
    while (track.samples.size() > 2 && track.samples.front().first < now - kSpeedWindowMs)
        track.samples.pop_front();
    scheduleDraw(report);
}

void reportFinished(Report& report, int number, const TrackLabel& label, const service::TrackEnd& ending)
{
    // The track leaves running before anything is drawn, so the new block no longer shows it; its
    // bytes move to finishedBytes in the same step.
    const auto running = report.running.find(number);
    const bool began = running != report.running.end();
    if (began) {
        report.finishedBytes += running->second.received;
        report.running.erase(running);
    }
    // Stopped before it began: counted apart, with no line and no event, so that stopping a long
    // list does not print every track still waiting. An unbegun track with another ending goes on
    // and is told as usual.
    if (!began && ending.outcome.result == service::TrackResult::Aborted) {
        ++report.tally.notStarted;
        return;
    }
    count(report.tally, ending);
    if (report.mode == ReportMode::Json)
        return writeJson(finishedJson(report, ending), label);
    // The line is written where the block stood, and the block is drawn again below it; without
    // the erasing, the old block would stay on the screen above.
    eraseBlock(report);
    const QString line = finishedLine(report, label, ending) + QLatin1Char('\n');
    // A failure is told under -q as well; the other endings are not.
    if (ending.outcome.result == service::TrackResult::Failed)
        writeProblem(line);
    else if (!report.quiet)
        write(line);
    scheduleDraw(report);
}

void reportBadLine(Report& report, int line, const QString& cause, const QString& problem)
{
    // Raises both, so that the number of tracks done in batchLine can still reach the number
    // wanted.
    ++report.tally.wanted;
    ++report.tally.failed;
    // Names the line of the input, as there is no track whose label could be added.
    if (report.mode == ReportMode::Json)
        return writeJson({{"event", "failed"}, {"line", line}, {"cause", cause}, {"reason", problem}});
    eraseBlock(report);
    writeProblem(Text::tr("failed     %1").arg(terminalSafe(problem)) + QLatin1Char('\n'));
    scheduleDraw(report);
}

// The step a retry line names, in the messages' language; --json keeps the keyword.
QString stepWord(service::TrackStep step)
{
    switch (step) {
    case service::TrackStep::Search:
        return Text::tr("search", "the step of a retry line");
    case service::TrackStep::Details:
        return Text::tr("details", "the step of a retry line");
    case service::TrackStep::Address:
        return Text::tr("address", "the step of a retry line");
    case service::TrackStep::Media:
        return Text::tr("media", "the step of a retry line");
    case service::TrackStep::Pick:
    case service::TrackStep::Name:
    case service::TrackStep::Save:
        break;  // no exchange of their own: never retried
    }
    // Reached by the steps without a word of their own above: the keyword, untranslated.
    return QString::fromLatin1(service::stepKeyword(step));
}

// report may be null, for a caller that has no display: the line is then written to standard error
// with nothing erased or redrawn.
void reportRetrying(Report* report, const TrackLabel& trackLabel, const service::RetryNote& note)
{
    // A search of one of the track's libraries names that library.
    TrackLabel label = trackLabel;
    if (!note.library.isEmpty())
        label.key = note.library;
    if (report && report->mode == ReportMode::Json) {
        QJsonObject event{{"event", "retrying"},
                          {"step", QLatin1String(service::stepKeyword(note.step))},
                          {"attempt", note.attempt},
                          {"of", note.of},
                          {"cause", service::keyword(note.reason.kind)},
                          {"reason", service::describe(note.reason)},
                          {"wait_ms", note.waitMs}};
        // A reconnect goes on within the same attempt, so the attempt's numbers stay and these say
        // which request follows and from which byte.
        if (note.reconnect) {
            event.insert(QStringLiteral("request"), note.reconnect->request);
            event.insert(QStringLiteral("requests"), note.reconnect->of);
            event.insert(QStringLiteral("from_byte"), note.reconnect->fromByte);
        }
        return writeJson(event, label);
    }
    if (report)
        eraseBlock(*report);
    // Waits can be shorter than a second, hence the decimal: 1,500 ms read 1.5.
    const QString seconds = QString::number(note.waitMs / 1000.0, 'f', 1);
    const QString why = terminalSafe(service::describe(note.reason, service::Wording::Translated));
    // The numbers first: a reason may hold a "%" of its own. A reconnect counts the requests of
    // the attempt that goes on.
    const QString line = note.reconnect
        ? Text::tr("retrying   %4 %5 (%6): %7; request %1 of %2 from byte %8 in %3 s")
              .arg(note.reconnect->request)
              .arg(note.reconnect->of)
              .arg(seconds, rules::libraryLabel(label.key), terminalSafe(label.text()), stepWord(note.step), why,
                   QString::number(note.reconnect->fromByte))
        : Text::tr("retrying   %4 %5 (%6): %7; attempt %1 of %2 in %3 s")
              .arg(note.attempt)
              .arg(note.of)
              .arg(seconds, rules::libraryLabel(label.key), terminalSafe(label.text()), stepWord(note.step), why);
    writeText(stderr, line + QLatin1Char('\n'));
    if (report)
        scheduleDraw(*report);
}

void reportRetryWait(Report& report, int number, const service::RetryNote& note)
{
    // Looked up with find, not with []: a note that comes after the track has ended must not put
    // it back into running.
    const auto track = report.running.find(number);
    if (track == report.running.end())
        return;
    // Kept as a moment on the report's clock, not as a length, so that each drawing can work out
    // what is left: a wait of 1,500 ms noted at 10,000 ends at 11,500.
    track->second.wait.retryAtMs = report.clock.elapsed() + note.waitMs;
    track->second.wait.reason = terminalSafe(service::describe(note.reason, service::Wording::Translated));
    scheduleDraw(report);
}

void reportNameWait(Report& report, int number, service::NameWait wait, int earlier)
{
    // As for a retry, a track no longer running is left out.
    const auto track = report.running.find(number);
    if (track == report.running.end())
        return;
    track->second.wait.name = wait;
    // The earlier track is kept by its number; waitText finds its label from that, and takes the
    // wait as over once that number has left running.
    track->second.wait.earlier = earlier;
    scheduleDraw(report);
}

void reportSummary(Report& report, bool interrupted)
{
    // All three timers stop first, so that none draws a block or writes a progress line after the
    // summary.
    report.redraw.stop();
    report.tick.stop();
    report.pace.stop();
    eraseBlock(report);
    const Tally& t = report.tally;
    const qint64 elapsedMs = report.clock.elapsed();
    if (report.mode == ReportMode::Json) {
        // The seconds are cut to one decimal, not rounded: 12,380 ms give 12.3.
        QJsonObject summary{
            {"event", "summary"},          {"saved", t.saved},   {"replaced", t.replaced},
            {"skipped", t.skipped},        {"failed", t.failed}, {"stopped", t.stopped},
            {"not_started", t.notStarted}, {"bytes", t.bytes},   {"seconds", double(elapsedMs / 100) / 10},
            {"interrupted", interrupted}};
        // Only a dry run's says so: a real run's summary stays as it was.
        if (report.dryRun)
            summary.insert(QStringLiteral("dry_run"), true);
        writeJson(summary);
        return;
    }
    // Nothing is lost of the failures: each had its line when it happened.
    if (report.quiet)
        return;
    // An interruption comes first, so a dry run that was stopped gets the interrupted lines too.
    const QString text = interrupted ? interruptedLines(t, elapsedMs, report.existing)
        : report.dryRun              ? dryRunSummary(t)
                                     : Text::tr("%1 saved, %2 replaced, %3 skipped, %4 failed; %5 in %6.")
                              .arg(t.saved)
                              .arg(t.replaced)
                              .arg(t.skipped)
                              .arg(t.failed)
                              .arg(byteText(t.bytes), clock(elapsedMs / 1000));
    const QString line = text + QLatin1Char('\n');
    // With failures the summary also goes to standard error, where it is seen when standard output
    // leads to a file.
    if (t.failed > 0)
        writeProblem(line);
    else
        write(line);
}

}  // namespace cli
