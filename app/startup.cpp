#include "app/startup.h"

#include "app/fonts.h"
#include "app/window.h"

#include <QApplication>
#include <QWidget>

int run(const service::Settings& settings)
{
    resetState(service::makeService(settings));
    registerFontSubstitutes();
    state().widgets = buildWindow();
    state().widgets.window->show();
    return QApplication::exec();
}
