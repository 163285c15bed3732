// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

#include <functional>

namespace cli {

// Calls onStop with the signal's number on the event loop when SIGINT, SIGTERM, SIGHUP or
// SIGQUIT arrives (the handler only writes a byte to a pipe, which a socket notifier
// watches). For the whole process; the notifier lives as long as parent. Where the system
// has SIGXFSZ, it is ignored: a file-size limit fails the one track that passes it; SIGPIPE
// too, so that a closed output is a failed write the run handles as a stop.
void watchStopSignals(QObject* parent, std::function<void(int)> onStop);

}  // namespace cli
