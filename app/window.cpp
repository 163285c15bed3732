// SPDX-License-Identifier: MIT
#include "window/window.h"
#include "rules/rules.h"

#include "handlers/input_guard.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QStyledItemDelegate>

namespace app {

namespace {

const QString kTitle = QStringLiteral("MP3歌曲下载===下载速度取决于您的网速");
const QColor kCaptionBlue(QStringLiteral("#00008b"));
const QColor kListBackground(QStringLiteral("#EEE5DE"));

// Text units: widths count the digit 0 of the widget's own font, heights its lines.
int zeroWidth(const QWidget* widget)
{
    return widget->fontMetrics().horizontalAdvance(QLatin1Char('0'));
}

void setTextColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

QLabel* makeLabel(QWidget* parent, const QString& text, int points, const QColor& colour, int chars, int lines)
{
    auto* label = new QLabel(text, parent);
    label->setFont(QFont(QStringLiteral("Times"), points, QFont::Bold));
    label->setAlignment(Qt::AlignCenter);
    setTextColour(label, QPalette::WindowText, colour);
    label->setFixedSize(chars * zeroWidth(label), lines * label->fontMetrics().lineSpacing());
    return label;
}

QComboBox* makeChoiceBox(QWidget* parent, const QStringList& choices, int startIndex, int points, int chars)
{
    auto* box = new QComboBox(parent);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);  // typed text is used as typed, never added to the list
    box->setCompleter(nullptr);
    box->setFont(QFont(QStringLiteral("黑体"), points, QFont::Bold));
    box->addItems(choices);
    box->setCurrentIndex(startIndex);
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.editable = true;
    const QSize text(chars * zeroWidth(box), box->fontMetrics().height());
    box->setFixedWidth(box->style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, box).width());
    return box;
}

QLineEdit* makeEntry(QWidget* parent, int chars)
{
    auto* entry = new QLineEdit(parent);
    entry->setFont(QFont(QStringLiteral("Times"), 20, QFont::Bold));
    QStyleOptionFrame option;
    option.initFrom(entry);
    option.lineWidth = entry->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, entry);
    constexpr int kInnerMargins = 2 * 2;  // QLineEdit's own margin on each side of the text
    const QSize text(chars * zeroWidth(entry) + kInnerMargins, entry->fontMetrics().height());
    entry->setFixedWidth(entry->style()->sizeFromContents(QStyle::CT_LineEdit, &option, text, entry).width());
    // Stretched to its cell's height.
    entry->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    return entry;
}

// A row is one text line of the list's font high, or more for a row holding line feeds,
// whatever the fallback font that draws its Chinese characters.
class RowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        const int lines = index.data().toString().count(QLatin1Char('\n')) + 1;
        size.setHeight(lines * option.fontMetrics.lineSpacing());
        return size;
    }
};

QListWidget* makeList(QWidget* parent, int chars, int rows)
{
    auto* list = new QListWidget(parent);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setFont(QFont(QStringLiteral("Times"), 15, QFont::Bold));
    list->setTextElideMode(Qt::ElideNone);
    list->setItemDelegate(new RowDelegate(list));
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // the separate bar beside it scrolls it
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette palette = list->palette();
    palette.setColor(QPalette::Base, kListBackground);
    palette.setColor(QPalette::Text, Qt::red);
    list->setPalette(palette);
    const int frame = 2 * list->frameWidth();
    list->setFixedSize(chars * zeroWidth(list) + frame, rows * list->fontMetrics().lineSpacing() + frame);
    return list;
}

// The list reports its visible range to the bar, and the bar scrolls the list.
void joinScrollBar(QListWidget* list, QScrollBar* bar)
{
    QScrollBar* inner = list->verticalScrollBar();
    QObject::connect(inner, &QScrollBar::rangeChanged, bar, [inner, bar](int minimum, int maximum) {
        bar->setPageStep(inner->pageStep());
        bar->setRange(minimum, maximum);
    });
    QObject::connect(inner, &QScrollBar::valueChanged, bar, &QScrollBar::setValue);
    QObject::connect(bar, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);
    bar->setRange(inner->minimum(), inner->maximum());
    bar->setPageStep(inner->pageStep());
}

// The row under the pointer, or the nearest one when the pointer is below the last row.
int nearestRow(const QListWidget* list, int y)
{
    for (int row = 0; row < list->count(); ++row) {
        if (y <= list->visualItemRect(list->item(row)).bottom())
            return row;
    }
    return list->count() - 1;
}

