#include "cli/run.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("songdl"));
    QCoreApplication::setApplicationVersion(QStringLiteral(SONGDL_VERSION));
    cli::installTranslation();
    return cli::run(QCoreApplication::arguments());
}
