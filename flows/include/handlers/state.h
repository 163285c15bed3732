// SPDX-License-Identifier: MIT
#pragma once

#include "client/headers.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollBar;
class QWidget;

namespace flows {

// The window and its nine widgets, created once at start-up. The names are the program's
// pinyin vocabulary; the glossary of HACKING.md lists them all.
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

// A user's click or key that came while a job ran, to be handed over again once it ended.
struct HeldInput {
    QPointer<QObject> receiver;
    std::unique_ptr<QEvent> event;
};

// Everything the program keeps for the whole run, in one place. The window program's start-up
// owns the one ProgramState (app::run) and every handler is handed it; a test makes its own.
// Every member starts empty by itself, so a designated initialiser names only what it sets.
struct ProgramState {
    service::Service service{};
    std::optional<QString> sousuo_key{};  // "search key": library key of the last search; unset before one
    QStringList id_list{};                // song ids of the listed rows: id_list[i] belongs to the row numbered i
    bool write_tags = false;              // the settings' write_tags: tracks get title, artist and album
    QStringList album_list{};             // with write_tags: the albums of the listed rows, as id_list
    Widgets widgets{};

    // A handler that needs the service starts the core's job (sousuo a SearchJob, danqu_url a
    // track queue of one slot) and returns; the rest of the handler runs from the job's end
    // (the search's finished, the queue's track ended and done). From the start until that
    // rest has run, job is the running job, and the handlers take turns around it: the busy
    // cursor shows, the user's input waits in heldInput and a press that is not input (a
    // screen reader's, a program's click) in waitingHandlers, both handed over in order once
    // it ended. So the rows and id_list always belong to one search, and the song saved is the
    // one whose row was double-clicked. A close of the window calls abortJob and drops both.
    QPointer<QObject> job{};             // null while no handler's job runs
    std::function<void()> abortJob{};    // stops job (the download is discarded); it ends from the event loop
    std::vector<HeldInput> heldInput{};  // the user's input meanwhile, oldest first
    std::deque<void (*)(ProgramState&)> waitingHandlers{};  // handlers called meanwhile, in call order
};

// True when handler may start now; while a job runs the call is queued instead and made
// once the job has ended (see ProgramState::job).
bool handlerMayStart(ProgramState& program, void (*handler)(ProgramState&));

// Makes job the running handler's job and starts it. Its finished calls the rest of the
// handler (connected before this call), then ends the job's turn: the busy cursor goes,
// the held input and the waiting handlers are handed over. The job deletes itself.
void jobStarted(ProgramState& program, QObject* job, std::function<void()> abort);
void jobEnded(ProgramState& program, QObject* job);
template <typename Job, typename Finished>
void startJob(ProgramState& program, Job* job, Finished finished)
{
    QObject::connect(job, finished, job, [&program, job] { jobEnded(program, job); });
    jobStarted(program, job, [job] { job->abort(); });
    job->start();
}

// The window's close: the running job, if any, is told to stop and what waited for it is
// dropped. The job's finished follows from the event loop, and ends its turn as usual.
void abortRunningJob(ProgramState& program);

// The two ways in: the search button and a double-click on the list. Both run on the window
// thread, one at a time (see ProgramState::job), and write their results only as rows.

// sousuo ("search"): lists up to fifteen songs of the library and name typed, and sets
// sousuo_key and id_list. Needs nothing before it.
void sousuo(ProgramState& program);
// xuanze ("select"): downloads the song of the double-clicked row. Needs a search first:
// without one (sousuo_key unset, id_list empty) it shows the waiting row and stops.
void xuanze(ProgramState& program);
// danqu_url ("single-song address"): hands one song to a one-slot track queue of the download
// core (details, media address, media, track file, named song "__" singer) and shows its
// outcome as rows.
// Called by xuanze only, with sousuo_key set and songId taken from id_list.
void danqu_url(ProgramState& program, const QString& songId);

}  // namespace flows
