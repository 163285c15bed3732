// SPDX-License-Identifier: MIT
#pragma once

// What a dry run (--dry-run) says of each track: where it would go and what would become of
// it, in lines and --json events beside a real run's. Failures and stops are told as in a
// real run; these say the rest.

#include "report.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace cli {

// The line of a track that would be saved, replaced or skipped; nothing for another end.
// file: its name under the folder as lines show it; library: the one that would serve, when
// several were searched (else empty); format: the format taken, when the run names it.
std::optional<QString> dryRunLine(const service::TrackEnd& ending, const QString& file, const QString& label,
                                  const QString& library, const QString& format);
// Its --json event (path: the file's whole path as events give it); nothing for another end.
std::optional<QJsonObject> dryRunEvent(const service::TrackEnd& ending, const QString& path);
// The last line of a dry run that was not stopped.
QString dryRunSummary(const Tally& tally);

}  // namespace cli
