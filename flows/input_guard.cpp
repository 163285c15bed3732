// SPDX-License-Identifier: MIT
#include "handlers/input_guard.h"

#include "handlers/state.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <memory>
#include <utility>
#include <vector>

namespace flows {

namespace {

bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::NativeGesture:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

// Qt filters events through an object: this one holds the user's input while a job runs.
class InputGuard : public QObject {
public:
    InputGuard(ProgramState& program, QObject* parent) : QObject(parent), program_(program) { }

    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (!program_.job || !isUserInput(event->type()))
            return false;
        program_.heldInput.push_back({receiver, std::unique_ptr<QEvent>(event->clone())});
        return true;
    }

private:
    ProgramState& program_;
};

}  // namespace

void holdInputWhileJobsRun(ProgramState& program)
{
    // A filter that is deleted leaves the application's filters by itself.
    QCoreApplication::instance()->installEventFilter(new InputGuard(program, program.widgets.window));
}

void releaseHeldInput(ProgramState& program)
{
    std::vector<HeldInput> events = std::exchange(program.heldInput, {});
    if (!program.widgets.window || !program.widgets.window->isVisible())
        return;
    for (HeldInput& held : events) {
        if (held.receiver)
            QCoreApplication::postEvent(held.receiver, held.event.release());
    }
}

}  // namespace flows
