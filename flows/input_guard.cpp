// SPDX-License-Identifier: MIT
#include "flows/input_guard.h"

#include "flows/state.h"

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

class InputGuard : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (!state().job || !isUserInput(event->type()))
            return false;
        state().heldInput.push_back({receiver, std::unique_ptr<QEvent>(event->clone())});
        return true;
    }
};

}  // namespace

void holdInputWhileJobsRun()
{
    static InputGuard* guard = nullptr;
    if (!guard) {
        guard = new InputGuard(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(guard);
    }
}

void releaseHeldInput()
{
    ProgramState& program = state();
    std::vector<HeldInput> events = std::exchange(program.heldInput, {});
    if (!program.widgets.window || !program.widgets.window->isVisible())
        return;
    for (HeldInput& held : events) {
        if (held.receiver)
            QCoreApplication::postEvent(held.receiver, held.event.release());
    }
}

}  // namespace flows
