// SPDX-License-Identifier: MIT
#include "cli/run.h"

#include "cli/batch_file.h"
#include "cli/display_width.h"
#include "cli/options.h"
#include "cli/platform/console.h"
#include "cli/report.h"
#include "cli/search_table.h"
#include "cli/stop_signals.h"
#include "cli/text.h"
#include "cli/track_run.h"
#include "service/answers.h"
#include "service/settings.h"
#include "service/track_job.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QLocale>
#include <QLoggingCategory>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <memory>

namespace cli {

namespace {

constexpr int kUsage = 2;

void printTo(FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

int complain(const QString& line, int code)
{
    printTo(stderr, QStringLiteral("songdl: %1\n").arg(line));
    return code;
}

ReportMode reportMode(const Options& options)
{
    if (options.json)
        return ReportMode::Json;
    return options.quiet || !platform::liveDisplayPossible() ? ReportMode::Plain : ReportMode::Live;
}

// What every command shares while the event loop runs.
struct Session {
    Options options;
    service::Service service;
    int exitCode = 0;
    int stopSignal = 0;
    QObject scope;  // owns the signal notifier and the jobs' connections
    std::unique_ptr<Report> report;
    std::unique_ptr<TrackRun> tracks;
    std::unique_ptr<service::SearchJob> search;
};

void quit(Session& session, int code)
{
    session.exitCode = session.stopSignal ? 128 + session.stopSignal : code;
    QCoreApplication::exit(session.exitCode);
}

void runTracks(Session& session, QList<Wanted> wanted)
{
    RunSettings settings{session.service, session.options.formatLabel, session.options.folder, session.options.jobs,
                         session.options.skipExisting};
    session.report = std::make_unique<Report>(reportMode(session.options), int(wanted.size()));
    session.tracks = std::make_unique<TrackRun>(std::move(settings), std::move(wanted), *session.report, [&session] {
        reportSummary(*session.report, session.stopSignal != 0);
        quit(session, session.report->tally.failed > 0 ? 1 : 0);
    });
    startRun(*session.tracks);
}

// Runs the one search of search and get; then hands its answer on.
void startSearch(Session& session, std::function<void(const std::optional<QJsonDocument>&)> then)
{
    session.search =
        std::make_unique<service::SearchJob>(session.service, session.options.query.key, session.options.query.text);
    QObject::connect(session.search.get(), &service::SearchJob::finished, &session.scope,
                     [&session, then = std::move(then)](const std::optional<QJsonDocument>& answer) {
                         if (session.stopSignal)
                             return quit(session, 0);
                         then(answer);
                     });
    session.search->start();
}

void printSearch(Session& session, const std::optional<QJsonDocument>& answer)
{
    if (!answer)
        return quit(session,
                    complain(Text::tr("The search failed: no answer from the service, or one that is not JSON."), 1));
    const QList<answers::SearchSong> songs = answers::readSearchSongs(*answer);
    if (session.options.json) {
        for (int i = 0; i < songs.size(); ++i)
            printTo(stdout, QString::fromUtf8(songJsonLine(i, songs.at(i))));
    } else {
        printTo(stdout, songs.isEmpty() ? Text::tr("No songs found.") + QLatin1Char('\n') : searchTable(songs));
    }
    quit(session, 0);
}

QList<Wanted> wantedRows(const Options& options, const std::optional<QJsonDocument>& answer)
{
    const QList<answers::SearchSong> songs = answer ? answers::readSearchSongs(*answer) : QList<answers::SearchSong>();
    QList<Wanted> wanted;
    for (const int row : options.rows) {
        Wanted track{{options.query.text, options.query.key, row}, {}, {}};
        if (!answer)
            track.failure = Text::tr("the search failed");
        else if (songs.isEmpty())
            track.failure = Text::tr("the search found no song");
        else if (row >= songs.size())
            track.failure =
                Text::tr("the search listed %1 songs, rows 0 to %2").arg(songs.size()).arg(songs.size() - 1);
        else
            track.songId = songs.at(row).id;
        wanted.append(track);
    }
    return wanted;
}

void onStop(Session& session, int signal)
{
    if (session.stopSignal)
        return;
    session.stopSignal = signal;
    if (session.tracks)
        stopRun(*session.tracks);
    else if (session.search)
        session.search->abort();
}

}  // namespace

void installTranslation()
{
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QLocale(), QStringLiteral("songdl"), QStringLiteral("_"), QStringLiteral(":/i18n")))
        QCoreApplication::installTranslator(translator);
}

int run(const QStringList& arguments)
{
    const ParsedCommandLine parsed = parseCommandLine(arguments);
    if (!parsed.error.isEmpty())
        return complain(parsed.error, parsed.exitCode);
    if (!parsed.options) {
        printTo(stdout, parsed.output);
        return parsed.exitCode;
    }
    // Qt's messages go to stderr: stdout keeps only the table, the track lines or the JSON.
    if (parsed.options->verbose)
        QLoggingCategory::setFilterRules(QStringLiteral("songdl.*=true"));
    // The settings' message names the setting and where to set it, never the token.
    const QString iniPath = service::settingsFilePath();
    const service::SettingsResult loaded = service::loadSettings(QProcessEnvironment::systemEnvironment(), iniPath);
    if (!loaded.settings)
        return complain(loaded.error, kUsage);
    if (const auto warning = service::settingsFileWarning(iniPath))
        complain(*warning, 0);  // a warning only: the run goes on
    useUtf8CharacterWidths();

    Session session;
    session.options = *parsed.options;
    session.service = service::makeService(*loaded.settings);
    QList<Wanted> batch;
    if (session.options.command == Command::Batch) {
        const BatchQueries queries = readBatch(session.options.batchSource, session.options.query.key);
        if (const auto* problem = std::get_if<QString>(&queries))
            return complain(*problem, kUsage);
        for (const Query& query : std::get<QList<Query>>(queries))
            batch.append(Wanted{{query.text, query.key, -1}, {}, {}});
    }
    if (session.options.command != Command::Search) {
        if (!QDir().mkpath(session.options.folder))
            return complain(Text::tr("Cannot create the folder \"%1\".").arg(session.options.folder), kUsage);
        session.options.folder = QDir(session.options.folder).absolutePath();
    }

    watchStopSignals(&session.scope, [&session](int signal) { onStop(session, signal); });
    // Started from the running loop, so that a run ending at once can still end the loop.
    QTimer::singleShot(0, &session.scope, [&session, &batch] {
        switch (session.options.command) {
        case Command::Search:
            return startSearch(session, [&session](const auto& answer) { printSearch(session, answer); });
        case Command::Get:
            return startSearch(
                session, [&session](const auto& answer) { runTracks(session, wantedRows(session.options, answer)); });
        case Command::Batch:
            return runTracks(session, batch);
        }
    });
    QCoreApplication::exec();
    // Finished jobs asked to be deleted later; later is now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Transfers stopped by a signal end on Qt's network thread: give it a moment to let go
    // of their connections before the network manager and that thread go.
    if (session.stopSignal) {
        QEventLoop settle;
        QTimer::singleShot(100, &settle, &QEventLoop::quit);
        settle.exec();
    }
    return session.exitCode;
}

}  // namespace cli
