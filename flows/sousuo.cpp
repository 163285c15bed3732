// SPDX-License-Identifier: MIT
#include "rules/answers.h"
#include "rules/rules.h"
#include "handlers/state.h"
#include "core/track_job.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

namespace flows {

namespace {

// The rest of sousuo, run from its search's finished: the rows and ids of the answer.
void listFound(ProgramState& program, const std::optional<QJsonDocument>& answer)
{
    if (!answer)
        return;
    const answers::SearchRows found = answers::readSearchAnswer(*answer);
    program.widgets.confirmLabel->addItems(found.rows);
    program.id_list = found.ids;
    program.album_list.clear();
    if (program.write_tags) {
        for (const answers::SearchSong& song : answers::readSearchSongs(*answer))
            program.album_list.append(song.album);
    }
}

}  // namespace

// sousuo ("search"): the search button's handler.
void sousuo(ProgramState& program)
{
    if (!handlerMayStart(program, sousuo))
        return;
    const Widgets& w = program.widgets;

    const auto key = rules::dict_sousuo(w.xialalan->currentText());
    if (!key)
        return;  // an unknown library changes nothing
    program.sousuo_key = *key;
    program.id_list.clear();
    program.album_list.clear();
    w.confirmLabel->clear();

    auto* search = new service::SearchJob(program.service, *key, w.namee_Entry->text());
    QObject::connect(search, &service::SearchJob::finished, search,
                     [&program](const std::optional<QJsonDocument>& answer) { listFound(program, answer); });
    startJob(program, search, &service::SearchJob::finished);
}

}  // namespace flows
