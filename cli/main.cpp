// SPDX-License-Identifier: MIT
#include "platform/console.h"
#include "platform/folders.h"
#include "run.h"
#include "core/process_guard.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    service::keepSecretsFromOtherProcesses();     // before the token is read
    const cli::platform::ConsoleSession console;  // UTF-8 and escape codes on a Windows console
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("songdl"));
    QCoreApplication::setApplicationVersion(QStringLiteral(SONGDL_VERSION));
    cli::installTranslation();
    return cli::run(cli::platform::programArguments(argc, argv));
}
