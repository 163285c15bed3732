// SPDX-License-Identifier: MIT
#include "handlers/state.h"
#include "rules/rules.h"
#include "core/track_file.h"
#include "core/track_job.h"
#include "core/track_queue.h"

#include <QComboBox>
#include <QListWidget>

namespace flows {

namespace {

// The rest of danqu_url, run from its track's end: the outcome's rows.
// label is the format asked for.
void showOutcome(ProgramState& program, const QString& label, const service::TrackOutcome& outcome)
{
    QListWidget* list = program.widgets.confirmLabel;
    switch (outcome.result) {
    case service::TrackResult::Saved:
        list->addItems({rules::kFirstSavedRow, rules::kSecondSavedRow});
        return;
    case service::TrackResult::Failed:
        // A failed song-details request leaves the waiting row alone; any later failure
        // is the one sorry row.
        if (outcome.step != service::TrackStep::Details)
            list->addItem(rules::sorryRow(label));
        return;
    default:
        return;  // stopped by the window's close: nothing more to show
    }
}

}  // namespace

// xuanze ("select"): the list's double-click handler.
void xuanze(ProgramState& program)
{
    if (!handlerMayStart(program, xuanze))
        return;
    QListWidget* list = program.widgets.confirmLabel;

    const QList<QListWidgetItem*> selected = list->selectedItems();
    if (selected.isEmpty())
        return;
    const rules::DigitRun run = rules::firstDigitRun(selected.first()->text());
    list->clear();
    if (!run.present) {
        list->addItem(rules::kPromptRow);
        return;
    }
    list->addItem(rules::kWaitingRow);
    // Painted now, so the waiting row is on screen before the download starts; no answer
    // of the service can come before it.
    program.widgets.window->repaint();

    if (!run.value || *run.value >= program.id_list.size() || !program.sousuo_key)
        return;
    danqu_url(program, program.id_list.at(*run.value));
}

// danqu_url ("single-song address"): fetch the details of one song and save it.
void danqu_url(ProgramState& program, const QString& songId)
{
    const QString label = program.widgets.geshilalan->currentText();
    // The current folder, opened as "." for this download, so a folder whose name is not
    // UTF-8 is still found (its path as a QString would name another).
    // Without write_tags the bytes stay as served.
    const qsizetype row = program.id_list.indexOf(songId);
    const QString album = program.write_tags ? program.album_list.value(row) : QString();
    // The window's way for its one track: the current folder, no part kept, a name there replaced.
    auto policy = std::make_shared<const service::TrackPolicy>(
        service::TrackPolicy{.formatLabels = {label},
                             .tags = program.write_tags,
                             .openFolder = std::make_shared<const service::TrackFolder>(QString())});
    auto* queue = new service::TrackQueue(
        {.service = program.service, .policy = std::move(policy), .maxRunning = 1, .skipSong = {}});
    queue->add({.key = *program.sousuo_key, .songId = songId, .query = {}, .album = album, .label = {}, .failure = {}});
    QObject::connect(queue, &service::TrackQueue::ended, queue, [&program, label](int, const service::TrackEnd& end) {
        showOutcome(program, label, end.outcome);
    });
    QObject::connect(queue, &service::TrackQueue::done, queue, [&program, queue] {
        jobEnded(program, queue);
        queue->deleteLater();
    });
    jobStarted(program, queue, [queue] { queue->stop(); });
    queue->endInput();
}

}  // namespace flows
