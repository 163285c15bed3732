#include "flows/state.h"

#include <QCoreApplication>
#include <QWidget>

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

void refreshWindow()
{
    QCoreApplication::processEvents();
    if (QWidget* window = state().widgets.window)
        window->repaint();
}

HandlerScope::HandlerScope()
{
    ++state().handlersRunning;
}

HandlerScope::~HandlerScope()
{
    ProgramState& program = state();
    if (--program.handlersRunning == 0 && program.closePending) {
        program.closePending = false;
        if (program.widgets.window)
            program.widgets.window->close();
    }
}
