// SPDX-License-Identifier: MIT
#include "run.h"

#include "archive.h"
#include "batch_file.h"
#include "display_width.h"
#include "exit_watch.h"
#include "library_search.h"
#include "local_names.h"
#include "songdl/option_table.h"
#include "options.h"
#include "output.h"
#include "playlist.h"
#include "platform/console.h"
#include "platform/folders.h"
#include "report.h"
#include "row_prompt.h"
#include "core/search_answer.h"
#include "search_table.h"
#include "songdl_settings.h"
#include "platform/stop_signals.h"
#include "problem_lines.h"
#include "text.h"
#include "track_run.h"
#include "rules/answers.h"
#include "rules/name_template.h"
#include "base/network.h"
#include "base/proxy_choice.h"
#include "base/rate_limit.h"
#include "client/settings.h"
#include "core/track_file.h"
#include "core/track_queue.h"
#include "core/track_job.h"
#include "rules/rules.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QLocale>
#include <QLoggingCategory>
#include <QTimer>
#include <QLibraryInfo>
#include <QNetworkAccessManager>
#include <QTranslator>

#include <algorithm>
#include <memory>
#include <optional>
#include <thread>

namespace cli {

namespace {

constexpr int kUsage = 2;
constexpr int kReadAhead = 64;  // batch queries read and not yet started, at most

// One line on stderr. Everything in it may have come from outside: it is made terminal-safe.
int complain(const QString& line, int code)
{
    writeText(stderr, QStringLiteral("songdl: %1\n").arg(terminalSafe(line)));
    return code;
}

ReportMode reportMode(const Options& options)
{
    if (options.json)
        return ReportMode::Json;
    return options.quiet || !platform::liveDisplayPossible() ? ReportMode::Plain : ReportMode::Live;
}

// A wait songdl's own tests shorten, so that they need not sleep through real back-off or a
// real limit; the users' documents do not name these knobs.
std::optional<int> testWaitMs(const char* name)
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue(name, &ok);
    return ok && ms >= 0 ? std::optional<int>(ms) : std::nullopt;
}

// songdl's retries, the first wait perhaps shortened for its tests.
service::RetryPolicy retryPolicy(const Options& options)
{
    service::RetryPolicy policy{.retries = options.retries};
    if (const auto firstWaitMs = testWaitMs("SONGDL_TEST_RETRY_FIRST_WAIT_MS"))
        policy.firstWaitMs = *firstWaitMs;
    return policy;
}

// What every command shares while the event loop runs.
struct Session {
    Options options;
    QString shownFolder;                                      // the tracks' folder, absolute, as reports show it
    std::shared_ptr<const service::TrackFolder> folder;       // that folder, held open from the start
    std::shared_ptr<const rules::NameTemplate> nameTemplate;  // --name, read; none: title__singer.EXT
    service::Service service;
    int exitCode = 0;
    int stopSignal = 0;
    bool badBatchLine = false;
    QObject scope;  // owns the signal notifier and the jobs' connections
    BatchInput batch;
    Archive archive;
    PlaylistEntries playlist;  // with --playlist: the tracks to list, written once the run ends
    bool pumpQueued = false;
    std::unique_ptr<Report> report;
    std::unique_ptr<TrackRun> tracks;
    LibrarySearches searches;
    std::unique_ptr<RowPrompt> prompt;  // get on a terminal: which rows, while it is asked
    // Puts the playlist's entries in order and writes it; the last member, so that it is
    // joined before what it reports to goes.
    std::jthread playlistWriter;
};

void quit(Session& session, int code)
{
    if (session.stopSignal)
        session.exitCode = 128 + session.stopSignal;
    else if (outputState() == OutputState::Closed)
        session.exitCode = kClosedOutputExit;
    else if (!outputFailure().isEmpty())
        session.exitCode = 1;
    else
        session.exitCode = code;
    QCoreApplication::exit(session.exitCode);
}

// Ends a run early: on a stop signal, or once the output cannot be written.
bool stopping(const Session& session)
{
    return session.stopSignal != 0 || outputState() != OutputState::Open;
}

// From the start of get and batch: the run's clock counts from there, get's search shows.
void makeReport(Session& session)
{
    session.report = std::make_unique<Report>(reportMode(session.options), session.shownFolder,
                                              session.options.formatLabels.size() > 1);
    session.report->quiet = session.options.quiet;
    session.report->existing = session.options.existing;
    session.report->dryRun = session.options.dryRun;
}

// The last step once every track has ended: the playlist (also after a stop or failed tracks),
// then the exit status. The playlist's entries are put in order and written off the event
// loop: the paths of the songs the archive skipped are read from the archive, the lengths of
// the tracks already there from their files. No track runs: nothing else touches the archive
// or the entries meanwhile.
void endRun(Session& session)
{
    const auto finish = [&session](bool playlistFailed) {
        const Tally& tally = session.report->tally;
        quit(session, session.badBatchLine ? kUsage : tally.failed > 0 || playlistFailed ? 1 : 0);
    };
    if (session.options.playlist.isEmpty() || session.options.dryRun)
        return finish(false);
    Archive* const archive = session.archive.isOpen() ? &session.archive : nullptr;
    const QString currentFolder = platform::currentFolder();
    session.playlistWriter = std::jthread([&session, finish, archive, currentFolder](std::stop_token stop) {
        const QStringList leftOut = settlePlaylist(session.playlist, archive, stop);
        const auto problem = stop.stop_requested()
            ? std::nullopt
            : writePlaylist(session.options.playlist, currentFolder, session.playlist, stop);
        QMetaObject::invokeMethod(
            &session.scope,
            [&session, finish, leftOut, problem] {
                session.playlistWriter.join();
                for (const QString& line : leftOut)
                    complain(line, 0);
                if (problem)
                    complain(*problem, 1);
                finish(problem.has_value());
            },
            Qt::QueuedConnection);
    });
}

void makeRun(Session& session)
{
    // Every track of the run does alike: made once here, shared by the queue and each track.
    const bool playlist = !session.options.playlist.isEmpty() && !session.options.dryRun;
    auto policy = std::make_shared<const service::TrackPolicy>(service::TrackPolicy{
        .formatLabels = session.options.formatLabels,
        .tags = session.options.tags,
        .folder = session.shownFolder,
        .openFolder = session.folder,
        .duration = playlist,  // the playlist lists each track's playing time
        .nameTemplate = session.nameTemplate,
        .singerSeparator = session.options.singerSeparator,
        .aacExtension = session.options.aacExtension,
        .partials = session.options.continueParts ? service::PartialUse::Continue : service::PartialUse::StartOver,
        .afterName = session.options.dryRun ? service::AfterName::Stop : service::AfterName::Fetch,
        .skipExisting = session.options.existing == ExistingTrack::Keep,
    });
    RunSettings settings{
        .service = session.service,
        .policy = std::move(policy),
        .jobs = session.options.jobs,
        .archive = session.archive.isOpen() ? &session.archive : nullptr,
        .playlist = playlist ? &session.playlist : nullptr,
    };
    session.tracks = std::make_unique<TrackRun>(std::move(settings), *session.report, [&session] {
        const Tally& tally = session.report->tally;
        // A batch that stopped at a bad line before any track: only that line was said.
        if (!(session.badBatchLine && tally.wanted == 0))
            reportSummary(*session.report, session.stopSignal != 0 || outputState() == OutputState::Closed);
        endRun(session);
    });
}

void runTracks(Session& session, const QList<Wanted>& wanted)
{
    reportSearching(*session.report, {}, {});
    makeRun(session);
    for (const Wanted& track : wanted)
        addTrack(*session.tracks, track);
    if (stopping(session))
        stopRun(*session.tracks);  // every track is still reported: stopped
    else
        endInput(*session.tracks);
}

// The track of the first song a search finds (a batch line's, get's without -n): with several
// libraries, each searched and tried in the order --prefer gives.
Wanted firstFoundTrack(const Options& options, const Query& query, int row)
{
    Wanted asked{
        .track = {
            .key = query.key, .songId = {}, .query = query.text, .album = {}, .row = row, .label = {}, .failure = {}}};
    if (query.keys.size() > 1) {
        asked.keys = triedOrder(query.keys, options.prefer);
        asked.track.key = asked.keys.first();
        for (const QString& key : asked.keys)
            asked.track.sources.append({.key = key, .songId = {}, .album = {}, .failure = {}});
    }
    return asked;
}

// Moves read batch lines into the run while it has room for them, then starts what it can.
void pumpBatch(Session& session)
{
    session.pumpQueued = false;
    TrackRun& run = *session.tracks;
    if (run.queue->stopping() || run.queue->inputEnded())
        return;
    while (run.queue->waitingCount() < kReadAhead) {
        const std::optional<BatchLine> line = session.batch.next();
        if (!line)
            break;
        // A line that cannot be used fails alone; the batch goes on.
        if (line->line > 0) {
            reportBadLine(*session.report, line->line, line->cause, line->problem);
            continue;
        }
        if (!line->problem.isEmpty()) {
            complain(line->problem, kUsage);
            session.badBatchLine = true;
            session.batch.stop();
            dropWaiting(run);
            break;
        }
        addTrack(run, firstFoundTrack(session.options, *line->query, -1));
    }
    if (session.batch.atEnd())
        endInput(run);
    else
        startWaiting(run);
}

// Later, from the event loop: a track ending is still being handled when there is room.
void queuePump(Session& session)
{
    if (session.pumpQueued)
        return;
    session.pumpQueued = true;
    QTimer::singleShot(0, &session.scope, [&session] { pumpBatch(session); });
}

void runBatch(Session& session)
{
    makeReport(session);
    makeRun(session);
    if (stopping(session))
        return stopRun(*session.tracks);
    session.batch.onReadable = [&session] { pumpBatch(session); };
    session.tracks->onRoom = [&session] { queuePump(session); };
    pumpBatch(session);
}

// The libraries search and get look in, in the order named.
QStringList searchedKeys(const Query& query)
{
    return query.keys.isEmpty() ? QStringList{query.key} : query.keys;
}

QString libraryLabels(const QStringList& keys)
{
    QStringList labels;
    for (const QString& key : keys)
        labels.append(rules::libraryLabel(key));
    return labels.join(QLatin1Char(','));
}

// Runs the searches of search and get -n, one a library, all at once; then hands their answers on.
void startSearch(Session& session, std::function<void(const QList<LibraryFound>&)> then)
{
    session.searches.onRetrying = [&session](const QString& key, const service::RetryNote& note) {
        reportRetrying(session.report.get(), {.query = session.options.query.text, .key = key, .row = -1}, note);
    };
    session.searches.onDone = std::move(then);
    session.searches.start(session.service, searchedKeys(session.options.query), session.options.query.text,
                           &session.scope);
}

QString searchFailure(const service::Failure& failure)
{
    return terminalSafe(service::describe(failure, service::Wording::Translated));
}

// Of a search of several libraries: each library whose search failed, on standard error.
// True when one did.
bool complainFailedLibraries(const QList<LibraryFound>& found)
{
    bool failed = false;
    for (const LibraryFound& library : found) {
        if (!library.found.failure.failed())
            continue;
        failed = true;
        complain(Text::tr("%1: the search failed: %2.")
                     .arg(rules::libraryLabel(library.key), searchFailure(library.found.failure)),
                 1);
    }
    return failed;
}

void printSearch(Session& session, const QList<LibraryFound>& found)
{
    if (stopping(session))
        return quit(session, 0);
    if (found.size() == 1 && found.first().found.failure.failed())
        return quit(session,
                    complain(Text::tr("The search failed: %1.").arg(searchFailure(found.first().found.failure)), 1));
    const bool allFailed = everySearchFailed(found);
    if (allFailed) {
        QStringList causes;
        for (const LibraryFound& library : found)
            causes.append(libraryCause(rules::libraryLabel(library.key), searchFailure(library.found.failure)));
        return quit(session,
                    complain(Text::tr("The search failed in every library: %1.").arg(joinedCauses(causes)), 1));
    }
    const bool someFailed = found.size() > 1 && complainFailedLibraries(found);
    const QList<SearchRow> rows = searchRows(found);
    if (session.options.json) {
        for (int i = 0; i < rows.size() && outputState() == OutputState::Open; ++i)
            writeText(stdout, QString::fromUtf8(terminalSafeJson(songJsonLine(i, rows.at(i)))));
    } else {
        writeText(stdout,
                  rows.isEmpty() ? Text::tr("No songs found.") + QLatin1Char('\n')
                                 : searchTable(rows, found.size() > 1));
    }
    quit(session, someFailed ? 1 : 0);
}

// The rows -n names, counted across the libraries as the table numbers them.
QList<Wanted> wantedRows(const Options& options, const QList<LibraryFound>& found)
{
    const QList<SearchRow> rows = searchRows(found);
    // With nothing found: the first failure, or none.
    service::Failure failure;
    for (const LibraryFound& library : found) {
        if (library.found.failure.failed() && !failure.failed())
            failure = library.found.failure;
    }
    const bool allFailed = everySearchFailed(found);
    QList<Wanted> wanted;
    for (const int row : options.rows) {
        Wanted asked{.track = {.key = options.query.key,
                               .songId = {},
                               .query = options.query.text,
                               .album = {},
                               .row = row,
                               .label = {},
                               .failure = {}},
                     .keys = options.query.keys};
        if (allFailed)
            asked.track.failure = failure;
        else if (row >= rows.size())
            asked.track.failure = {service::Failure::Kind::NoSong, int(rows.size())};
        else {
            asked.track.key = rows.at(row).key;
            asked.track.songId = rows.at(row).song.id;
            asked.track.album = rows.at(row).song.album;
            asked.track.singers = rows.at(row).song.singers;
        }
        wanted.append(asked);
    }
    return wanted;
}

// get without -n in several libraries: one track, row 0 of the first library (in the order
// tried) whose song has a wanted format.
Wanted firstServing(const Options& options, const QList<LibraryFound>& found)
{
    const QStringList order = triedOrder(options.query.keys, options.prefer);
    Wanted asked{.track = {.key = order.first(),
                           .songId = {},
                           .query = options.query.text,
                           .album = {},
                           .row = 0,
                           .label = {},
                           .failure = {}},
                 .keys = order};
    for (const QString& key : order) {
        const auto library = std::find_if(found.begin(), found.end(),
                                          [&key](const LibraryFound& searched) { return searched.key == key; });
        const service::SearchFound& answer = library->found;
        if (answer.failure.failed())
            asked.track.sources.append({.key = key, .songId = {}, .album = {}, .failure = answer.failure});
        else if (answer.songs.isEmpty())
            asked.track.sources.append(
                {.key = key, .songId = {}, .album = {}, .failure = {service::Failure::Kind::NoSong}});
        else
            asked.track.sources.append({.key = key,
                                        .songId = answer.songs.first().id,
                                        .album = answer.songs.first().album,
                                        .failure = {},
                                        .singers = answer.songs.first().singers});
    }
    return asked;
}

QList<Wanted> wantedTracks(const Options& options, const QList<LibraryFound>& found)
{
    if (options.query.keys.isEmpty() || options.rowsGiven) {
        if (options.query.keys.size() > 1)
            complainFailedLibraries(found);
        return wantedRows(options, found);
    }
    return {firstServing(options, found)};
}

// Get stopped before its search answered: each track it wanted, stopped.
QList<LibraryFound> stoppedSearch(const Options& options)
{
    QList<LibraryFound> found;
    for (const QString& key : searchedKeys(options.query))
        found.append({key, {{}, {service::Failure::Kind::Aborted}}});
    return found;
}

// get without -n on a terminal both ways, its output for the eye: the rows are asked for.
bool asksForRows(const Options& options)
{
    return options.command == Command::Get && !options.rowsGiven && !options.yes && !options.json
        && platform::bothEndsTerminal();
}

// Shows the songs found (in every library searched, numbered across them as search shows
// them) and asks which rows to fetch, then fetches them as -n would. A search that failed
// or found nothing everywhere fails its track as without the question.
void askThenRun(Session& session, const QList<LibraryFound>& found)
{
    const QList<SearchRow> rows = searchRows(found);
    if (stopping(session) || rows.isEmpty())
        return runTracks(session, wantedTracks(session.options, found));
    if (found.size() > 1)
        complainFailedLibraries(found);
    reportSearching(*session.report, {}, {});
    session.prompt = std::make_unique<RowPrompt>(
        searchTable(rows, found.size() > 1), int(rows.size()), [&session, found](const RowChoice& choice) {
            if (!choice.error.isEmpty())
                return quit(session, complain(Text::tr("Cannot read the answer: %1.").arg(choice.error), 1));
            if (choice.rows.isEmpty())
                return quit(session, 0);
            session.options.rows = choice.rows;
            // The run's clock and speeds count from the answer, not from the search.
            session.report->clock.restart();
            runTracks(session, wantedRows(session.options, found));
        });
    session.prompt->start();
}

void start(Session& session)
{
    switch (session.options.command) {
    case Command::Search:
        if (stopping(session))
            return quit(session, 0);
        return startSearch(session, [&session](const QList<LibraryFound>& found) { printSearch(session, found); });
    case Command::Get:
        makeReport(session);
        if (stopping(session))
            return runTracks(session, wantedTracks(session.options, stoppedSearch(session.options)));
        // Row 0 of several libraries, no question asked: the track searches them itself, and
        // goes on as soon as the first library in order that has the song has answered.
        if (session.options.query.keys.size() > 1 && !session.options.rowsGiven && !asksForRows(session.options))
            return runTracks(session, {firstFoundTrack(session.options, session.options.query, 0)});
        reportSearching(*session.report, session.options.query.text,
                        libraryLabels(searchedKeys(session.options.query)));
        return startSearch(session, [&session](const QList<LibraryFound>& found) {
            if (asksForRows(session.options))
                return askThenRun(session, found);
            runTracks(session, wantedTracks(session.options, found));
        });
    case Command::Batch:
        return runBatch(session);
    }
}

// A stop signal, or output that cannot be written: nothing more is fetched.
void stopEverything(Session& session)
{
    session.batch.stop();
    if (session.tracks) {
        stopRun(*session.tracks);
    } else if (session.prompt) {
        // Waiting for the answer: nothing was fetched, nothing more is said.
        session.prompt->stop();
        quit(session, 0);
    } else {
        session.searches.abort();
    }
}

void onStop(Session& session, int signal)
{
    if (session.stopSignal)
        return;
    session.stopSignal = signal;
    // Once the tracks have ended only the playlist is left: it stops between two entries.
    if (session.playlistWriter.joinable())
        session.playlistWriter.request_stop();
    stopEverything(session);
}

// The folder the tracks go to, made and opened by the very bytes of its name: a name that is
// not UTF-8 is still that folder. The process's current folder stays as it was: the tracks
// are saved relative to the folder held open. Nothing when it cannot be made or opened. A dry
// run makes none: a folder missing is one where nothing is there yet (its TrackFolder unopened).
std::shared_ptr<const service::TrackFolder> openOutputFolder(const QString& folder, bool dryRun)
{
    const QString current = platform::currentFolder();
    if (!dryRun && !platform::makeFolders(folder))
        return nullptr;
    const QString absolute =
        QDir::isAbsolutePath(folder) || current.isEmpty() ? folder : current + QLatin1Char('/') + folder;
    auto opened = platform::openFolder(folder, QDir::cleanPath(absolute));
    return opened->isOpen() || dryRun ? opened : nullptr;
}

}  // namespace

