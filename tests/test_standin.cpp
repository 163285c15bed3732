// SPDX-License-Identifier: MIT
#include "finished_spy.h"
#include "rules/rules.h"
#include "core/track_job.h"
#include "standin/audio_files.h"
#include "standin/media_bytes.h"
#include "standin_process.h"
#include "window_driver.h"
#include "track_policy.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// The handlers on real widgets against the stand-in service, end to end.
class StandinTest : public QObject {
    Q_OBJECT

    const QString token_ = QStringLiteral("fedcba9876543210").repeated(16);
    QTemporaryDir dir_;
    StandinProcess standin_;
    flows::ProgramState program_;  // the state start-up would own: the window's handlers are handed it
    flows::Widgets w_;

    QStringList rows() const { return listedRows(w_); }
    void search(const QString& library, const QString& query) { pressSearch(program_, library, query); }

    QList<QJsonObject> logged() const
    {
        QList<QJsonObject> lines;
        QFile log(dir_.filePath(QStringLiteral("requests.jsonl")));
        if (log.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : log.readAll().split('\n')) {
                if (!line.isEmpty())
                    lines.append(QJsonDocument::fromJson(line).object());
            }
        }
        return lines;
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        standin_ =
            startStandin(QStringLiteral(SONGDL_BIN_DIR), token_, dir_.filePath(QStringLiteral("requests.jsonl")));
        QVERIFY2(!standin_.serviceHost.isEmpty(), "standin-service did not start");
        QVERIFY(QDir::setCurrent(dir_.path()));
        w_ = openWindow(program_, service::makeService({.service_host = standin_.serviceHost, .cookie_token = token_}));
    }

    void cleanupTestCase()
    {
        QDir::setCurrent(QDir::tempPath());
        delete w_.window;
        QVERIFY(stopStandin(standin_));
    }

    // --latency-ms holds every service answer back by that long.
    void latencyDelaysServiceAnswers()
    {
        StandinProcess slow = startStandin(QStringLiteral(SONGDL_BIN_DIR), token_, {},
                                           {QStringLiteral("--latency-ms"), QStringLiteral("400")});
        QVERIFY(!slow.serviceHost.isEmpty());
        const service::Service svc = service::makeService({.service_host = slow.serviceHost, .cookie_token = token_});
        QElapsedTimer clock;
        clock.start();
        service::SearchJob search(svc, QStringLiteral("qq"), QStringLiteral("晴天"));
        const QList<QVariant> finished = runToFinished(search, &service::SearchJob::finished);
        QVERIFY(!finished.isEmpty());
        const auto answer = finished.first().value<std::optional<QJsonDocument>>();
        QVERIFY(clock.elapsed() >= 400);
        QVERIFY(answer.has_value());
        QCOMPARE(answer->object().value(QLatin1String("song_list")).toArray().size(), 1);
        QVERIFY(stopStandin(slow));
    }

    // More searches at once than Qt opens connections to one host (six): the total limit of
    // those waiting for a connection counts, like the no-data limit, only once they are sent.
    void searchesWaitingForAConnectionAreNotCut()
    {
        StandinProcess slow = startStandin(QStringLiteral(SONGDL_BIN_DIR), token_, {},
                                           {QStringLiteral("--latency-ms"), QStringLiteral("1000")});
        QVERIFY(!slow.serviceHost.isEmpty());
        service::Service svc = service::makeService({.service_host = slow.serviceHost, .cookie_token = token_});
        // Each answer takes 1000 ms; four rounds of six take 4000 ms in all. The limit leaves
        // each sent search 1500 ms of slack (sanitizer builds on a busy machine are slow), yet
        // the last two rounds would pass it if the time queued counted.
        svc.totalLimitMs = 2500;
        constexpr int kSearches = 24;
        std::vector<std::unique_ptr<service::SearchJob>> jobs;
        int listed = 0;
        int ended = 0;
        for (int i = 0; i < kSearches; ++i) {
            jobs.push_back(std::make_unique<service::SearchJob>(svc, QStringLiteral("qq"), QStringLiteral("晴天")));
            jobs.back()->setAutoDelete(false);  // held here
            connect(jobs.back().get(), &service::SearchJob::finished, this,
                    [&](const std::optional<QJsonDocument>& answer) {
                        ++ended;
                        if (answer && answer->object().value(QLatin1String("song_list")).toArray().size() == 1)
                            ++listed;
                    });
        }
        QElapsedTimer clock;
        clock.start();
        for (const auto& job : jobs)
            job->start();
        QTRY_COMPARE_WITH_TIMEOUT(ended, kSearches, 30'000);
        QCOMPARE(listed, kSearches);
        QVERIFY2(clock.elapsed() >= 2500, QByteArray::number(clock.elapsed()).constData());  // they did wait
        jobs.clear();
        QVERIFY(stopStandin(slow));
    }

    // More tracks at once than Qt opens connections to one host (six): the ones waiting for
    // a connection are not cut by the no-data limit, which counts only once they are sent.
    void tracksWaitingForAConnectionAreNotCut()
    {
        service::Service svc = service::makeService({.service_host = standin_.serviceHost, .cookie_token = token_});
        svc.noDataLimitMs = 1500;  // each trickled body takes about 3 s, in pieces 400 ms apart
        const QString mid = QStringLiteral("fault.media-trickle");
        QTemporaryDir folders;
        std::vector<std::unique_ptr<service::TrackJob>> jobs;
        QList<service::TrackOutcome> outcomes;
        for (int i = 0; i < 8; ++i) {
            const QString folder = folders.filePath(QString::number(i));
            QVERIFY(QDir().mkpath(folder));
            jobs.push_back(std::make_unique<service::TrackJob>(
                svc,
                service::TrackOrder{
                    .policy = plainPolicy(folder), .key = QStringLiteral("qq"), .songId = mid, .album = {}}));
            jobs.back()->setAutoDelete(false);  // held here
            connect(jobs.back().get(), &service::TrackJob::finished, this,
                    [&outcomes](const service::TrackOutcome& outcome) { outcomes.append(outcome); });
        }
        for (const auto& job : jobs)
            job->start();
        QTRY_COMPARE_WITH_TIMEOUT(outcomes.size(), 8, 30'000);
        const QByteArray media = QByteArray::fromStdString(mediaBytes(mid.toStdString(), "128MP3"));
        for (const service::TrackOutcome& outcome : outcomes) {
            QVERIFY2(outcome.result == service::TrackResult::Saved, qPrintable(service::describe(outcome.failure)));
            QFile track(outcome.path);
            QVERIFY(track.open(QIODevice::ReadOnly));
            QCOMPARE(track.readAll(), media);
        }
    }

    void searchAndSaveATrack()
    {
        search(QStringLiteral("QQ"), QStringLiteral("晴天"));
        QCOMPARE(rows(), QStringList{QStringLiteral("0:周杰伦  晴天  专辑：  魔天伦 世界巡回演唱会")});
        QCOMPARE(program_.id_list, QStringList{QStringLiteral("qq001")});

        w_.geshilalan->setCurrentText(QStringLiteral("320MP3"));
        doubleClickRow(program_, 0);
        QCOMPARE(rows(), QStringList({rules::kWaitingRow, rules::kFirstSavedRow, rules::kSecondSavedRow}));
        QFile track(QStringLiteral("晴天supLivesup__周杰伦.MP3"));
        QVERIFY(track.open(QIODevice::ReadOnly));
        QCOMPARE(track.readAll(), QByteArray::fromStdString(standin::songAudio("qq001", "320MP3")));

        // The token went to the service only; the media host saw none of its headers.
        for (const QJsonObject& request : logged()) {
            const QString headers =
                QString::fromUtf8(QJsonDocument(request.value(QLatin1String("headers")).toArray()).toJson());
            const bool toService = request.value(QLatin1String("port")).toString() == QLatin1String("service");
            QCOMPARE(headers.contains(token_), toService);
            if (!toService)
                QVERIFY(!headers.contains(QStringLiteral("XMLHttpRequest")));
        }
    }

    void manyMatchesGiveFifteenRows()
    {
        search(QStringLiteral("QQ"), QStringLiteral("爱"));
        const QStringList shown = rows();
        QCOMPARE(shown.size(), 15);
        QVERIFY(shown.first().startsWith(QStringLiteral("0:卢冠廷  一生所爱（电影《大话  专辑：  ")));
        QVERIFY(shown.last().startsWith(QStringLiteral("14:")));
        QCOMPARE(program_.id_list.size(), 15);
    }

    void aWrongTokenListsNothing()
    {
        const service::Service good = program_.service;
        program_.service = service::makeService(
            {.service_host = standin_.serviceHost, .cookie_token = QString(256, QLatin1Char('0'))});
        search(QStringLiteral("QQ"), QStringLiteral("晴天"));
        program_.service = good;
        QCOMPARE(rows(), QStringList());
        QVERIFY(program_.id_list.isEmpty());
    }
};

QTEST_MAIN(StandinTest)
#include "test_standin.moc"
