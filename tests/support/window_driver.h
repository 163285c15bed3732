// SPDX-License-Identifier: MIT
#pragma once

#include "flows/state.h"

#include <QString>
#include <QStringList>

// Drives the program's real window the way a person would, for widget tests.

// Builds the window on this service as start-up does, shows it and waits until it is on
// screen; the widgets are also in flows::state().widgets. The caller deletes w.window.
flows::Widgets openWindow(const service::Service& service);

QStringList listedRows(const flows::Widgets& w);
// A handler starts its job and returns; this waits (handling events) until the handlers'
// work is done: no job runs, and no input or press waits for one. Fails the test after timeoutMs.
void waitForHandlers(int timeoutMs = 120'000);
// Picks (or types) the library, types the query and clicks "搜索"; then waits for the handlers.
void pressSearch(const flows::Widgets& w, const QString& library, const QString& query);
// A left double-click in the middle of the row; then waits for the handlers.
void doubleClickRow(const flows::Widgets& w, int row);

// What the downloads left in the working folder: every entry but "." and "..", by name.
QStringList filesHere();
// A file's bytes in the working folder, or "<missing>".
QByteArray contentsOf(const QString& name);
