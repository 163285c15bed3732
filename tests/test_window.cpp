// SPDX-License-Identifier: MIT
#include "raw_server.h"
#include "window_driver.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGridLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTest>

namespace {

// A search answer with `count` songs named after the query text the server received.
std::string answerFor(int count, const std::string& tag)
{
    // The song name carries `<sup>x</sup>` on purpose: the search test expects rows such as "0:歌手
    // A第0首歌  专辑：  专辑", so the markup has to be gone by the time a row is listed.
    QJsonArray songs;
    for (int i = 0; i < count; ++i) {
        songs.append(QJsonObject{
            {QStringLiteral("singer"), QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("歌手")}}}},
            {QStringLiteral("songname"),
             QStringLiteral("%1第%2首歌<sup>x</sup>").arg(QString::fromStdString(tag)).arg(i)},
            {QStringLiteral("albumname"), QStringLiteral("专辑")},
            {QStringLiteral("songmid"), QStringLiteral("mid%1").arg(i)},
        });
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("song_list"), songs}})
        .toJson(QJsonDocument::Compact)
        .toStdString();
}

// Width of the digit 0 in the widget's own font, the unit in which the size checks count. Fonts
// differ between widgets, so a result for one widget must not be reused for another.
int zero(const QWidget* widget)
{
    return widget->fontMetrics().horizontalAdvance(QLatin1Char('0'));
}

}  // namespace

// One window, one local server and one program state serve every test here. Qt Test runs the slots
// in the order they are declared, so what a test leaves in the boxes, the entry, the list or
// program_ is the next one's starting point. Moving a slot can break others: initialState needs
// the untouched window, and the failed search is meant to find rows left by the searches before
// it.
class WindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<RawServer> server_;
    // It has to outlive the window, which cleanupTestCase deletes while this member still exists.
    flows::ProgramState program_;  // the state start-up would own: the window's handlers are handed it
    flows::Widgets w_;

