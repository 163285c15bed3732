// SPDX-License-Identifier: MIT
// The table of libraries and formats (rules/media_table.h) is what the text rules, songdl's
// options and the tags use, and the fixed ranges are the ones the options take.

#include "options.h"
#include "run_limits.h"
#include "rules/media_table.h"
#include "rules/rules.h"

#include <QTest>

class MediaTableTest : public QObject {
    Q_OBJECT

private slots:
    // Every library's label and key go both ways, in the rules and the options alike, in the
    // library box's order.
    void libraries()
    {
        QStringList labels;
        QStringList keys;
        for (const rules::Library& library : rules::kLibraries) {
            const QString label = rules::tableText(library.label);
            const QString key = rules::tableText(library.key);
            labels << label;
            keys << key;
            QCOMPARE(rules::dict_sousuo(label), std::optional<QString>(key));
            QCOMPARE(rules::libraryLabel(key), label);
            QCOMPARE(cli::libraryKey(label), std::optional<QString>(key));
            QCOMPARE(cli::libraryKey(key.toUpper()), std::optional<QString>(key));
        }
        QCOMPARE(labels, (QStringList{"QQ", "酷我", "虾米", "酷狗", "百度", "网易"}));
        QCOMPARE(keys, (QStringList{"qq", "kw", "xm", "kg", "bd", "wy"}));
        QCOMPARE(rules::libraryLabels(), labels);
        QCOMPARE(cli::parseLibraries(QStringLiteral("all")).keys, keys);
        QCOMPARE(rules::libraryLabel(QStringLiteral("zz")), QStringLiteral("zz"));
        QCOMPARE(cli::unknownLibrary(QStringLiteral("x")),
                 QStringLiteral("Unknown library \"x\": use QQ 酷我 虾米 酷狗 百度 网易 or qq kw xm kg bd wy."));
        QCOMPARE(cli::unknownLibrary(QStringLiteral("x"), 3),
                 QStringLiteral("line 3: unknown library \"x\": use QQ 酷我 虾米 酷狗 百度 网易 or qq kw xm kg bd wy"));
    }

    // Every format has an extension and a container with its tags and playing time, and the
    // options take each label in any letter case.
    void formats()
    {
        QStringList labels;
        for (const rules::Format& format : rules::kFormats) {
            const QString label = rules::tableText(format.label);
            labels << label;
            QVERIFY(!format.extension.empty());
            QCOMPARE(rules::geshi_dict(label), std::optional<QString>(rules::tableText(format.extension)));
            QCOMPARE(rules::formatByLabel(label), &format);
            QCOMPARE(rules::containerRow(format.container).container, format.container);
            QCOMPARE(cli::parseFormats(label.toLower()), std::optional<QStringList>(QStringList{label}));
        }
        QCOMPARE(labels, (QStringList{"24AAC", "128MP3", "320MP3", "APE", "MV"}));
        QCOMPARE(rules::formatLabels(), labels);
        QCOMPARE(rules::formatByLabel(u"FLAC"), nullptr);
        QCOMPARE(cli::unknownFormat(QStringLiteral("x")),
                 QStringLiteral("Unknown format \"x\": use 24AAC 128MP3 320MP3 APE or MV, or several best first like "
                                "APE/320MP3/128MP3."));
    }

    // One row a container, each with its own way of tags and of playing time.
    void containers()
    {
        for (const rules::Container container : {rules::Container::Mpeg, rules::Container::Ape, rules::Container::Mp4})
            QCOMPARE(std::count_if(rules::kContainers.begin(), rules::kContainers.end(),
                                   [container](const rules::ContainerRow& row) { return row.container == container; }),
                     1);
        QCOMPARE(rules::containerRow(rules::Container::Mpeg).tags, rules::TagKind::Id3v23Ahead);
        QCOMPARE(rules::containerRow(rules::Container::Ape).playingTime, rules::PlayingTime::ApeHeader);
        QCOMPARE(rules::formatByLabel(u"MV")->container, rules::Container::Mp4);
    }

    // The ranges the options take are the constants, at both ends.
    void ranges()
    {
        using cli::kMaxJobs, cli::kMinJobs, cli::kMaxRetries, cli::kMinRetries;
        QCOMPARE(kMinJobs, 1);
        QCOMPARE(kMaxJobs, 16);
        QCOMPARE(kMinRetries, 0);
        QCOMPARE(kMaxRetries, 100);
        QCOMPARE(cli::parseJobs(QString::number(kMinJobs)), std::optional<int>(kMinJobs));
        QCOMPARE(cli::parseJobs(QString::number(kMaxJobs)), std::optional<int>(kMaxJobs));
        QCOMPARE(cli::parseJobs(QString::number(kMinJobs - 1)), std::nullopt);
        QCOMPARE(cli::parseJobs(QString::number(kMaxJobs + 1)), std::nullopt);
        QCOMPARE(cli::parseRetries(QString::number(kMinRetries)), std::optional<int>(kMinRetries));
        QCOMPARE(cli::parseRetries(QString::number(kMaxRetries)), std::optional<int>(kMaxRetries));
        QCOMPARE(cli::parseRetries(QString::number(kMinRetries - 1)), std::nullopt);
        QCOMPARE(cli::parseRetries(QString::number(kMaxRetries + 1)), std::nullopt);
        QCOMPARE(rules::kRowsPerLibrary, 15);
        const QString lastRow = QString::number(rules::kRowsPerLibrary - 1);
        QCOMPARE(cli::parseRows(lastRow), std::optional<QList<int>>(QList<int>{rules::kRowsPerLibrary - 1}));
        QCOMPARE(cli::parseRows(QString::number(rules::kRowsPerLibrary)), std::nullopt);
        QCOMPARE(cli::parseRows(QString::number(rules::kRowsPerLibrary * 6 - 1), 6),
                 std::optional<QList<int>>(QList<int>{rules::kRowsPerLibrary * 6 - 1}));
    }
};

QTEST_GUILESS_MAIN(MediaTableTest)
#include "test_media_table.moc"
