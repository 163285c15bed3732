#include "app/fonts.h"
#include "app/window.h"
#include "flows/rules.h"
#include "standin/media_bytes.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// The handlers on real widgets against the stand-in service, end to end.
class StandinTest : public QObject {
    Q_OBJECT

    const QString token_ = QStringLiteral("fedcba9876543210").repeated(16);
    QTemporaryDir dir_;
    QProcess standin_;
    QString serviceHost_;
    Widgets w_;

    QStringList rows() const
    {
        QStringList texts;
        for (int i = 0; i < w_.confirmLabel->count(); ++i)
            texts.append(w_.confirmLabel->item(i)->text());
        return texts;
    }

    void search(const QString& library, const QString& query)
    {
        w_.xialalan->setCurrentText(library);
        w_.namee_Entry->setText(query);
        QTest::mouseClick(w_.button, Qt::LeftButton);
    }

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
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("STANDIN_COOKIE_TOKEN"), token_);
        standin_.setProcessEnvironment(env);
        standin_.start(QStringLiteral(SONGDL_BIN_DIR "/standin-service"),
                       {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--log"), dir_.filePath(QStringLiteral("requests.jsonl"))});
        QVERIFY(standin_.waitForReadyRead(10'000));
        const QStringList words = QString::fromUtf8(standin_.readLine()).split(QLatin1Char(' '));
        QCOMPARE(words.size(), 4);
        serviceHost_ = words.at(1);

        QVERIFY(QDir::setCurrent(dir_.path()));
        resetState(service::makeService({serviceHost_, token_}));
        registerFontSubstitutes();
        w_ = buildWindow();
        state().widgets = w_;
        w_.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(w_.window));
    }

    void cleanupTestCase()
    {
        delete w_.window;
        standin_.terminate();
        standin_.waitForFinished(5000);
    }

    void searchAndSaveATrack()
    {
        search(QStringLiteral("QQ"), QStringLiteral("晴天"));
        QCOMPARE(rows(), QStringList{QStringLiteral("0:周杰伦  晴天  专辑：  魔天伦 世界巡回演唱会")});
        QCOMPARE(state().id_list, QStringList{QStringLiteral("qq001")});

        w_.geshilalan->setCurrentText(QStringLiteral("320MP3"));
        const QListWidgetItem* row = w_.confirmLabel->item(0);
        QTest::mouseDClick(w_.confirmLabel->viewport(), Qt::LeftButton, {}, w_.confirmLabel->visualItemRect(row).center());
        QCOMPARE(rows(), QStringList({rules::kWaitingRow, rules::kFirstSavedRow, rules::kSecondSavedRow}));
        QFile track(QStringLiteral("晴天supLivesup__周杰伦.MP3"));
        QVERIFY(track.open(QIODevice::ReadOnly));
        QCOMPARE(track.readAll(), QByteArray::fromStdString(mediaBytes("qq001", "320MP3")));

        // The token went to the service only; the media host saw none of its headers.
        for (const QJsonObject& request : logged()) {
            const QString headers = QString::fromUtf8(QJsonDocument(request.value(QLatin1String("headers")).toArray()).toJson());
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
        QCOMPARE(state().id_list.size(), 15);
    }

    void aWrongTokenListsNothing()
    {
        const service::Service good = state().service;
        state().service = service::makeService({serviceHost_, QString(256, QLatin1Char('0'))});
        search(QStringLiteral("QQ"), QStringLiteral("晴天"));
        state().service = good;
        QCOMPARE(rows(), QStringList());
        QVERIFY(state().id_list.isEmpty());
    }
};

QTEST_MAIN(StandinTest)
#include "test_standin.moc"
