// SPDX-License-Identifier: MIT
#include "startup.h"

#include "window/fonts.h"
#include "window/window.h"

#include <QApplication>
#include <QWidget>

#include <memory>

namespace app {

int run(const service::Settings& settings)
{
    // The program's one state, handed to every handler. It outlives the window, whose
    // handlers and jobs refer to it: the window is declared after it, so it goes first.
    flows::ProgramState program{
        .service = service::makeService(settings),
        .write_tags = settings.write_tags,
    };
    registerFontSubstitutes();
    buildWindow(program);
    const std::unique_ptr<QWidget> window(program.widgets.window);
    window->show();
    return QApplication::exec();
}

}  // namespace app
