// SPDX-License-Identifier: MIT
#include "app/startup.h"

#include "app/fonts.h"
#include "app/window.h"

#include <QApplication>
#include <QWidget>

namespace app {

int run(const service::Settings& settings)
{
    flows::resetState(service::makeService(settings));
    flows::state().write_tags = settings.write_tags;
    registerFontSubstitutes();
    flows::state().widgets = buildWindow();
    flows::state().widgets.window->show();
    return QApplication::exec();
}

}  // namespace app
