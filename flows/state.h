// SPDX-License-Identifier: MIT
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

namespace flows {

// The window and its nine widgets, created once at start-up. The names are the program's
// pinyin vocabulary; the README's glossary lists them all.
struct Widgets {
    QWidget* window = nullptr;
    QLabel* taitouLabel = nullptr;        // "title label": the caption above the song entry
    QLabel* sousuoLabel = nullptr;        // "search label": the caption of the library box
    QLabel* geshiLabel = nullptr;         // "format label": the caption of the format box
    QComboBox* xialalan = nullptr;        // "drop-down": the library box (QQ, 酷我, ...)
    QComboBox* geshilalan = nullptr;      // "format drop-down": the format box (24AAC, 128MP3, ...)
    QLineEdit* namee_Entry = nullptr;     // "name entry": the song name to search for
    QPushButton* button = nullptr;        // "搜索" (search): runs sousuo
    QScrollBar* GunDongTiao = nullptr;    // "scroll bar": the bar beside the list
    QListWidget* confirmLabel = nullptr;  // the result list (a list, despite its name): every row shown
};

// Everything the program keeps for the whole run, in one place.
struct ProgramState {
    service::Service service;
    std::optional<QString> sousuo_key;  // "search key": library key of the last search; unset before one
    QStringList id_list;                // song ids of the listed rows: id_list[i] belongs to the row numbered i
    QString Save_name;                  // "save name": song "__" singer of the track being saved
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

// The two ways in: the search button and a double-click on the list. Both run on the window
// thread, one at a time (see handlerMayStart), and write their results only as rows.

// sousuo ("search"): lists up to fifteen songs of the library and name typed, and sets
// sousuo_key and id_list. Needs nothing before it.
void sousuo();
// xuanze ("select"): downloads the song of the double-clicked row. Needs a search first:
// without one (sousuo_key unset, id_list empty) it shows the waiting row and stops.
void xuanze();
// danqu_url ("single-song address"): song details, Save_name and the download of one song
// through the download core (details, media address, media, track file), with its rows.
// Called by xuanze only, with sousuo_key set and songId taken from id_list.
void danqu_url(const QString& songId);

}  // namespace flows
