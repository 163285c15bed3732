/*
 * Drops user input across the application while handlers run. A filter on the application object
 * sees events before their receivers do, and checks the shared handlersRunning count each time, so
 * it stays installed and simply goes idle at zero.
 */
#include "app/input_guard.h"

#include "flows/state.h"
#include "service/blocking_wait.h"

#include <QCoreApplication>
#include <QEvent>

namespace {

bool isUserInput(QEvent::Type type)
{
    // Close is not listed, so it falls to default and still gets through.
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

    bool eventFilter(QObject*, QEvent* event) override
    {
        // True ends delivery here: the event is lost, not queued.
        return state().handlersRunning > 0 && isUserInput(event->type());
    }
};

}  // namespace

void guardInputDuringHandlers()
{
    // Static, so repeated calls install one filter; the application object must already exist.
    static InputGuard* guard = nullptr;
    if (!guard) {
        guard = new InputGuard(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(guard);
    }
    service::setInputGuarded(true);
}
