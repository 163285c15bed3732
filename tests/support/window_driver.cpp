// SPDX-License-Identifier: MIT
#include "window_driver.h"

#include "app/fonts.h"
#include "app/window.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

flows::Widgets openWindow(const service::Service& service)
{
    flows::resetState(service);
    app::registerFontSubstitutes();
    const flows::Widgets w = app::buildWindow();
    flows::state().widgets = w;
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

void waitForHandlers(int timeoutMs)
{
    const bool done = QTest::qWaitFor(
        [] {
            const flows::ProgramState& program = flows::state();
            return !program.job && program.heldInput.empty() && program.waitingHandlers.empty();
        },
        timeoutMs);
    if (!done)
        QFAIL("the handlers' work did not end");
}

void pressSearch(const flows::Widgets& w, const QString& library, const QString& query)
{
    w.xialalan->setCurrentText(library);
    w.namee_Entry->setText(query);
    QTest::mouseClick(w.button, Qt::LeftButton);
    waitForHandlers();
}

void doubleClickRow(const flows::Widgets& w, int row)
{
    const QListWidgetItem* item = w.confirmLabel->item(row);
    if (!item) {
        qWarning("no row %d to double-click", row);
        return;
    }
    QTest::mouseDClick(w.confirmLabel->viewport(), Qt::LeftButton, {}, w.confirmLabel->visualItemRect(item).center());
    waitForHandlers();
}

QStringList filesHere()
{
    return QDir::current().entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray contentsOf(const QString& name)
{
    QFile file(QDir::current().filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}
