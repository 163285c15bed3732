// SPDX-License-Identifier: MIT
#pragma once

#include "files_here.h"
#include "handlers/state.h"

#include <QString>
#include <QStringList>

// Drives the program's real window the way a person would, for widget tests.

// Starts program afresh on this service and builds its window as start-up does, shows it
// and waits until it is on screen; the widgets are also in program.widgets. The caller
// deletes w.window, before program goes.
flows::Widgets openWindow(flows::ProgramState& program, const service::Service& service);

QStringList listedRows(const flows::Widgets& w);
// A handler starts its job and returns; this waits (handling events) until the handlers'
// work is done: no job runs, and no input or press waits for one. Fails the test after timeoutMs.
void waitForHandlers(const flows::ProgramState& program, int timeoutMs = 120'000);
// Picks (or types) the library, types the query and clicks "搜索"; then waits for the handlers.
void pressSearch(const flows::ProgramState& program, const QString& library, const QString& query);
// A left double-click in the middle of the row; then waits for the handlers.
void doubleClickRow(const flows::ProgramState& program, int row);
