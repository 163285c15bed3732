// SPDX-License-Identifier: MIT
#include "cli/local_names.h"
#include "cli/platform/console.h"
#include "cli/run.h"
#include "service/process_guard.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    service::keepSecretsFromOtherProcesses();     // before the token is read
    const cli::platform::ConsoleSession console;  // UTF-8 and escape codes on a Windows console
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("songdl"));
    QCoreApplication::setApplicationVersion(QStringLiteral(SONGDL_VERSION));
    cli::installTranslation();
    // Not QCoreApplication::arguments(): a folder's name must keep bytes that are not UTF-8.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << cli::fromLocalBytes(argv[i]);
    return cli::run(arguments);
}
