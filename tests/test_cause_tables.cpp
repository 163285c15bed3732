// SPDX-License-Identifier: MIT
// The README's cause table and the man page's CAUSES section each name every cause a step can
// fail with, by the keyword songdl prints as the JSON "cause": a kind added to the core and
// left out of either is caught here.
#include "base/failure.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

QString readSource(const QString& path)
{
    QFile file(QStringLiteral(SONGDL_SOURCE_DIR "/") + path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// The keywords in the first column of the README's table under "| keyword |".
QSet<QString> readmeKeywords(const QString& readme)
{
    QSet<QString> keywords;
    const qsizetype start = readme.indexOf(QStringLiteral("| keyword |"));
    if (start < 0)
        return keywords;
    const qsizetype end = readme.indexOf(QStringLiteral("\n\n"), start);
    const QStringList lines = readme.mid(start, end - start).split(u'\n');
    static const QRegularExpression quoted(QStringLiteral("`([^`]+)`"));
    for (const QString& line : lines) {
        const QString first = line.section(u'|', 1, 1);
        for (const auto& match : quoted.globalMatch(first))
            keywords.insert(match.captured(1));
    }
    return keywords;
}

// The terms of the man page's CAUSES section: the ".B" line after each ".TP".
QSet<QString> manKeywords(const QString& man)
{
    QSet<QString> keywords;
    const qsizetype start = man.indexOf(QStringLiteral("\n.SH CAUSES\n"));
    if (start < 0)
        return keywords;
    const qsizetype end = man.indexOf(QStringLiteral("\n.SH "), start + 1);
    const QStringList lines = man.mid(start, end - start).split(u'\n');
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i] == QStringLiteral(".TP") && lines[i + 1].startsWith(QStringLiteral(".B ")))
            keywords.insert(lines[i + 1].mid(3).replace(QStringLiteral("\\-"), QStringLiteral("-")));
    }
    return keywords;
}

}  // namespace

class CauseTablesTest : public QObject {
    Q_OBJECT

private slots:
    void everyKindHasAKeyword()
    {
        // The list ends at the last kind: the first and last of the enum are in it.
        const QList<service::Failure::Kind> kinds = service::failureKinds();
        QVERIFY(!kinds.contains(service::Failure::Kind::None));
        QCOMPARE(kinds.first(), service::Failure::Kind::Aborted);
        QVERIFY(kinds.contains(service::Failure::Kind::FolderRefused));
        QVERIFY(kinds.contains(service::Failure::Kind::WaitTooLong));
        QSet<QString> seen;
        for (const auto kind : kinds) {
            const QString word = service::keyword(kind);
            QVERIFY(!word.isEmpty());
            QVERIFY2(!seen.contains(word), qPrintable(word));
            seen.insert(word);
        }
    }

    void tables_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("README") << QStringLiteral("README.md");
        QTest::newRow("man page") << QStringLiteral("packaging/man/songdl.1");
    }

    void tables()
    {
        QFETCH(QString, path);
        const QString text = readSource(path);
        QVERIFY2(!text.isEmpty(), qPrintable(path));
        const QSet<QString> listed = path.endsWith(QStringLiteral(".md")) ? readmeKeywords(text) : manKeywords(text);
        QStringList missing;
        for (const auto kind : service::failureKinds()) {
            if (!listed.contains(service::keyword(kind)))
                missing.append(service::keyword(kind));
        }
        QVERIFY2(missing.isEmpty(), qPrintable(path + QStringLiteral(" lacks ") + missing.join(u' ')));
    }
};

QTEST_GUILESS_MAIN(CauseTablesTest)
#include "test_cause_tables.moc"