private slots:
    void initTestCase()
    {
        // Test mode points the standard paths at separate test folders, so this comes before the
        // window is opened and keeps the user's own files out of the run.
        QStandardPaths::setTestModeEnabled(true);
        // "A" answers 20 songs, "B" 3 songs: the first letter of the query picks.
        server_ = std::make_unique<RawServer>([](const std::string& request) {
            // The body looks like "w=A%20...&p=1&n=20". rfind with position 0 is a plain prefix
            // test, and substr(2, 1) takes the letter just after "w=", which becomes the tag in
            // the song names.
            const std::string body = bodyOf(request);
            const int count = body.rfind("w=B", 0) == 0 ? 3 : 20;
            return RawServer::answer(200, answerFor(count, body.substr(2, 1)));
        });
        // The server must exist by now, because its origin becomes the service host and so brings
        // the searches back to this process.
        w_ = openWindow(program_,
                        service::makeService(
                            {.service_host = QString::fromStdString(server_->origin()), .cookie_token = QString()}));
    }

    // The other widgets are children of the window and go with it, so the pointers in w_ must not
    // be used after this.
    void cleanupTestCase() { delete w_.window; }

    void initialState()
    {
        QCOMPARE(w_.window->windowTitle(), QStringLiteral("MP3歌曲下载===下载速度取决于您的网速"));
        QCOMPARE(w_.window->size(), QSize(800, 600));
        QCOMPARE(w_.confirmLabel->count(), 0);
        QCOMPARE(w_.xialalan->currentText(), QStringLiteral("QQ"));
        QCOMPARE(w_.geshilalan->currentText(), QStringLiteral("128MP3"));
        QStringList libraries, formats;
        for (int i = 0; i < w_.xialalan->count(); ++i)
            libraries << w_.xialalan->itemText(i);
        for (int i = 0; i < w_.geshilalan->count(); ++i)
            formats << w_.geshilalan->itemText(i);
        QCOMPARE(libraries, QStringList({"QQ", "酷我", "虾米", "酷狗", "百度", "网易"}));
        QCOMPARE(formats, QStringList({"24AAC", "128MP3", "320MP3", "APE", "MV"}));
        QVERIFY(w_.xialalan->isEditable() && w_.geshilalan->isEditable());
        QCOMPARE(w_.taitouLabel->text(), QStringLiteral("请输入要下载的歌曲:  "));
        QCOMPARE(w_.sousuoLabel->text(), QStringLiteral("选择音乐库:  "));
        QCOMPARE(w_.geshiLabel->text(), QStringLiteral("选 择 格 式:  "));
        QCOMPARE(w_.button->text(), QStringLiteral("搜索"));
        QCOMPARE(w_.namee_Entry->text(), QString());
        QCOMPARE(w_.confirmLabel->selectionMode(), QAbstractItemView::SingleSelection);
        // Created in the listed order, so the button stacks above the entry.
        const QObjectList children = w_.window->children();
        // children() keeps siblings in stacking order, the later ones on top. Comparing neighbours
        // is enough to prove the whole sequence.
        const QList<QWidget*> order{w_.taitouLabel, w_.sousuoLabel, w_.geshiLabel,  w_.xialalan,    w_.geshilalan,
                                    w_.namee_Entry, w_.button,      w_.GunDongTiao, w_.confirmLabel};
        for (int i = 1; i < order.size(); ++i)
            QVERIFY(children.indexOf(order[i - 1]) < children.indexOf(order[i]));
    }

    // The name column is a key into the byName map of fontsAndColours. A new row needs an entry
    // there too, otherwise the lookup yields a null pointer that is dereferenced straight away.
    void fontsAndColours_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("points");
        QTest::newRow("taitouLabel") << "taitouLabel"
                                     << "Times" << 20;
        QTest::newRow("sousuoLabel") << "sousuoLabel"
                                     << "Times" << 15;
        QTest::newRow("geshiLabel") << "geshiLabel"
                                    << "Times" << 15;
        QTest::newRow("xialalan") << "xialalan"
                                  << "黑体" << 18;
        QTest::newRow("geshilalan") << "geshilalan"
                                    << "黑体" << 12;
        QTest::newRow("namee_Entry") << "namee_Entry"
                                     << "Times" << 20;
        QTest::newRow("confirmLabel") << "confirmLabel"
                                      << "Times" << 15;
    }

    void fontsAndColours()
    {
        QFETCH(QString, name);
        QFETCH(QString, family);
        QFETCH(int, points);
        const QMap<QString, QWidget*> byName{{"taitouLabel", w_.taitouLabel},  {"sousuoLabel", w_.sousuoLabel},
                                             {"geshiLabel", w_.geshiLabel},    {"xialalan", w_.xialalan},
                                             {"geshilalan", w_.geshilalan},    {"namee_Entry", w_.namee_Entry},
                                             {"confirmLabel", w_.confirmLabel}};
        // font() reports the family that was asked for, while QFontInfo below reports the face the
        // system really picked. Both are checked, since a missing font would otherwise be replaced
        // silently.
        const QFont font = byName[name]->font();
        QCOMPARE(font.family(), family);
        QCOMPARE(font.pointSize(), points);
        QCOMPARE(font.weight(), QFont::Bold);
        // The family resolves to a real face of its kind, and Chinese text has glyphs.
        const QString face = QFontInfo(font).family();
        const QStringList kind = family == QLatin1String("Times")
            ? QStringList{"Times New Roman", "Liberation Serif", "Nimbus Roman", "TeX Gyre Termes"}
            : QStringList{"SimHei", "WenQuanYi Zen Hei", "Noto Sans CJK SC", "Source Han Sans SC"};
        QVERIFY2(kind.contains(face), qPrintable(face));
        // For a 黑体 row the resolved face itself must contain the character. A Times row checks 黑体
        // instead, because a Latin face need not have Chinese glyphs.
        QFont resolved(face);
        QVERIFY(
            QFontMetrics(family == QLatin1String("黑体") ? resolved : QFont(QStringLiteral("黑体"))).inFontUcs4(U'搜'));
        QVERIFY(
            QFontDatabase::families(QFontDatabase::SimplifiedChinese).contains(QStringLiteral("WenQuanYi Zen Hei")));

        // These colours do not depend on the data row. Labels draw their text with WindowText,
        // whereas the list uses Text for its rows and Base for the background behind them.
        QCOMPARE(w_.taitouLabel->palette().color(QPalette::WindowText), QColor(Qt::red));
        QCOMPARE(w_.sousuoLabel->palette().color(QPalette::WindowText), QColor(0x00, 0x00, 0x8b));
        QCOMPARE(w_.geshiLabel->palette().color(QPalette::WindowText), QColor(0x00, 0x00, 0x8b));
        QCOMPARE(w_.confirmLabel->palette().color(QPalette::Text), QColor(Qt::red));
        QCOMPARE(w_.confirmLabel->palette().color(QPalette::Base), QColor(0xEE, 0xE5, 0xDE));
    }

    void sizesInTextUnits()
    {
        // With a zero 10 pixels wide and a line spacing of 23, for example, this label must be 300
        // by 46 pixels.
        QCOMPARE(w_.taitouLabel->size(),
                 QSize(30 * zero(w_.taitouLabel), 2 * w_.taitouLabel->fontMetrics().lineSpacing()));
        QCOMPARE(w_.sousuoLabel->size(), QSize(10 * zero(w_.sousuoLabel), w_.sousuoLabel->fontMetrics().lineSpacing()));
        QCOMPARE(w_.geshiLabel->size(),
                 QSize(10 * zero(w_.geshiLabel), 2 * w_.geshiLabel->fontMetrics().lineSpacing()));

        // The text area of each box and of the entry holds exactly its width in zeros.
        for (const auto& [box, chars] : {std::pair{w_.xialalan, 4}, std::pair{w_.geshilalan, 8}}) {
            QStyleOptionComboBox option;
            // initFrom copies only general widget state such as the rectangle and font metrics, so
            // editable is set by hand; the style may place the edit field differently for a box
            // that is not editable.
            option.initFrom(box);
            option.editable = true;
            const QRect field =
                box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
            // The field may be wider than asked by less than one more zero. With 4 characters and
            // a 9 pixel zero, widths from 36 to 44 pass and 45 fails.
            QVERIFY2(field.width() >= chars * zero(box) && field.width() < (chars + 1) * zero(box),
                     qPrintable(QStringLiteral("%1 vs %2").arg(field.width()).arg(chars * zero(box))));
        }
        // A line edit's size hint is 17 times the width of "x" plus margins and frame. Taking the
        // 17 letters off leaves that surround, which is then subtracted from the real width: hint
        // 180, "x" 10 and width 260 give 260 - (180 - 170) = 250 pixels of text.
        const int entryText = w_.namee_Entry->width()
            - (w_.namee_Entry->sizeHint().width()
               - 17 * w_.namee_Entry->fontMetrics().horizontalAdvance(QLatin1Char('x')));
        QCOMPARE(entryText, 25 * zero(w_.namee_Entry));

        // Fifteen rows of the list's own line height, Chinese rows included.
        const int line = w_.confirmLabel->fontMetrics().lineSpacing();
        QCOMPARE(w_.confirmLabel->viewport()->size(), QSize(55 * zero(w_.confirmLabel), 15 * line));
        // The second text starts with two line breaks, so its row must be three lines high. The
        // first mixes digits and Chinese and must still be exactly one line, with no extra height
        // from a fallback font.
        w_.confirmLabel->addItems(
            {QStringLiteral("0:周杰伦  晴天  专辑：  叶惠美"), QStringLiteral("\n\n请继续搜索下载")});
        QCOMPARE(w_.confirmLabel->sizeHintForRow(0), line);
        QCOMPARE(w_.confirmLabel->sizeHintForRow(1), 3 * line);
        // Later tests count rows from an empty list.
        w_.confirmLabel->clear();
    }

    void gridPlacement()
    {
        auto* grid = qobject_cast<QGridLayout*>(w_.window->layout());
        QVERIFY(grid);
        // The point is (column, row), so x runs across the grid. cellRect below takes row first:
        // the entry's cell is QPoint(1, 1) either way, but the list's is QPoint(1, 3) here and
        // cellRect(3, 1) there.
        const auto cellOf = [grid](QWidget* widget) {
            int row, column, rows, columns;
            grid->getItemPosition(grid->indexOf(widget), &row, &column, &rows, &columns);
            return QPoint(column, row);
        };
        QCOMPARE(cellOf(w_.sousuoLabel), QPoint(0, 0));
        QCOMPARE(cellOf(w_.taitouLabel), QPoint(1, 0));
        QCOMPARE(cellOf(w_.xialalan), QPoint(0, 1));
        QCOMPARE(cellOf(w_.namee_Entry), QPoint(1, 1));
        QCOMPARE(cellOf(w_.button), QPoint(1, 1));
        QCOMPARE(cellOf(w_.geshiLabel), QPoint(0, 2));
        QCOMPARE(cellOf(w_.geshilalan), QPoint(0, 3));
        QCOMPARE(cellOf(w_.confirmLabel), QPoint(1, 3));
        QCOMPARE(cellOf(w_.GunDongTiao), QPoint(2, 3));

        const QRect entryCell = grid->cellRect(1, 1);
        const QRect listCell = grid->cellRect(3, 1);
        const QRect barCell = grid->cellRect(3, 2);
        // The grid keeps its natural size in the top-left corner.
        QCOMPARE(grid->cellRect(0, 0).topLeft(), QPoint(0, 0));
        QVERIFY(barCell.right() < 800 && listCell.bottom() < 600);
        // Entry: centred, stretched to the cell's height; button: at the cell's right edge, above the entry.
        QCOMPARE(w_.namee_Entry->geometry().top(), entryCell.top());
        QCOMPARE(w_.namee_Entry->height(), entryCell.height());
        // One pixel of slack, since centring an odd remainder in whole pixels has to round.
        QVERIFY(qAbs(w_.namee_Entry->geometry().center().x() - entryCell.center().x()) <= 1);
        QCOMPARE(w_.button->geometry().right(), entryCell.right());
        QVERIFY(qAbs(w_.button->geometry().center().y() - entryCell.center().y()) <= 1);
        // Entry and button share a cell. Where they overlap, childAt must return the button, as
        // that is the widget a click there would reach.
        const QRect overlap = w_.button->geometry() & w_.namee_Entry->geometry();
        if (!overlap.isEmpty())
            QCOMPARE(w_.window->childAt(overlap.center()), static_cast<QWidget*>(w_.button));
        // The list sits at its cell's right edge; the bar fills its cell's height at the left.
        QCOMPARE(w_.confirmLabel->geometry().right(), listCell.right());
        QCOMPARE(w_.GunDongTiao->geometry().left(), barCell.left());
        QCOMPARE(w_.GunDongTiao->height(), barCell.height());
        QCOMPARE(w_.geshilalan->geometry().top(), grid->cellRect(3, 0).top());
        // The list's own bar stays hidden even when needed; GunDongTiao is the visible one and is
        // kept in step with it.
        QVERIFY(!w_.confirmLabel->verticalScrollBar()->isVisible());
        QVERIFY(w_.GunDongTiao->isVisible());
    }

    void scrollBarMovesTheList()
    {
        for (int i = 0; i < 40; ++i)
            w_.confirmLabel->addItem(QString::number(i));
        // The list shows 15 rows, so 40 rows leave 40 - 15 = 25 steps. The view lays out its rows
        // later, from the event loop, hence the retrying compare.
        QTRY_COMPARE(w_.GunDongTiao->maximum(), 25);
        w_.GunDongTiao->setValue(10);
        QCOMPARE(w_.confirmLabel->verticalScrollBar()->value(), 10);
        // The other direction: scrolling the list itself has to move the separate bar back.
        w_.confirmLabel->scrollToItem(w_.confirmLabel->item(0));
        QCOMPARE(w_.GunDongTiao->value(), 0);
        w_.confirmLabel->clear();
        QTRY_COMPARE(w_.GunDongTiao->maximum(), 0);
    }

    void enterDoesNotSearch()
    {
        const std::size_t before = server_->requests().size();
        w_.namee_Entry->setText(QStringLiteral("A"));
        QTest::keyClick(w_.namee_Entry, Qt::Key_Return);
        QTest::keyClick(w_.xialalan, Qt::Key_Return);
        QCOMPARE(server_->requests().size(), before);
        QCOMPARE(w_.confirmLabel->count(), 0);
        // Return in an editable combo box can add the typed text as a new item, so the count must
        // still be the original six.
        QCOMPARE(w_.xialalan->count(), 6);
    }

    void searchListsFifteenRowsThenASecondSearchReplacesThem()
    {
        w_.xialalan->setCurrentText(QStringLiteral("酷狗"));
        w_.namee_Entry->setText(QStringLiteral("A 周杰伦&+"));
        QTest::mouseClick(w_.button, Qt::LeftButton);
        // The rows, ids and key are read only after this wait, as the handler may still be at work
        // when the click returns.
        waitForHandlers(program_);
        QStringList rows = listedRows(w_);
        QCOMPARE(rows.size(), 15);
        QCOMPARE(rows.first(), QStringLiteral("0:歌手  A第0首歌  专辑：  专辑"));
        QCOMPARE(rows.at(14), QStringLiteral("14:歌手  A第14首歌  专辑：  专辑"));
        // The server sent 20 songs, yet 15 are kept. The id list is cut to the same length as the
        // rows, so that a row number can serve as an index into it.
        QCOMPARE(program_.id_list.size(), 15);
        QCOMPARE(program_.sousuo_key, std::optional<QString>(QStringLiteral("kg")));
        const std::string request = server_->requests().back();
        QCOMPARE(requestLine(request), std::string("POST /music/api.php?search=kg HTTP/1.1"));
        // Space, & and + must arrive as %20, %26 and %2B. A bare & would end the w field early,
        // and a bare + would be read as a space in a form body.
        QCOMPARE(bodyOf(request), std::string("w=A%20%E5%91%A8%E6%9D%B0%E4%BC%A6%26%2B&p=1&n=20"));

        w_.xialalan->setCurrentText(QStringLiteral("网易"));
        w_.namee_Entry->setText(QStringLiteral("B"));
        QTest::mouseClick(w_.button, Qt::LeftButton);
        waitForHandlers(program_);
        rows = listedRows(w_);
        // Three rows, not 18: the second search replaces the rows and the ids of the first.
        QCOMPARE(rows,
                 QStringList({"0:歌手  B第0首歌  专辑：  专辑", "1:歌手  B第1首歌  专辑：  专辑",
                              "2:歌手  B第2首歌  专辑：  专辑"}));
        QCOMPARE(program_.id_list, QStringList({"mid0", "mid1", "mid2"}));
        QCOMPARE(program_.sousuo_key, std::optional<QString>(QStringLiteral("wy")));
    }

    void unknownLibraryChangesNothing()
    {
        const QStringList rows = listedRows(w_);
        const QStringList ids = program_.id_list;
        const auto key = program_.sousuo_key;
        const std::size_t before = server_->requests().size();
        // This text begins with a listed name but equals none of them, so it also shows that a
        // partial match does not count.
        w_.xialalan->setCurrentText(QStringLiteral("QQ音乐"));
        QTest::mouseClick(w_.button, Qt::LeftButton);
        waitForHandlers(program_);
        QCOMPARE(server_->requests().size(), before);
        QCOMPARE(listedRows(w_), rows);
        QCOMPARE(program_.id_list, ids);
        QCOMPARE(program_.sousuo_key, key);
        QCOMPARE(w_.xialalan->currentText(), QStringLiteral("QQ音乐"));
        QCOMPARE(w_.xialalan->count(), 6);
    }

    void failedSearchLeavesTheListEmpty()
    {
        // The service is put back right after the handlers finish and before the checks, because a
        // failing QCOMPARE returns from the function at once and would leave the unreachable host
        // to later tests.
        const service::Service saved = program_.service;
        program_.service =
            service::makeService({.service_host = QStringLiteral("127.0.0.1:1"), .cookie_token = QString()});
        w_.xialalan->setCurrentText(QStringLiteral("QQ"));
        QTest::mouseClick(w_.button, Qt::LeftButton);
        waitForHandlers(program_);
        program_.service = saved;
        QCOMPARE(w_.confirmLabel->count(), 0);
        QVERIFY(program_.id_list.isEmpty());
        // The key changes to the new library although the search failed and the old rows are gone.
        // An unknown library, by contrast, leaves key, rows and ids alone.
        QCOMPARE(program_.sousuo_key, std::optional<QString>(QStringLiteral("qq")));
    }

    void doubleClickOnEmptyListDoesNothing()
    {
        w_.confirmLabel->clear();
        // Item views receive mouse events on their viewport, so the click is sent there. With no
        // rows, the point lies on no item.
        QTest::mouseDClick(w_.confirmLabel->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
        waitForHandlers(program_);
        QCOMPARE(w_.confirmLabel->count(), 0);
    }
};

// Widgets need a full QApplication, which this macro creates. The .moc include below is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(WindowTest)
#include "test_window.moc"
