// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

namespace cli {

// A line about something that went wrong (a failed track, a retry, the summary of a run
// with failures), written where people look for it: on standard output among the other
// lines, and on standard error too, so that `songdl batch list > log` still shows it on
// the terminal. Once only when both lead to the same place. The text must be terminal-safe
// already and end with its line's end. False when a write failed (output.h).
bool writeProblem(const QString& line);

// One library's cause among several ("QQ: why"), and such causes joined in one line, with
// the punctuation of the messages' language (a Chinese line takes "：" and "；").
QString libraryCause(const QString& library, const QString& why);
QString joinedCauses(const QStringList& causes);

}  // namespace cli