void installTranslation()
{
    const auto install = [](const QString& name, const QStringList& folders) {
        auto* translator = new QTranslator(QCoreApplication::instance());
        for (const QString& folder : folders) {
            if (translator->load(QLocale(), name, QStringLiteral("_"), folder)) {
                QCoreApplication::installTranslator(translator);
                return true;
            }
        }
        delete translator;
        return false;
    };
    // Qt's own words (the command line's "Usage:", "Unknown option ...") in the same language:
    // Qt's translations where Qt keeps them, or on Windows in translations/ beside the program.
    install(QStringLiteral("qtbase"),
            {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
             QCoreApplication::applicationDirPath() + QStringLiteral("/translations")});
    // songdl's own, installed last so that they are looked up first. Any other language reads
    // English, whose singular forms ("1 byte") are a translation too: songdl.qm, which
    // QTranslator does not take for a locale of its own.
    if (!install(QStringLiteral("songdl"), {QStringLiteral(":/i18n")})) {
        auto* english = new QTranslator(QCoreApplication::instance());
        if (english->load(QStringLiteral("songdl"), QStringLiteral(":/i18n")))
            QCoreApplication::installTranslator(english);
        else
            delete english;
    }
}

int run(const QStringList& arguments)
{
    Session session;
    // From the first moment: a signal before the loop runs is handled once it does.
    watchStopSignals(&session.scope, [&session](int signal) { onStop(session, signal); });
    const OutputWatch output([&session] { stopEverything(session); });

    const ParsedCommandLine parsed = parseCommandLine(arguments);
    if (!parsed.error.isEmpty())
        return complain(parsed.error, parsed.exitCode);
    if (!parsed.options)
        return writeText(stdout, parsed.output)    ? parsed.exitCode
            : outputState() == OutputState::Closed ? kClosedOutputExit
                                                   : complain(outputFailure(), 1);
    // Qt's messages go to stderr: stdout keeps only the table, the track lines or the JSON.
    if (parsed.options->verbose)
        QLoggingCategory::setFilterRules(QStringLiteral("songdl.*=true"));
    // The settings' message names the setting and where to set it, never the token.
    const QString iniPath = service::settingsFilePath();
    const service::SettingsResult loaded = service::loadSettings(QProcessEnvironment::systemEnvironment(), iniPath,
                                                                 service::SettingsReader::Songdl, settingsKeys());
    if (!loaded.settings)
        return complain(loaded.error, kUsage);
    const SongdlSettingsResult own = readSongdlSettings(iniPath);
    if (!own.error.isEmpty())
        return complain(own.error, kUsage);
    // Warnings only: the run goes on.
    if (const auto warning = service::settingsFileWarning(iniPath))
        complain(*warning, 0);
    if (!own.warning.isEmpty())
        complain(own.warning, 0);
    for (const QString& warning : loaded.warnings)
        complain(warning, 0);
    useUtf8CharacterWidths();

    session.options = *parsed.options;
    applySongdlSettings(session.options, own.settings, parsed.given);
    // Checked where it was given (the command line or the settings): it reads.
    if (!session.options.nameTemplate.isEmpty())
        session.nameTemplate = std::make_shared<const rules::NameTemplate>(
            *rules::readNameTemplate(session.options.nameTemplate).nameTemplate);
    session.service = service::makeService(*loaded.settings);
    session.service.retry = retryPolicy(session.options);
    if (const auto headerWaitMs = testWaitMs("SONGDL_TEST_HEADER_WAIT_MS"))
        service::setHeaderWaitMs(*headerWaitMs);
    if (session.options.limitRate > 0)
        session.service.rateLimit = std::make_shared<service::RateLimit>(session.options.limitRate);
    // Every exchange, the service's and the media host's, through the proxy chosen as curl
    // chooses it; a proxy that cannot be read stops the run before any request.
    const service::ProxySetting proxy{.chosen = session.options.proxy};
    if (const auto problem = service::proxyProblem(proxy))
        return complain(*problem, kUsage);
    service::setUpEachManager([proxy](QNetworkAccessManager& manager) { service::useChosenProxies(manager, proxy); });
    // The playlist replaces its file at the end: never the list being read, nor the archive.
    if (const QString& playlist = session.options.playlist; !playlist.isEmpty()) {
        const QString current = platform::currentFolder();
        const bool batchFile = session.options.command == Command::Batch
            && session.options.batchSource != QLatin1String("-")
            && samePlace(playlist, session.options.batchSource, current);
        if (batchFile || (!session.options.archive.isEmpty() && samePlace(playlist, session.options.archive, current)))
            return complain(
                Text::tr("The playlist \"%1\" cannot be the batch file or the archive.").arg(shownName(playlist)),
                kUsage);
        if (const auto problem = playlistRefusal(playlist, current))
            return complain(*problem, kUsage);
    }
    if (session.options.command == Command::Batch) {
        if (const auto problem = session.batch.open(session.options.batchSource, searchedKeys(session.options.query)))
            return complain(*problem, kUsage);
    }
    // Read once, here.
    if (session.options.command != Command::Search && !session.options.archive.isEmpty()) {
        const platform::Missing missing = session.options.dryRun ? platform::Missing::Leave : platform::Missing::Make;
        if (const auto problem = session.archive.open(session.options.archive, missing))
            return complain(*problem, kUsage);
    }
    if (session.options.command != Command::Search) {
        session.folder = openOutputFolder(session.options.folder, session.options.dryRun);
        if (!session.folder)
            return complain(Text::tr("Cannot create the folder \"%1\".").arg(shownName(session.options.folder)),
                            kUsage);
        session.shownFolder = shownName(session.folder->path());
    }

    // Started from the running loop, so that a run ending at once can still end the loop.
    QTimer::singleShot(0, &session.scope, [&session] { start(session); });
    QCoreApplication::exec();
    // The work is done: what follows is teardown, which a busy Qt thread must not hold up.
    endWithinGrace(session.exitCode);
    // Finished jobs delete themselves later; later is now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Transfers stopped early end on Qt's network thread: give it a moment to let go of
    // their connections before the network manager and that thread go. Qt tells nothing
    // when its thread has done so, so this is a bounded wait on the stop path only; without
    // it LeakSanitizer finds those connections in about one stopped run in five.
    if (stopping(session)) {
        QEventLoop settle;
        QTimer::singleShot(100, &settle, &QEventLoop::quit);
        settle.exec();
    }
    if (const QString failure = outputFailure(); !failure.isEmpty())
        complain(failure, 1);
    return session.exitCode;
}

}  // namespace cli
