// SPDX-License-Identifier: MIT
// The names a run saved, kept as digests with their tracks' labels packed apart: every name
// is found with its own label across the merges of the latest into the sorted ones.

#include "core/saved_names.h"

#include <QTest>

class SavedNamesTest : public QObject {
    Q_OBJECT

private slots:
    void namesFoundWithTheirLabels()
    {
        service::SavedNames saved;
        const int count = 5000;  // several merges, and some latest not merged yet
        for (int i = 0; i < count; ++i)
            saved.add(QByteArray("晴天__周杰伦 ") + QByteArray::number(i) + ".MP3", QStringLiteral("第 %1 行").arg(i));
        QCOMPARE(saved.size(), std::size_t(count));
        for (int i : {0, 1, 1023, 1024, 2047, 4095, 4096, 4999}) {
            const QByteArray name = QByteArray("晴天__周杰伦 ") + QByteArray::number(i) + ".MP3";
            QVERIFY(saved.has(name));
            QCOMPARE(saved.find(name), std::optional<QString>(QStringLiteral("第 %1 行").arg(i)));
        }
        QVERIFY(!saved.has("晴天__周杰伦 5000.MP3"));
        QCOMPARE(saved.find("晴天__周杰伦.MP3"), std::nullopt);
    }

    // A name saved again keeps the label of the track that saved it first; a label too long
    // for any line is kept cut at a character.
    void firstLabelKeptAndLongOnesCut()
    {
        service::SavedNames saved;
        saved.add("a.MP3", QStringLiteral("first"));
        saved.add("a.MP3", QStringLiteral("second"));
        QCOMPARE(saved.size(), std::size_t(1));
        QCOMPARE(saved.find("a.MP3"), std::optional<QString>(QStringLiteral("first")));
        const QString longLabel = QString(5000, QChar(0x6674));  // 晴, three bytes in UTF-8
        saved.add("b.MP3", longLabel);
        const QString kept = saved.find("b.MP3").value();
        QCOMPARE(kept, longLabel.left(kept.size()));
        QVERIFY(kept.toUtf8().size() <= 4096 && kept.toUtf8().size() > 4090);
        QCOMPARE(saved.find("a.MP3"), std::optional<QString>(QStringLiteral("first")));
    }
};

QTEST_GUILESS_MAIN(SavedNamesTest)
#include "test_saved_names.moc"
