// SPDX-License-Identifier: MIT
#include "cli/run.h"
#include "service/process_guard.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    service::keepSecretsFromOtherProcesses();  // before the token is read
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("songdl"));
    QCoreApplication::setApplicationVersion(QStringLiteral(SONGDL_VERSION));
    cli::installTranslation();
    return cli::run(QCoreApplication::arguments());
}
