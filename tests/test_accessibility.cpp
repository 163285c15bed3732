// SPDX-License-Identifier: MIT
#include "window_driver.h"
#include "rules/rules.h"
#include "standin_process.h"

#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

QAccessibleInterface* accessibleOf(QObject* object)
{
    return QAccessible::queryAccessibleInterface(object);
}

// The rows as a screen reader gets them: the list's children and their names.
// Offscreen no assistive technology listens, so Qt does not keep a list's accessible
// rows in step with its changes; each read starts afresh, as a newly started reader.
QStringList rowsReadAloud(QListWidget* list)
{
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(accessibleOf(list)));
    QStringList rows;
    QAccessibleInterface* view = accessibleOf(list);
    for (int i = 0; i < view->childCount(); ++i) {
        QAccessibleInterface* row = view->child(i);
        if (row->role() == QAccessible::ListItem)
            rows.append(row->text(QAccessible::Name));
    }
    return rows;
}

// The captions that label a widget, by their spoken names.
QStringList labelNames(QWidget* widget)
{
    QStringList names;
    for (const auto& [other, relation] : accessibleOf(widget)->relations(QAccessible::Label))
        names.append(other->text(QAccessible::Name));
    return names;
}

}  // namespace

// The window as assistive technology sees it, searching the stand-in service for real.
class AccessibilityTest : public QObject {
    Q_OBJECT

    StandinProcess standin_;
    QTemporaryDir workDir_;
    flows::ProgramState program_;  // the state start-up would own: the window's handlers are handed it
    flows::Widgets w_;

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(workDir_.isValid());
        QVERIFY(QDir::setCurrent(workDir_.path()));
        standin_ = startStandin(QStringLiteral(SONGDL_BIN_DIR));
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

    void everyWidgetIsNamed()
    {
        const QList<std::pair<QWidget*, QString>> expected{
            {w_.taitouLabel, "请输入要下载的歌曲"},
            {w_.sousuoLabel, "选择音乐库"},
            {w_.geshiLabel, "选择格式"},
            {w_.xialalan, "选择音乐库"},
            {w_.geshilalan, "选择格式"},
            {w_.namee_Entry, "请输入要下载的歌曲"},
            {w_.button, "搜索"},
            {w_.GunDongTiao, "搜索结果滚动条"},
            {w_.confirmLabel, "搜索结果"},
        };
        for (const auto& [widget, name] : expected) {
            QCOMPARE(widget->accessibleName(), name);
            QVERIFY(accessibleOf(widget));
        }
        // Qt on Linux reads a box's name from the caption that labels it and speaks its
        // choice as the name itself; the others speak their own name.
        const QList<QWidget*> speakOwnName{w_.taitouLabel, w_.sousuoLabel, w_.geshiLabel,  w_.namee_Entry,
                                           w_.button,      w_.GunDongTiao, w_.confirmLabel};
        for (QWidget* widget : speakOwnName)
            QCOMPARE(accessibleOf(widget)->text(QAccessible::Name), widget->accessibleName());
        QCOMPARE(labelNames(w_.xialalan), QStringList{"选择音乐库"});
        QCOMPARE(labelNames(w_.geshilalan), QStringList{"选择格式"});
        QCOMPARE(labelNames(w_.namee_Entry), QStringList{"请输入要下载的歌曲"});
        QCOMPARE(accessibleOf(w_.xialalan->lineEdit())->text(QAccessible::Name), QStringLiteral("选择音乐库"));
        QCOMPARE(accessibleOf(w_.geshilalan->lineEdit())->text(QAccessible::Name), QStringLiteral("选择格式"));
        QCOMPARE(accessibleOf(w_.xialalan)->text(QAccessible::Value), QStringLiteral("QQ"));
        QCOMPARE(accessibleOf(w_.geshilalan)->text(QAccessible::Value), QStringLiteral("128MP3"));

        QCOMPARE(accessibleOf(w_.confirmLabel)->role(), QAccessible::List);
        QCOMPARE(accessibleOf(w_.button)->role(), QAccessible::Button);
        QCOMPARE(accessibleOf(w_.namee_Entry)->role(), QAccessible::EditableText);
        QCOMPARE(accessibleOf(w_.xialalan)->role(), QAccessible::ComboBox);
        QCOMPARE(accessibleOf(w_.GunDongTiao)->role(), QAccessible::ScrollBar);
        QCOMPARE(accessibleOf(w_.window)->text(QAccessible::Name),
                 QStringLiteral("MP3歌曲下载===下载速度取决于您的网速"));
    }

    void searchRowsAreReadable()
    {
        QCOMPARE(rowsReadAloud(w_.confirmLabel), QStringList());
        w_.xialalan->setCurrentText(QStringLiteral("QQ"));
        w_.namee_Entry->setText(QStringLiteral("晴天"));
        QTest::mouseClick(w_.button, Qt::LeftButton);
        waitForHandlers(program_);
        QCOMPARE(rowsReadAloud(w_.confirmLabel), QStringList{"0:周杰伦  晴天  专辑：  魔天伦 世界巡回演唱会"});

        w_.namee_Entry->setText(QStringLiteral("爱"));
        QTest::mouseClick(w_.button, Qt::LeftButton);
        waitForHandlers(program_);
        const QStringList rows = rowsReadAloud(w_.confirmLabel);
        QCOMPARE(rows.size(), 15);
        QCOMPARE(rows.first(), QStringLiteral("0:卢冠廷  一生所爱（电影《大话  专辑：  大话西游 电影原声"));
        QCOMPARE(rows.last(), QStringLiteral("14:Practice Choir  爱的练习曲 No.1  专辑：  练习曲集"));
    }

    void downloadRowsAreReadable()
    {
        w_.namee_Entry->setText(QStringLiteral("晴天"));
        QTest::mouseClick(w_.button, Qt::LeftButton);
        waitForHandlers(program_);
        QListWidgetItem* item = w_.confirmLabel->item(0);
        QTest::mouseDClick(w_.confirmLabel->viewport(), Qt::LeftButton, {},
                           w_.confirmLabel->visualItemRect(item).center());
        waitForHandlers(program_);
        QCOMPARE(rowsReadAloud(w_.confirmLabel),
                 QStringList({rules::kWaitingRow, rules::kFirstSavedRow, rules::kSecondSavedRow}));
        QVERIFY(QFile::exists(QStringLiteral("晴天supLivesup__周杰伦.MP3")));

        QTest::mouseDClick(w_.confirmLabel->viewport(), Qt::LeftButton, {},
                           w_.confirmLabel->visualItemRect(w_.confirmLabel->item(1)).center());
        waitForHandlers(program_);
        QCOMPARE(rowsReadAloud(w_.confirmLabel), QStringList{rules::kPromptRow});
    }
};

QTEST_MAIN(AccessibilityTest)
#include "test_accessibility.moc"
