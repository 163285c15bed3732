// SPDX-License-Identifier: MIT
// One handler at a time, against the stand-in service: a press that arrives while a handler
// runs waits until it returns, and the busy cursor shows while the service is awaited.
#include "rules/rules.h"
#include "core/track_job.h"
#include "core/track_queue.h"
#include "standin/audio_files.h"
#include "standin_process.h"
#include "window_driver.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCursor>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>

namespace {

// While the search for "fault:search-trickle" waits (its answer takes 3.2 s to arrive).
constexpr int kDuringTheWaitMs = 600;

const QString kQingtianRow = QStringLiteral("0:周杰伦  晴天  专辑：  魔天伦 世界巡回演唱会");

// The stand-in's qq songs matching "爱", in its order: the first fifteen, as ids and as rows.
QStringList loveIds()
{
    QStringList ids{QStringLiteral("qq002"), QStringLiteral("qq006")};
    for (int i = 1; i <= 13; ++i)
        ids.append(QStringLiteral("qqA%1").arg(i, 2, 10, QLatin1Char('0')));
    return ids;
}

QStringList loveRows()
{
    QStringList rows{QStringLiteral("0:卢冠廷  一生所爱（电影《大话  专辑：  大话西游 电影原声"),
                     QStringLiteral("1:陈奕迅  因为爱情  专辑：  Stranger Under My Skin")};
    const QStringList singers{QStringLiteral("练习生乐团"), QStringLiteral("Practice Choir"), QStringLiteral("林小夏")};
    for (int i = 1; i <= 13; ++i)
        rows.append(
            QStringLiteral("%1:%2  爱的练习曲 No.%3  专辑：  练习曲集").arg(i + 1).arg(singers.at(i % 3)).arg(i / 10));
    return rows;
}

// A click on the search button that waits in the event queue, as one made while the window
// is busy does, until something handles the waiting events.
void queueSearchClick(QPushButton* button)
{
    const QPointF centre = QRectF(button->rect()).center();
    const QPointF global = button->mapToGlobal(centre);
    QCoreApplication::postEvent(
        button,
        new QMouseEvent(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(
        button,
        new QMouseEvent(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
}

Qt::CursorShape overrideShape()
{
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor ? cursor->shape() : Qt::ArrowCursor;
}

}  // namespace

class HandlersTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    StandinProcess standin_;
    flows::ProgramState program_;  // the state start-up would own: the window's handlers are handed it
    flows::Widgets w_;
    qint64 logOffset_ = 0;

    QStringList rows() const { return listedRows(w_); }

    QList<QJsonObject> newRequests()
    {
        return newLogEntries(dir_.filePath(QStringLiteral("requests.jsonl")), logOffset_);
    }

    // Whether the stand-in was asked on port for a target containing part since the last look.
    bool asked(const QString& port, const QString& part)
    {
        const QList<QJsonObject> requests = newRequests();
        return std::any_of(requests.begin(), requests.end(), [&](const QJsonObject& request) {
            return request.value(QLatin1String("port")).toString() == port
                && request.value(QLatin1String("target")).toString().contains(part);
        });
    }

    // The song-details requests (their mid fields) the stand-in received since the last look.
    QStringList detailsAsked()
    {
        QStringList mids;
        for (const QJsonObject& request : newRequests()) {
            if (request.value(QLatin1String("target")).toString().contains(QLatin1String("get_song=")))
                mids.append(request.value(QLatin1String("body")).toString());
        }
        return mids;
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(dir_.isValid());
        QVERIFY(QDir::setCurrent(dir_.path()));
        standin_ = startStandin(QStringLiteral(SONGDL_BIN_DIR), {}, dir_.filePath(QStringLiteral("requests.jsonl")));
        QVERIFY2(!standin_.serviceHost.isEmpty(), "standin-service did not start");
        w_ = openWindow(program_,
                        service::makeService({.service_host = standin_.serviceHost, .cookie_token = QString()}));
    }

    void cleanupTestCase()
    {
        QDir::setCurrent(QDir::tempPath());
        delete w_.window;
        QVERIFY(stopStandin(standin_));
    }

    void init()
    {
        waitForHandlers(program_);
        detailsAsked();
    }

    // A close of the window while the download waits at each of its steps: the job stops at
    // once, the window closes with the waiting row, no file is left and an earlier track of
    // the same name stays whole.
    void closeDuringEachStep_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("port");    // where the step's request goes
        QTest::addColumn<QString>("target");  // a part of that request's target
        QTest::newRow("details") << QStringLiteral("details-stall") << QStringLiteral("service")
                                 << QStringLiteral("get_song=");
        QTest::newRow("address") << QStringLiteral("address-stall") << QStringLiteral("service")
                                 << QStringLiteral("url=fault.address-stall");
        QTest::newRow("media") << QStringLiteral("media-stall") << QStringLiteral("raw") << QStringLiteral("/");
    }

    void closeDuringEachStep()
    {
        QFETCH(QString, fault);
        QFETCH(QString, port);
        QFETCH(QString, target);
        const QString folder = dir_.filePath(QStringLiteral("close-") + QLatin1String(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QDir::setCurrent(folder));
        const QString track = QStringLiteral("故障__替身.MP3");
        const QByteArray earlier = "an earlier track of the same name";
        {
            QFile file(track);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(earlier);
        }
        pressSearch(program_, QStringLiteral("QQ"), QStringLiteral("fault:") + fault);
        QCOMPARE(rows(), QStringList{QStringLiteral("0:替身  故障  专辑：  故障集")});
        detailsAsked();  // only what the download asks counts from here

        const QListWidgetItem* row = w_.confirmLabel->item(0);
        QTest::mouseDClick(w_.confirmLabel->viewport(), Qt::LeftButton, {},
                           w_.confirmLabel->visualItemRect(row).center());
        auto* job = qobject_cast<service::TrackQueue*>(program_.job.data());
        QVERIFY(job);
        qint64 received = 0;
        connect(job, &service::TrackQueue::progress, this,
                [&received](int, qint64 bytes, qint64) { received = bytes; });
        QVERIFY(QTest::qWaitFor([&] { return asked(port, target); }));
        if (port == QLatin1String("raw"))
            QTRY_VERIFY(received > 0);  // half of the media is in the track file
        QTest::qWait(200);              // time passes on purpose: the stalled step holds the job
        QVERIFY(program_.job);

        QElapsedTimer clock;
        clock.start();
        w_.window->close();
        waitForHandlers(program_);
        QVERIFY2(clock.elapsed() < 1000, QByteArray::number(clock.elapsed()).constData());
        QVERIFY(!w_.window->isVisible());
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        QCOMPARE(rows(), QStringList{rules::kWaitingRow});
        QCOMPARE(filesHere(), QStringList{track});
        QCOMPARE(contentsOf(track), earlier);

        QVERIFY(QDir::setCurrent(dir_.path()));
        w_.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(w_.window));
    }

    // A screen reader's press, or a click made by the program, while a search waits on the
    // service: the second search runs after the first, and its rows and ids stand alone.
    void pressDuringAWaitingSearch_data()
    {
        QTest::addColumn<bool>("accessible");
        QTest::newRow("accessible-press-action") << true;
        QTest::newRow("button-click") << false;
    }

    void pressDuringAWaitingSearch()
    {
        QFETCH(bool, accessible);
        bool pressedWhileWaiting = false;
        QTimer::singleShot(kDuringTheWaitMs, w_.window, [&] {
            pressedWhileWaiting = program_.job != nullptr;
            w_.namee_Entry->setText(QStringLiteral("晴天"));
            if (accessible)
                QAccessible::queryAccessibleInterface(w_.button)->actionInterface()->doAction(
                    QAccessibleActionInterface::pressAction());
            else
                w_.button->click();
        });
        pressSearch(program_, QStringLiteral("QQ"), QStringLiteral("fault:search-trickle"));
        QVERIFY(pressedWhileWaiting);

        QTRY_COMPARE(rows(), QStringList{kQingtianRow});
        QCOMPARE(program_.id_list, QStringList{QStringLiteral("qq001")});
        doubleClickRow(program_, 0);
        QCOMPARE(rows(), QStringList({rules::kWaitingRow, rules::kFirstSavedRow, rules::kSecondSavedRow}));
        QCOMPARE(detailsAsked(), QStringList{QStringLiteral("mid=qq001")});
        QCOMPARE(contentsOf(QStringLiteral("晴天supLivesup__周杰伦.MP3")),
                 QByteArray::fromStdString(standin::songAudio("qq001", "128MP3")));
    }

    // A search click waiting when a double-click forces its refresh: the song of the row
    // double-clicked is saved, then the search lists its own rows and ids.
    void searchClickQueuedBeforeADoubleClick()
    {
        pressSearch(program_, QStringLiteral("QQ"), QStringLiteral("爱的练习曲"));
        QCOMPARE(rows().size(), 15);
        QCOMPARE(rows().at(3), QStringLiteral("3:Practice Choir  爱的练习曲 No.0  专辑：  练习曲集"));
        w_.namee_Entry->setText(QStringLiteral("爱"));
        queueSearchClick(w_.button);
        doubleClickRow(program_, 3);

        QCOMPARE(detailsAsked(), QStringList{QStringLiteral("mid=qqA04")});
        QCOMPARE(contentsOf(QStringLiteral("爱的练习曲 No.04__Practice Choir.MP3")),
                 QByteArray::fromStdString(standin::songAudio("qqA04", "128MP3")));
        QTRY_COMPARE(program_.id_list, loveIds());
        QCOMPARE(rows(), loveRows());
    }

    // The busy cursor shows while the service is awaited and goes however the handler ends.
    void busyCursorWhileWaiting_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("download");
        QTest::newRow("search") << QStringLiteral("search-trickle") << false;
        QTest::newRow("download") << QStringLiteral("address-trickle") << true;
        QTest::newRow("failed-download") << QStringLiteral("details-notjson") << true;
    }

    void busyCursorWhileWaiting()
    {
        QFETCH(QString, fault);
        QFETCH(bool, download);
        Qt::CursorShape whileWaiting = Qt::ArrowCursor;
        QStringList rowsWhileWaiting;
        const bool slow = fault.endsWith(QLatin1String("-trickle"));
        const auto look = [&] {
            whileWaiting = overrideShape();
            rowsWhileWaiting = rows();
        };
        if (!download && slow)
            QTimer::singleShot(kDuringTheWaitMs, w_.window, look);
        pressSearch(program_, QStringLiteral("QQ"), QStringLiteral("fault:") + fault);
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        if (download) {
            if (slow)
                QTimer::singleShot(kDuringTheWaitMs, w_.window, look);
            doubleClickRow(program_, 0);
            QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        }
        if (slow) {
            QCOMPARE(whileWaiting, Qt::BusyCursor);
            // The waiting row is up before a download waits; a search waits with the list emptied.
            QCOMPARE(rowsWhileWaiting, download ? QStringList{rules::kWaitingRow} : QStringList());
        }
    }
};

QTEST_MAIN(HandlersTest)
#include "test_handlers.moc"
