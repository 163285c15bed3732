// SPDX-License-Identifier: MIT
#include "flows/state.h"

#include "flows/input_guard.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>

namespace flows {

namespace {

// The oldest queued handler, once control is back in an event loop. A handler running by
// then (the call came inside its wait) takes the queue over: its end posts this again.
void runWaitingHandlerLater()
{
    if (state().waitingHandlers.empty())
        return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            ProgramState& program = state();
            if (program.handlersRunning > 0 || program.waitingHandlers.empty())
                return;
            // A closed window takes the input made for it along.
            if (!program.widgets.window || !program.widgets.window->isVisible()) {
                program.waitingHandlers.clear();
                return;
            }
            void (*const handler)() = program.waitingHandlers.front();
            program.waitingHandlers.pop_front();
            handler();
        },
        Qt::QueuedConnection);
}

}  // namespace

ProgramState& state()
{
    static ProgramState program;
    return program;
}

void resetState(const service::Service& service)
{
    state() = ProgramState{};
    state().service = service;
    releaseHeldInput(true);
}

void refreshWindow()
{
    QCoreApplication::processEvents();
    if (QWidget* window = state().widgets.window)
        window->repaint();
}

bool handlerMayStart(void (*handler)())
{
    ProgramState& program = state();
    if (program.handlersRunning == 0)
        return true;
    program.waitingHandlers.push_back(handler);
    return false;
}

BusyCursor::BusyCursor()
{
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
}

BusyCursor::~BusyCursor()
{
    QGuiApplication::restoreOverrideCursor();
}

HandlerScope::HandlerScope()
{
    ++state().handlersRunning;
}

HandlerScope::~HandlerScope()
{
    ProgramState& program = state();
    if (--program.handlersRunning > 0)
        return;
    releaseHeldInput(program.closePending);
    if (program.closePending) {
        program.closePending = false;
        if (program.widgets.window)
            program.widgets.window->close();
    }
    runWaitingHandlerLater();
}

}  // namespace flows
