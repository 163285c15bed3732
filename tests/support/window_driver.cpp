// SPDX-License-Identifier: MIT
#include "window_driver.h"

#include "window/fonts.h"
#include "window/window.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

flows::Widgets openWindow(flows::ProgramState& program, const service::Service& service)
{
    program = flows::ProgramState{.service = service};
    app::registerFontSubstitutes();
    app::buildWindow(program);
    const flows::Widgets w = program.widgets;
    w.window->show();
    if (!QTest::qWaitForWindowExposed(w.window))
        qWarning("the window did not come on screen");
    return w;
}

QStringList listedRows(const flows::Widgets& w)
{
    QStringList rows;
    for (int i = 0; i < w.confirmLabel->count(); ++i)
        rows.append(w.confirmLabel->item(i)->text());
    return rows;
}

void waitForHandlers(const flows::ProgramState& program, int timeoutMs)
{
    const bool done = QTest::qWaitFor(
        [&program] { return !program.job && program.heldInput.empty() && program.waitingHandlers.empty(); }, timeoutMs);
    if (!done)
        QFAIL("the handlers' work did not end");
}

void pressSearch(const flows::ProgramState& program, const QString& library, const QString& query)
{
    const flows::Widgets& w = program.widgets;
    w.xialalan->setCurrentText(library);
    w.namee_Entry->setText(query);
    QTest::mouseClick(w.button, Qt::LeftButton);
    waitForHandlers(program);
}

void doubleClickRow(const flows::ProgramState& program, int row)
{
    const flows::Widgets& w = program.widgets;
    const QListWidgetItem* item = w.confirmLabel->item(row);
    if (!item) {
        qWarning("no row %d to double-click", row);
        return;
    }
    QTest::mouseDClick(w.confirmLabel->viewport(), Qt::LeftButton, {}, w.confirmLabel->visualItemRect(item).center());
    waitForHandlers(program);
}
