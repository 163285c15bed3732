// SPDX-License-Identifier: MIT
#pragma once

#include <QStringList>

namespace cli {

// The whole of songdl after the application object exists: options, settings, the
// command, the event loop. Returns the exit status.
int run(const QStringList& arguments);

// Chinese messages when the locale asks for them (the .qm is built into the program).
void installTranslation();

}  // namespace cli
