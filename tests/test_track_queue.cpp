// SPDX-License-Identifier: MIT
// The download core's track queue against the stand-in: its order of names, its slots, the
// hook that skips songs, stop, and the folder it holds open.
#include "file_checks.h"
#include "standin_process.h"
#include "core/track_file.h"
#include "core/track_queue.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace {

const QString kToken = QStringLiteral("7c").repeated(128);
constexpr int kWaitMs = 60'000;

// The stand-in's fault songs all have this name; each song of its catalogue one of its own.
const QString kFaultName = QStringLiteral("故障__替身.MP3");
const QString kSunnyName = QStringLiteral("晴天supLivesup__周杰伦.MP3");  // qq001

service::TrackWanted song(const QString& songId, const QString& label = {})
{
    return {.key = QStringLiteral("qq"),
            .songId = songId,
            .query = {},
            .album = {},
            .label = label.isEmpty() ? songId : label,
            .failure = {}};
}

// Everything a queue said, in the order it said it.
struct Heard {
    std::vector<int> started;
    std::map<int, service::TrackEnd> ended;
    std::vector<int> endOrder;
    std::vector<int> namedOrder;
    int done = 0;
    int mostRunning = 0;  // the most tracks begun and not ended at one time
    int runningNow = 0;
};

void listen(service::TrackQueue& queue, Heard& heard)
{
    using service::TrackQueue;
    QObject::connect(&queue, &TrackQueue::started, &queue, [&heard](int number) {
        heard.started.push_back(number);
        heard.mostRunning = std::max(heard.mostRunning, ++heard.runningNow);
    });
    QObject::connect(&queue, &TrackQueue::named, &queue,
                     [&heard](int number, const QString&) { heard.namedOrder.push_back(number); });
    QObject::connect(&queue, &TrackQueue::ended, &queue, [&heard](int number, const service::TrackEnd& end) {
        if (std::find(heard.started.begin(), heard.started.end(), number) != heard.started.end())
            --heard.runningNow;
        heard.ended[number] = end;
        heard.endOrder.push_back(number);
    });
    QObject::connect(&queue, &TrackQueue::done, &queue, [&heard] { ++heard.done; });
}

}  // namespace

Q_DECLARE_METATYPE(service::TrackSource)

class TrackQueueTest : public QObject {
    Q_OBJECT

    StandinProcess standin_;
    service::Service service_;
    std::unique_ptr<QTemporaryDir> dir_;

    service::TrackPolicy policy(bool skipExisting = false) const
    {
        return {.formatLabels = {QStringLiteral("128MP3")},
                .tags = false,
                .openFolder = std::make_shared<const service::TrackFolder>(dir_->path()),
                .skipExisting = skipExisting};
    }

    service::QueueSettings settings(int maxRunning, service::TrackPolicy trackPolicy) const
    {
        return {.service = service_,
                .policy = std::make_shared<const service::TrackPolicy>(std::move(trackPolicy)),
                .maxRunning = maxRunning,
                .skipSong = {}};
    }

    service::QueueSettings settings(int maxRunning, bool skipExisting = false) const
    {
        return settings(maxRunning, policy(skipExisting));
    }

    // Adds the tracks, ends the input and waits for done.
    static bool runAll(service::TrackQueue& queue, const QList<service::TrackWanted>& tracks, Heard& heard)
    {
        for (const service::TrackWanted& track : tracks)
            queue.add(track);
        queue.endInput();
        return QTest::qWaitFor([&heard] { return heard.done > 0; }, kWaitMs);
    }

    QStringList files() const { return folderEntries(dir_->path()); }

private slots:
    void initTestCase()
    {
        standin_ = startStandin(QStringLiteral(SONGDL_BIN_DIR), kToken);
        QVERIFY2(!standin_.serviceHost.isEmpty(), "standin-service did not start");
        service_ = service::makeService({standin_.serviceHost, kToken});
    }