// Qt needs an object to watch events: clicks on the list, and the window's close.
class WindowHooks : public QObject {
public:
    WindowHooks(flows::ProgramState& program, QWidget* window, QListWidget* list)
        : QObject(window), program_(program), window_(window), list_(list), viewport_(list->viewport())
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window_ && event->type() == QEvent::Close) {
            // A running job is stopped (a download in progress is discarded) and the window
            // closes; the job ends from the event loop.
            flows::abortRunningJob(program_);
            return false;
        }
        const bool press = event->type() == QEvent::MouseButtonPress;
        const bool doubleClick = event->type() == QEvent::MouseButtonDblClick;
        // The viewport is known by address: while the window is torn down its events still
        // come here after the list has stopped being a list.
        if (watched != viewport_ || !(press || doubleClick))
            return false;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        const int row = nearestRow(list_, mouse->position().toPoint().y());
        if (row >= 0)
            list_->setCurrentRow(row);
        list_->setFocus(Qt::MouseFocusReason);
        if (doubleClick)
            flows::xuanze(program_);
        return true;
    }

private:
    flows::ProgramState& program_;
    QWidget* window_;
    QListWidget* list_;
    QObject* viewport_;
};

// Screen readers announce these: what each widget is, in the window's own words.
void nameForAccessibility(const flows::Widgets& w)
{
    const auto name = [](QWidget* widget, const QString& text) { widget->setAccessibleName(text); };
    name(w.taitouLabel, QStringLiteral("请输入要下载的歌曲"));
    name(w.sousuoLabel, QStringLiteral("选择音乐库"));
    name(w.geshiLabel, QStringLiteral("选择格式"));
    name(w.xialalan, QStringLiteral("选择音乐库"));
    name(w.geshilalan, QStringLiteral("选择格式"));
    name(w.namee_Entry, QStringLiteral("请输入要下载的歌曲"));
    name(w.button, QStringLiteral("搜索"));
    name(w.GunDongTiao, QStringLiteral("搜索结果滚动条"));
    name(w.confirmLabel, QStringLiteral("搜索结果"));
    // The text field inside each editable box is reached on its own by screen readers.
    name(w.xialalan->lineEdit(), QStringLiteral("选择音乐库"));
    name(w.geshilalan->lineEdit(), QStringLiteral("选择格式"));
    // Each caption labels the field beside it, which readers report as a relation.
    w.taitouLabel->setBuddy(w.namee_Entry);
    w.sousuoLabel->setBuddy(w.xialalan);
    w.geshiLabel->setBuddy(w.geshilalan);
}

}  // namespace

void buildWindow(flows::ProgramState& program)
{
    flows::Widgets& w = program.widgets;
    w = {};
    w.window = new QWidget;
    w.window->resize(800, 600);
    w.window->move(500, 200);
    w.window->setWindowTitle(kTitle);

    w.taitouLabel = makeLabel(w.window, QStringLiteral("请输入要下载的歌曲:  "), 20, Qt::red, 30, 2);
    w.sousuoLabel = makeLabel(w.window, QStringLiteral("选择音乐库:  "), 15, kCaptionBlue, 10, 1);
    w.geshiLabel = makeLabel(w.window, QStringLiteral("选 择 格 式:  "), 15, kCaptionBlue, 10, 2);
    w.xialalan = makeChoiceBox(w.window, rules::libraryLabels(), 0, 18, 4);
    w.geshilalan = makeChoiceBox(w.window, rules::formatLabels(), 1, 12, 8);
    w.namee_Entry = makeEntry(w.window, 25);
    w.button = new QPushButton(QStringLiteral("搜索"), w.window);
    w.GunDongTiao = new QScrollBar(Qt::Vertical, w.window);
    w.confirmLabel = makeList(w.window, 55, 15);

    joinScrollBar(w.confirmLabel, w.GunDongTiao);
    nameForAccessibility(w);
    auto* hooks = new WindowHooks(program, w.window, w.confirmLabel);
    w.window->installEventFilter(hooks);
    w.confirmLabel->viewport()->installEventFilter(hooks);
    QObject::connect(w.button, &QPushButton::clicked, w.button, [&program] { flows::sousuo(program); });
    flows::holdInputWhileJobsRun(program);

    // Only the empty row and column past the grid stretch: the grid keeps its natural
    // size in the top-left corner.
    auto* grid = new QGridLayout(w.window);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->addWidget(w.taitouLabel, 0, 1, Qt::AlignCenter);
    grid->addWidget(w.sousuoLabel, 0, 0, Qt::AlignCenter);
    grid->addWidget(w.geshiLabel, 2, 0, Qt::AlignCenter);
    grid->addWidget(w.geshilalan, 3, 0, Qt::AlignTop | Qt::AlignHCenter);
    grid->addWidget(w.xialalan, 1, 0, Qt::AlignCenter);
    grid->addWidget(w.namee_Entry, 1, 1, Qt::AlignHCenter);
    grid->addWidget(w.button, 1, 1, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(w.confirmLabel, 3, 1, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(w.GunDongTiao, 3, 2, Qt::AlignLeft);
    grid->setRowStretch(4, 1);
    grid->setColumnStretch(3, 1);
}

}  // namespace app
