// SPDX-License-Identifier: MIT
#include "service/answers.h"
#include "service/rules.h"
#include "flows/state.h"
#include "service/track_job.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

namespace flows {

// sousuo ("search"): the search button's handler.
void sousuo()
{
    if (!handlerMayStart(sousuo))
        return;
    const HandlerScope running;
    ProgramState& program = state();
    const Widgets& w = program.widgets;

    const auto key = rules::dict_sousuo(w.xialalan->currentText());
    if (!key)
        return;  // an unknown library changes nothing
    program.sousuo_key = *key;
    program.id_list.clear();
    w.confirmLabel->clear();

    const BusyCursor busy;
    const auto answer = service::runSearch(program.service, *key, w.namee_Entry->text());
    if (!answer)
        return;
    const answers::SearchRows found = answers::readSearchAnswer(*answer);
    w.confirmLabel->addItems(found.rows);
    program.id_list = found.ids;
}

}  // namespace flows
