#include "service/answers.h"
#include "service/rules.h"
#include "flows/state.h"
#include "service/requests.h"
#include "service/track_file.h"

#include <QComboBox>
#include <QDir>
#include <QListWidget>

// xuanze ("select"): the list's double-click handler.
void xuanze()
{
    if (!handlerMayStart(xuanze))
        return;
    const HandlerScope running;
    ProgramState& program = state();
    QListWidget* list = program.widgets.confirmLabel;

    const QList<QListWidgetItem*> selected = list->selectedItems();
    if (selected.isEmpty())
        return;
    const rules::DigitRun run = rules::firstDigitRun(selected.first()->text());
    list->clear();
    if (!run.present) {
        list->addItem(rules::kPromptRow);
        refreshWindow();
        return;
    }
    const BusyCursor busy;  // with the waiting row, until the download ends however it ends
    list->addItem(rules::kWaitingRow);
    refreshWindow();  // the waiting row is on screen before the blocking work starts

    if (!run.value || *run.value >= program.id_list.size() || !program.sousuo_key)
        return;
    danqu_url(program.id_list.at(*run.value));
}

// danqu_url ("single-song address"): fetch the details of one song and save it.
void danqu_url(const QString& songId)
{
    ProgramState& program = state();
    const QString label = program.widgets.geshilalan->currentText();
    const auto details = service::songDetailsRequest(program.service, *program.sousuo_key, songId);
    if (!details)
        return;

    const bool saved = [&] {
        const auto pick = answers::readSongDetails(*details, label);
        if (!pick)
            return false;
        program.Save_name = pick->saveName;
        const auto extension = rules::geshi_dict(label);
        return extension && Save(pick->urlid, *extension);
    }();
    if (!saved) {
        program.widgets.confirmLabel->addItem(rules::sorryRow(label));
        refreshWindow();
    }
}

// Save: the media address, the media, the track file.
bool Save(const QString& urlid, const QString& extension)
{
    ProgramState& program = state();
    const auto address = service::huoqu(program.service, urlid);
    if (!address)
        return false;

    const QString path = QDir::current().filePath(rules::trackFileName(program.Save_name, extension));
    if (!service::downloadTrack(program.service, *address, path))
        return false;
    program.widgets.confirmLabel->addItems({rules::kFirstSavedRow, rules::kSecondSavedRow});
    return true;
}
