#pragma once

#include "service/headers.h"

#include <QString>
#include <QStringList>

#include <deque>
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
    std::deque<void (*)()> waitingHandlers;  // called while another handler ran, in call order
};

ProgramState& state();
// Back to the start-up state, for tests: empty search state, no widgets.
void resetState(const service::Service& service = {});

// Brings the window up to date at once: redraw and handle the events waiting now.
void refreshWindow();

// One handler at a time. True when handler may start now; otherwise another one is running
// (the call comes from input its forced refresh handled, or from a press through a screen
// reader while it waits on the service) and the call is queued to run once the running one
// has returned. So the rows and id_list always belong to one search, and the song saved is
// the one whose row was double-clicked. A handler that starts then holds a HandlerScope.
bool handlerMayStart(void (*handler)());

// The busy cursor while a handler waits on the service; the earlier cursor comes back
// however the handler ends.
struct BusyCursor {
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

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
void danqu_url(const QString& songId);
bool Save(const QString& urlid, const QString& extension);
