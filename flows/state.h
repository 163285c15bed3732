#pragma once

#include "service/headers.h"

#include <QString>
#include <QStringList>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollBar;
class QWidget;

// The window and its nine widgets, created once at start-up.
struct Widgets {
    QWidget* window = nullptr;
    QLabel* taitouLabel = nullptr;
    QLabel* sousuoLabel = nullptr;
    QLabel* geshiLabel = nullptr;
    QComboBox* xialalan = nullptr;
    QComboBox* geshilalan = nullptr;
    QLineEdit* namee_Entry = nullptr;
    QPushButton* button = nullptr;
    QScrollBar* GunDongTiao = nullptr;
    QListWidget* confirmLabel = nullptr;
};

// Everything the program keeps for the whole run, in one place.
struct ProgramState {
    service::Service service;
    std::optional<QString> sousuo_key;  // library key of the last search
    QStringList id_list;                // id_list[i] belongs to the row numbered i
    QString Save_name;                  // song "__" singer of the track being saved
    Widgets widgets;
    int handlersRunning = 0;  // a close asked for meanwhile waits until this is 0
    bool closePending = false;
};

ProgramState& state();
// Back to the start-up state, for tests: empty search state, no widgets.
void resetState(const service::Service& service = {});

// Brings the window up to date at once: redraw and handle the events waiting now.
void refreshWindow();

// Marks a handler as running; a window close asked for meanwhile happens when the last one returns.
struct HandlerScope {
    HandlerScope();
    ~HandlerScope();
    HandlerScope(const HandlerScope&) = delete;
    HandlerScope& operator=(const HandlerScope&) = delete;
};

// The two ways in: the search button and a double-click on the list.
void sousuo();
void xuanze();
// Fetches the song in the chosen format through the download core and shows the outcome.
void danqu_url(const QString& songId);
