// SPDX-License-Identifier: MIT
#include "flows/state.h"

#include "flows/input_guard.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>

#include <utility>

namespace flows {

namespace {

// The oldest waiting handler, once control is back in the event loop. A job started by then
// (by input handed over before it) takes the queue over: its end posts this again.
void runWaitingHandlerLater()
{
    if (state().waitingHandlers.empty())
        return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            ProgramState& program = state();
            if (program.job || program.waitingHandlers.empty())
                return;
            // A closed window takes the presses made for it along.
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
}

bool handlerMayStart(void (*handler)())
{
    ProgramState& program = state();
    if (!program.job)
        return true;
    program.waitingHandlers.push_back(handler);
    return false;
}

void jobStarted(QObject* job, std::function<void()> abort)
{
    ProgramState& program = state();
    job->setParent(program.widgets.window);  // a job still running when the window goes, goes with it
    program.job = job;
    program.abortJob = std::move(abort);
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
}

void jobEnded(QObject* job)
{
    ProgramState& program = state();
    if (program.job != job)
        return;
    program.job = nullptr;
    program.abortJob = {};
    QGuiApplication::restoreOverrideCursor();
    releaseHeldInput();
    runWaitingHandlerLater();
}

void abortRunningJob()
{
    ProgramState& program = state();
    if (!program.job)
        return;
    program.heldInput.clear();
    program.waitingHandlers.clear();
    // The job ends from the event loop, after this.
    program.abortJob();
}

}  // namespace flows
