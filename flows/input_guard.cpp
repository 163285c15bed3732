// SPDX-License-Identifier: MIT
#include "flows/input_guard.h"

#include "flows/state.h"
#include "service/blocking_wait.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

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

struct HeldEvent {
    QPointer<QObject> receiver;
    std::unique_ptr<QEvent> event;
};

std::vector<HeldEvent>& held()
{
    static std::vector<HeldEvent> events;
    return events;
}

class InputGuard : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (state().handlersRunning == 0 || !isUserInput(event->type()))
            return false;
        held().push_back({receiver, std::unique_ptr<QEvent>(event->clone())});
        return true;
    }
};

}  // namespace

void holdInputDuringHandlers()
{
    static InputGuard* guard = nullptr;
    if (!guard) {
        guard = new InputGuard(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(guard);
    }
    service::setInputGuarded(true);
}

void releaseHeldInput(bool dropped)
{
    std::vector<HeldEvent> events = std::exchange(held(), {});
    if (dropped)
        return;
    for (HeldEvent& held : events) {
        if (held.receiver)
            QCoreApplication::postEvent(held.receiver, held.event.release());
    }
}

}  // namespace flows
