// SPDX-License-Identifier: MIT
#include "dry_run_report.h"

#include "text.h"

#include <QStringList>

namespace cli {

// Words a dry run's outcomes: a text line and a JSON event for one track's ending, and a closing
// summary from the tally. dryRunLine and dryRunEvent switch on the same results and keep no state
// between calls. Both give nothing for Saved, Failed and Aborted, so a caller has to handle an
// empty answer.
std::optional<QString> dryRunLine(const service::TrackEnd& ending, const QString& file, const QString& label,
                                  const QString& library, const QString& format)
{
    switch (ending.outcome.result) {
    case service::TrackResult::WouldSave: {
        // The same facts a saved line gives, but the bytes, which nobody fetched.
        QStringList details;
        if (!format.isEmpty())
            details << format;
        // Added whatever the format and library are, so the list is never empty and takeFirst
        // below has an item.
        details << (ending.replaced ? Text::tr("already there") : Text::tr("new file"));
        if (!library.isEmpty())
            details << Text::tr("from %1").arg(library);
        QString joined = details.takeFirst();
        // Format APE, a new file and library QQ grow from "APE" to "APE, new file" to "APE, new
        // file, from QQ".
        for (const QString& detail : details)
            joined = Text::tr("%1, %2").arg(joined, detail);  // the language's own comma
        return ending.replaced ? Text::tr("would replace %1  (%2)").arg(file, joined)
                               : Text::tr("would save    %1  (%2)").arg(file, joined);
    }
    case service::TrackResult::Skipped:
        // An archive skip is told by the song's label, the other skip by its file.
        if (ending.skippedSong)
            return Text::tr("would skip    %1  (%2)").arg(label, Text::tr("in the archive"));
        return Text::tr("would skip    %1  (%2)").arg(file, Text::tr("already there"));
    case service::TrackResult::Duplicate:
        return Text::tr("would skip    %1  (%2)").arg(file, Text::tr("same file as %1").arg(ending.duplicateOf));
    case service::TrackResult::Saved:
    case service::TrackResult::Failed:
    case service::TrackResult::Aborted:
        break;
    }
    return std::nullopt;
}

std::optional<QJsonObject> dryRunEvent(const service::TrackEnd& ending, const QString& path)
{
    const QString file = QStringLiteral("file");
    switch (ending.outcome.result) {
    case service::TrackResult::WouldSave:
        // The format comes from the ending itself, so the event has this key even when dryRunLine
        // was given no format to show.
        return QJsonObject{{"event", "would_save"},
                           {file, path},
                           {"format", ending.outcome.formatLabel},
                           {"replaced", ending.replaced}};
    case service::TrackResult::Skipped:
        // This event has an id and no file key: a reader has to look at the reason before it takes
        // the file.
        if (ending.skippedSong)
            return QJsonObject{{"event", "would_skip"}, {"reason", "archived"}, {"id", ending.songId}};
        return QJsonObject{{"event", "would_skip"}, {file, path}, {"reason", "exists"}};
    case service::TrackResult::Duplicate:
        return QJsonObject{{"event", "would_skip"}, {file, path}, {"reason", "duplicate"}, {"of", ending.duplicateOf}};
    case service::TrackResult::Saved:
    case service::TrackResult::Failed:
    case service::TrackResult::Aborted:
        break;
    }
    return std::nullopt;
}

QString dryRunSummary(const Tally& tally)
{
    // Each arg fills the lowest marker left, so the calls must keep the order of %1 to %4.
    return Text::tr("Dry run: %1 would be saved, %2 replaced, %3 skipped, %4 failed; nothing was fetched or written.")
        .arg(tally.saved)
        .arg(tally.replaced)
        .arg(tally.skipped)
        .arg(tally.failed);
}

}  // namespace cli
