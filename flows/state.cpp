// SPDX-License-Identifier: MIT
#include "handlers/state.h"

#include "handlers/input_guard.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>

#include <utility>

namespace flows {

namespace {

// The oldest waiting handler, once control is back in the event loop. A job started by then
// (by input handed over before it) takes the queue over: its end posts this again.
void runWaitingHandlerLater(ProgramState& program)
{
    if (!program.widgets.window) {
        program.waitingHandlers.clear();  // no window: nothing left to press for
        return;
    }
    if (program.waitingHandlers.empty())
        return;
    // Posted to the window, so the call goes with it should the window (and the state that
    // outlives it) go first.
    QMetaObject::invokeMethod(
        program.widgets.window,
        [&program] {
            if (program.job || program.waitingHandlers.empty())
                return;
            // A closed window takes the presses made for it along.
            if (!program.widgets.window->isVisible()) {
                program.waitingHandlers.clear();
                return;
            }
            void (*const handler)(ProgramState&) = program.waitingHandlers.front();
            program.waitingHandlers.pop_front();
            handler(program);
        },
        Qt::QueuedConnection);
}

}  // namespace

bool handlerMayStart(ProgramState& program, void (*handler)(ProgramState&))
{
    if (!program.job)
        return true;
    program.waitingHandlers.push_back(handler);
    return false;
}

void jobStarted(ProgramState& program, QObject* job, std::function<void()> abort)
{
    job->setParent(program.widgets.window);  // a job still running when the window goes, goes with it
    program.job = job;
    program.abortJob = std::move(abort);
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
}

void jobEnded(ProgramState& program, QObject* job)
{
    if (program.job != job)
        return;
    program.job = nullptr;
    program.abortJob = {};
    QGuiApplication::restoreOverrideCursor();
    releaseHeldInput(program);
    runWaitingHandlerLater(program);
}

void abortRunningJob(ProgramState& program)
{
    if (!program.job)
        return;
    program.heldInput.clear();
    program.waitingHandlers.clear();
    // Every job ends from the event loop, aborted or not: jobEnded follows, after this.
    program.abortJob();
}

}  // namespace flows