    void cleanupTestCase() { QVERIFY(stopStandin(standin_)); }

    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
    }

    void cleanup()
    {
        // Finished jobs delete themselves later; later is now, before the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Two tracks of one file name: the later is the duplicate of the earlier when that was
    // saved, and is tried itself when that failed; whatever the slots and the timing.
    void laterTrackOfTheSameName_data()
    {
        QTest::addColumn<QStringList>("songs");
        QTest::addColumn<int>("maxRunning");
        QTest::addColumn<QList<int>>("results");  // service::TrackResult of each, in input order
        QTest::addColumn<QString>("file");
        const int saved = int(service::TrackResult::Saved);
        const int duplicate = int(service::TrackResult::Duplicate);
        const int failed = int(service::TrackResult::Failed);
        QTest::newRow("saved then its duplicate, one slot")
            << QStringList{"qq001", "qq001"} << 1 << QList<int>{saved, duplicate} << kSunnyName;
        QTest::newRow("saved then its duplicate, two slots")
            << QStringList{"fault.media-trickle", "fault.details-trickle"} << 2 << QList<int>{saved, duplicate}
            << kFaultName;
        QTest::newRow("failed then tried and saved, two slots")
            << QStringList{"fault.media-404", "fault.media-trickle"} << 2 << QList<int>{failed, saved} << kFaultName;
        QTest::newRow("failed then tried and failed, one slot")
            << QStringList{"fault.media-404", "fault.media-404"} << 1 << QList<int>{failed, failed} << QString();
    }

    void laterTrackOfTheSameName()
    {
        QFETCH(QStringList, songs);
        QFETCH(int, maxRunning);
        QFETCH(QList<int>, results);
        QFETCH(QString, file);
        service::TrackQueue queue(settings(maxRunning));
        Heard heard;
        listen(queue, heard);
        QList<service::TrackWanted> tracks;
        for (int i = 0; i < songs.size(); ++i)
            tracks.append(song(songs.at(i), QStringLiteral("track %1").arg(i)));
        QVERIFY(runAll(queue, tracks, heard));
        QCOMPARE(int(heard.ended.size()), songs.size());
        for (int i = 0; i < songs.size(); ++i)
            QCOMPARE(int(heard.ended.at(i).outcome.result), results.at(i));
        if (results.contains(int(service::TrackResult::Duplicate)))
            QCOMPARE(heard.ended.at(1).duplicateOf, QStringLiteral("track 0"));
        QCOMPARE(files(), file.isEmpty() ? QStringList() : QStringList{file});
        QCOMPARE(heard.done, 1);
    }

    // A track's name is decided once every earlier track has its name: a later track named
    // first fetches meanwhile but is not named, and the earlier one takes the name.
    void namesDecidedInInputOrder()
    {
        service::TrackQueue queue(settings(2));
        Heard heard;
        listen(queue, heard);
        // The first one's details come in 8 pieces 0.4 s apart; the second's at once.
        queue.add(song(QStringLiteral("fault.details-trickle"), QStringLiteral("slow")));
        queue.add(song(QStringLiteral("fault.media-trickle"), QStringLiteral("quick")));
        queue.endInput();
        QTRY_VERIFY_WITH_TIMEOUT(queue.track(1) && queue.track(1)->state == service::TrackState::Naming, kWaitMs);
        QCOMPARE(queue.track(0)->state, service::TrackState::Searching);
        // No final answer while the earlier one has no name: once that has taken a second, it
        // fetches ahead.
        QTRY_COMPARE_WITH_TIMEOUT(queue.track(1)->claim, service::NameClaim::Ahead, kWaitMs);
        QCOMPARE(queue.track(0)->state, service::TrackState::Searching);
        QVERIFY(QTest::qWaitFor([&heard] { return heard.done > 0; }, kWaitMs));
        QCOMPARE(heard.namedOrder, (std::vector<int>{1, 0}));
        QCOMPARE(heard.ended.at(0).outcome.result, service::TrackResult::Saved);
        QCOMPARE(heard.ended.at(1).outcome.result, service::TrackResult::Duplicate);
        QCOMPARE(heard.ended.at(1).duplicateOf, QStringLiteral("slow"));
        QCOMPARE(files(), QStringList{kFaultName});
    }

    // The hook skips a song before any request for it, given by id or found by the search.
    void skippedSongs_data()
    {
        QTest::addColumn<QString>("songId");
        QTest::addColumn<QString>("query");
        QTest::newRow("by id") << QStringLiteral("qq001") << QString();
        QTest::newRow("found by the search") << QString() << QStringLiteral("晴天");
    }

    void skippedSongs()
    {
        QFETCH(QString, songId);
        QFETCH(QString, query);
        service::QueueSettings skipping = settings(2);
        QStringList asked;
        skipping.skipSong = [&asked](const QString& key, const QString& id) {
            asked.append(key + QLatin1Char('/') + id);
            return id == QLatin1String("qq001");
        };
        service::TrackQueue queue(std::move(skipping));
        Heard heard;
        listen(queue, heard);
        service::TrackWanted skipped = song(songId, QStringLiteral("skipped"));
        skipped.query = query;
        QVERIFY(runAll(queue, {skipped, song(QStringLiteral("qq002"))}, heard));
        const service::TrackEnd& end = heard.ended.at(0);
        QCOMPARE(end.outcome.result, service::TrackResult::Skipped);
        QVERIFY(end.skippedSong);
        QCOMPARE(end.songId, QStringLiteral("qq001"));
        QVERIFY(end.outcome.path.isEmpty());  // no details were asked for
        QCOMPARE(heard.ended.at(1).outcome.result, service::TrackResult::Saved);
        asked.sort();  // the song given by id is asked about before the search ends
        QCOMPARE(asked, (QStringList{"qq/qq001", "qq/qq002"}));
        QCOMPARE(files().size(), 1);
    }

    // A failure given with the order ends the track without a request, and without a start.
    void failureGivenAtOnce()
    {
        service::TrackQueue queue(settings(1));
        Heard heard;
        listen(queue, heard);
        service::TrackWanted failing = song(QStringLiteral("qq001"));
        failing.failure = {service::Failure::Kind::NoSong, 3};
        QVERIFY(runAll(queue, {failing, song(QStringLiteral("qq001"), QStringLiteral("second"))}, heard));
        QCOMPARE(heard.ended.at(0).outcome.result, service::TrackResult::Failed);
        QCOMPARE(heard.ended.at(0).outcome.failure.kind, service::Failure::Kind::NoSong);
        QCOMPARE(heard.started, std::vector<int>{1});
        QCOMPARE(heard.ended.at(1).outcome.result, service::TrackResult::Saved);
        QCOMPARE(files(), QStringList{kSunnyName});
    }

    // A file that stands at the name: skipped with skipExisting, else replaced and said to be.
    void fileThereAlready_data()
    {
        QTest::addColumn<bool>("skipExisting");
        QTest::newRow("skip existing") << true;
        QTest::newRow("replace") << false;
    }

    void fileThereAlready()
    {
        QFETCH(bool, skipExisting);
        QVERIFY(writeWholeFile(dir_->filePath(kSunnyName), "old track"));
        service::TrackQueue queue(settings(1, skipExisting));
        Heard heard;
        listen(queue, heard);
        QVERIFY(runAll(queue, {song(QStringLiteral("qq001"))}, heard));
        const service::TrackEnd& end = heard.ended.at(0);
        QCOMPARE(end.outcome.result, skipExisting ? service::TrackResult::Skipped : service::TrackResult::Saved);
        QVERIFY(!end.skippedSong);
        QCOMPARE(end.replaced, !skipExisting);
        QCOMPARE(fileContents(dir_->filePath(kSunnyName)) == "old track", skipExisting);
        QCOMPARE(files(), QStringList{kSunnyName});
    }

    // Never more tracks at once than the slots, all of them used, and done once at the end.
    void slotsNeverExceeded_data()
    {
        QTest::addColumn<int>("maxRunning");
        QTest::newRow("one slot") << 1;
        QTest::newRow("two slots") << 2;
        QTest::newRow("three slots") << 3;
    }

    void slotsNeverExceeded()
    {
        QFETCH(int, maxRunning);
        service::TrackQueue queue(settings(maxRunning));
        Heard heard;
        listen(queue, heard);
        int mostSeen = 0;
        QObject::connect(&queue, &service::TrackQueue::started, &queue,
                         [&queue, &mostSeen] { mostSeen = std::max(mostSeen, queue.runningCount()); });
        QList<service::TrackWanted> tracks;
        for (const char* id : {"qq001", "qq002", "qq003", "qq004", "qq005", "qq006"})
            tracks.append(song(QString::fromLatin1(id)));
        QVERIFY(runAll(queue, tracks, heard));
        QCOMPARE(heard.mostRunning, maxRunning);
        QCOMPARE(mostSeen, maxRunning);
        QCOMPARE(heard.started, (std::vector<int>{0, 1, 2, 3, 4, 5}));
        for (const auto& [number, end] : heard.ended)
            QCOMPARE(end.outcome.result, service::TrackResult::Saved);
        QCOMPARE(files().size(), 6);
        QVERIFY(queue.isDone());
        QCOMPARE(queue.runningCount(), 0);
        // Nothing more comes once the jobs are gone, and input that ends again changes nothing.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        queue.endInput();
        QCOMPARE(heard.done, 1);
    }

    // Stop aborts the running track and ends each waiting one stopped; done follows once,
    // and nothing is left on disk.
    void stopEndsEveryTrack_data()
    {
        QTest::addColumn<QString>("stalled");
        QTest::newRow("stalled details") << QStringLiteral("fault.details-stall");
        QTest::newRow("stalled media") << QStringLiteral("fault.media-stall");
    }

    void stopEndsEveryTrack()
    {
        QFETCH(QString, stalled);
        service::TrackQueue queue(settings(1));
        Heard heard;
        listen(queue, heard);
        queue.add(song(stalled));
        queue.add(song(QStringLiteral("qq001")));
        queue.add(song(QStringLiteral("qq002")));
        queue.startWaiting();
        QCOMPARE(queue.runningCount(), 1);
        QTRY_COMPARE(heard.started, std::vector<int>{0});
        if (stalled.contains(QLatin1String("media")))
            QTRY_VERIFY_WITH_TIMEOUT(queue.track(0)->state == service::TrackState::Fetching, kWaitMs);
        queue.stop();
        QCOMPARE(heard.endOrder, (std::vector<int>{}));  // the tracks end from the event loop
        QCOMPARE(heard.done, 0);
        QVERIFY(QTest::qWaitFor([&heard] { return heard.done > 0; }, kWaitMs));
        QCOMPARE(heard.endOrder.front(), 0);
        QCOMPARE(heard.ended.size(), size_t(3));
        for (const auto& [number, end] : heard.ended)
            QCOMPARE(end.outcome.result, service::TrackResult::Aborted);
        QCOMPARE(heard.started, std::vector<int>{0});
        QCOMPARE(files(), QStringList());
        queue.stop();
        QCOMPARE(heard.done, 1);
    }

    // The queue's part of the job contract: what it says reaches a front end from the event
    // loop only, never inside a call the front end made (the test's own, or a handler's), in
    // the order it happened; a handler may call it again or let it go with deleteLater, and
    // done comes once. Heard here: started, room, ended and done.
    void queueContract_data()
    {
        QTest::addColumn<QStringList>("songs");  // "!": a track that fails at once
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("expected");
        const QString stall = QStringLiteral("fault.details-stall");
        QTest::newRow("run") << QStringList{"qq001"} << "run"
                             << "started 0, room, ended 0 saved, done";
        QTest::newRow("ended at once inside endInput") << QStringList{"!", "qq001"} << "run"
                                                       << "ended 0 failed, started 1, room, ended 1 saved, done";
        QTest::newRow("stop while running") << QStringList{stall, "qq001"} << "stop once started"
                                            << "started 0, room, ended 0 aborted, ended 1 aborted, done";
        QTest::newRow("stop from started") << QStringList{stall, "qq001"} << "stop from started"
                                           << "started 0, room, ended 0 aborted, ended 1 aborted, done";
        QTest::newRow("stop from ended") << QStringList{"qq001", "qq002"} << "stop from ended"
                                         << "started 0, room, ended 0 saved, ended 1 aborted, done";
        QTest::newRow("stop and end input from done") << QStringList{"qq001"} << "stop and end input from done"
                                                      << "started 0, room, ended 0 saved, done";
        // Gone from the next turn of the event loop: what that turn began is told, nothing after.
        QTest::newRow("let go from ended") << QStringList{"qq001", "qq002"} << "deleteLater from ended"
                                           << "started 0, room, ended 0 saved, started 1, room";
        QTest::newRow("let go from done") << QStringList{"qq001"} << "deleteLater from done"
                                          << "started 0, room, ended 0 saved, done";
        // Added once a track has left room, as songdl reads its input: told in order.
        QTest::newRow("more added from ended")
            << QStringList{"qq001"} << "add from ended"
            << "started 0, room, ended 0 saved, started 1, room, ended 1 saved, done";
    }

    void queueContract()
    {
        QFETCH(QStringList, songs);
        QFETCH(QString, how);
        QFETCH(QString, expected);
        using service::TrackQueue;
        QPointer<TrackQueue> queue = new TrackQueue(settings(1));
        bool inCall = false;
        const auto call = [&inCall](const std::function<void()>& what) {
            inCall = true;
            what();
            inCall = false;
        };
        QStringList heard;
        int insideCalls = 0;
        const auto hear = [&](const QString& what) {
            heard << what;
            insideCalls += inCall ? 1 : 0;
        };
        static const QMap<service::TrackResult, QString> results{{service::TrackResult::Saved, "saved"},
                                                                 {service::TrackResult::Failed, "failed"},
                                                                 {service::TrackResult::Aborted, "aborted"}};
        connect(queue, &TrackQueue::started, this, [&](int number) {
            hear(QStringLiteral("started %1").arg(number));
            if (how == QLatin1String("stop from started"))
                call([&] { queue->stop(); });
        });
        connect(queue, &TrackQueue::room, this, [&] { hear(QStringLiteral("room")); });
        connect(queue, &TrackQueue::ended, this, [&](int number, const service::TrackEnd& end) {
            hear(QStringLiteral("ended %1 %2").arg(number).arg(results.value(end.outcome.result, "other")));
            if (how == QLatin1String("stop from ended"))
                call([&] { queue->stop(); });
            if (how == QLatin1String("add from ended") && number == 0)
                call([&] {
                    queue->add(song(QStringLiteral("qq002")));
                    queue->startWaiting();
                    queue->endInput();
                });
            if (how == QLatin1String("deleteLater from ended"))
                queue->deleteLater();
        });
        connect(queue, &TrackQueue::done, this, [&] {
            hear(QStringLiteral("done"));
            if (how == QLatin1String("stop and end input from done"))
                call([&] {
                    queue->stop();
                    queue->endInput();
                });
            if (how == QLatin1String("deleteLater from done"))
                queue->deleteLater();
        });
        for (const QString& songId : songs) {
            service::TrackWanted wanted = song(songId);
            if (songId == QLatin1String("!"))
                wanted.failure = service::Failure::Kind::NoSong;
            queue->add(wanted);
        }
        call([&] {
            queue->startWaiting();
            if (how != QLatin1String("add from ended"))
                queue->endInput();
        });
        QCOMPARE(heard, QStringList());  // nothing inside the call
        if (how == QLatin1String("stop once started")) {
            QTRY_VERIFY_WITH_TIMEOUT(!heard.isEmpty(), kWaitMs);
            call([&] { queue->stop(); });
        }
        const bool letGo = how.startsWith(QLatin1String("deleteLater"));
        if (letGo)
            QTRY_VERIFY_WITH_TIMEOUT(queue.isNull(), kWaitMs);
        else
            QTRY_VERIFY_WITH_TIMEOUT(heard.contains(QStringLiteral("done")), kWaitMs);
        QTest::qWait(100);  // time passes on purpose: nothing more follows
        QCOMPARE(heard.join(QStringLiteral(", ")), expected);
        QCOMPARE(insideCalls, 0);
        delete queue.data();
    }

    // Tracks added and not started are forgotten; the running one goes on to its end.
    void dropWaitingForgetsThem()
    {
        service::TrackQueue queue(settings(1));
        Heard heard;
        listen(queue, heard);
        queue.add(song(QStringLiteral("qq001")));
        queue.startWaiting();
        queue.add(song(QStringLiteral("qq002")));
        queue.add(song(QStringLiteral("qq003")));
        QCOMPARE(queue.waitingCount(), 2);
        QCOMPARE(queue.dropWaiting(), (std::vector<int>{1, 2}));
        queue.endInput();
        QVERIFY(QTest::qWaitFor([&heard] { return heard.done > 0; }, kWaitMs));
        QCOMPARE(heard.endOrder, std::vector<int>{0});
        QCOMPARE(files(), QStringList{kSunnyName});
    }

    // The folder is the one opened, not the process's current one, also when the current
    // folder changes and the folder's path comes to name another.
    void savedInTheFolderHeldOpen()
    {
        const QString opened = dir_->filePath(QStringLiteral("opened"));
        QVERIFY(QDir().mkpath(opened));
        service::TrackPolicy heldOpen = policy();
        heldOpen.openFolder = std::make_shared<const service::TrackFolder>(opened);
        QVERIFY(heldOpen.openFolder->isOpen());
        service::QueueSettings held = settings(1, std::move(heldOpen));
        const QString moved = dir_->filePath(QStringLiteral("moved"));
        QVERIFY(QDir().rename(opened, moved));
        QVERIFY(QDir().mkpath(opened));  // a new folder of the old path
        const QString here = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir_->path()));
        service::TrackQueue queue(std::move(held));
        Heard heard;
        listen(queue, heard);
        const bool ended = runAll(queue, {song(QStringLiteral("qq001"))}, heard);
        QDir::setCurrent(here);
        QVERIFY(ended);
        QCOMPARE(heard.ended.at(0).outcome.result, service::TrackResult::Saved);
        QCOMPARE(folderEntries(moved), QStringList{kSunnyName});
        QCOMPARE(folderEntries(opened), QStringList());
        QCOMPARE(files(), (QStringList{"moved", "opened"}));
    }

    // A track of several libraries: those without a song searched in order, the first with
    // a song tried, the next one's when a library found nothing, failed its search, or its
    // song lacks every wanted format; a track none serves names each library tried.
    void severalSources_data()
    {
        using service::Failure;
        using service::TrackSource;
        QTest::addColumn<QList<TrackSource>>("sources");
        QTest::addColumn<QStringList>("formats");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("served");     // key and song of the track, as its ending names them
        QTest::addColumn<QStringList>("tried");  // key and failure keyword of each library tried, when none served
        QTest::addColumn<QStringList>("files");
        const auto search = [](const char* key) {
            return TrackSource{.key = QString::fromLatin1(key), .songId = {}, .album = {}, .failure = {}};
        };
        const int saved = int(service::TrackResult::Saved);
        const int failed = int(service::TrackResult::Failed);
        QTest::newRow("searched, the third has the format")
            << QList<TrackSource>{search("qq"), search("kw"), search("xm"), search("wy")} << QStringList{"APE"} << saved
            << QStringLiteral("xm xm007") << QStringList()
            << QStringList{QStringLiteral("备选之歌 (Live)__轮换乐队.APE")};
        QTest::newRow("songs known, the first lacks the format")
            << QList<TrackSource>{{.key = "qq", .songId = "qq008", .album = {}, .failure = {}},
                                  {.key = "wy", .songId = "wy007", .album = {}, .failure = {}}}
            << QStringList{"APE", "MV"} << saved << QStringLiteral("wy wy007") << QStringList()
            << QStringList{QStringLiteral("备选之歌 Remix__轮换乐队.MP4")};
        QTest::newRow("a failed search passed over")
            << QList<TrackSource>{{.key = "qq", .songId = {}, .album = {}, .failure = {Failure::Kind::NotJson}},
                                  search("wy")}
            << QStringList{"128MP3"} << saved << QStringLiteral("wy wy007") << QStringList()
            << QStringList{QStringLiteral("备选之歌 Remix__轮换乐队.MP3")};
        QTest::newRow("none has the format")
            << QList<TrackSource>{search("qq"), search("kg"), search("wy")} << QStringList{"24AAC"} << failed
            << QStringLiteral("wy wy007") << QStringList{"qq format-missing", "kg no-song", "wy format-missing"}
            << QStringList();
    }

    void severalSources()
    {
        QFETCH(QList<service::TrackSource>, sources);
        QFETCH(QStringList, formats);
        QFETCH(int, result);
        QFETCH(QString, served);
        QFETCH(QStringList, tried);
        QFETCH(QStringList, files);
        service::TrackPolicy severalFormats = policy();
        severalFormats.formatLabels = formats;
        service::QueueSettings several = settings(1, std::move(severalFormats));
        service::TrackQueue queue(several);
        Heard heard;
        listen(queue, heard);
        QVERIFY(runAll(queue,
                       {{.key = sources.first().key,
                         .songId = {},
                         .query = QStringLiteral("备选"),
                         .album = {},
                         .label = QStringLiteral("备选"),
                         .failure = {},
                         .sources = sources}},
                       heard));
        const service::TrackEnd& end = heard.ended.at(0);
        QCOMPARE(int(end.outcome.result), result);
        QCOMPARE(end.key + QLatin1Char(' ') + end.songId, served);
        QStringList triedSeen;
        for (const service::TrackSource& source : end.tried)
            triedSeen << source.key + QLatin1Char(' ') + service::keyword(source.failure.kind);
        QCOMPARE(triedSeen, tried);
        QCOMPARE(this->files(), files);
    }

    // A library's search that does not answer: the track served before it ends at once
    // (that search aborted with it); a track waiting for it ends stopped at stop().
    void severalSourcesOneStalls()
    {
        const auto search = [](const char* key) {
            return service::TrackSource{.key = QString::fromLatin1(key), .songId = {}, .album = {}, .failure = {}};
        };
        const auto wanted = [](const QList<service::TrackSource>& sources) {
            return service::TrackWanted{.key = sources.first().key,
                                        .songId = {},
                                        .query = QStringLiteral("fault-in-kw:search-stall:备选"),
                                        .album = {},
                                        .label = QStringLiteral("备选"),
                                        .failure = {},
                                        .sources = sources};
        };
        QElapsedTimer clock;
        clock.start();
        {
            service::TrackQueue queue(settings(1));
            Heard heard;
            listen(queue, heard);
            QVERIFY(runAll(queue, {wanted({search("qq"), search("kw")})}, heard));
            QCOMPARE(int(heard.ended.at(0).outcome.result), int(service::TrackResult::Saved));
            QCOMPARE(heard.ended.at(0).key, QStringLiteral("qq"));
        }
        {
            service::TrackQueue queue(settings(1));
            Heard heard;
            listen(queue, heard);
            queue.add(wanted({search("kw"), search("qq")}));
            queue.endInput();
            QTRY_COMPARE_WITH_TIMEOUT(int(heard.started.size()), 1, kWaitMs);
            QTest::qWait(200);  // qq has answered; kw, tried first, is awaited
            QCOMPARE(int(heard.ended.size()), 0);
            queue.stop();
            QVERIFY(QTest::qWaitFor([&heard] { return heard.done > 0; }, kWaitMs));
            QCOMPARE(int(heard.ended.at(0).outcome.result), int(service::TrackResult::Aborted));
        }
        // Neither waited for the stalled search (20 s).
        QVERIFY2(clock.elapsed() < 10'000, qPrintable(QString::number(clock.elapsed())));
    }
};

QTEST_GUILESS_MAIN(TrackQueueTest)
#include "test_track_queue.moc"
