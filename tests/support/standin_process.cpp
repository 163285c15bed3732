// SPDX-License-Identifier: MIT
#include "standin_process.h"

#include <QFile>
#include <QJsonDocument>
#include <QProcessEnvironment>
#include <QStringList>

#include <csignal>
#include <sys/prctl.h>

StandinProcess startStandin(const QString& binDir, const QString& token, const QString& logPath,
                            const QStringList& more)
{
    StandinProcess standin;
    standin.process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("STANDIN_COOKIE_TOKEN"), token);
    standin.process->setProcessEnvironment(env);
    standin.process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Should the test crash, the stand-in goes with it.
    standin.process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    QStringList arguments{QStringLiteral("--port"), QStringLiteral("0")};
    if (!logPath.isEmpty())
        arguments << QStringLiteral("--log") << logPath;
    arguments << more;
    standin.process->start(binDir + QStringLiteral("/standin-service"), arguments);
    // Its first line names both ports: "service 127.0.0.1:P media 127.0.0.1:M".
    if (!standin.process->waitForStarted(10'000))
        return standin;
    while (!standin.process->canReadLine() && standin.process->waitForReadyRead(10'000)) { }
    const QStringList words = QString::fromUtf8(standin.process->readLine()).split(QLatin1Char(' '));
    if (words.size() == 4 && words.at(0) == QLatin1String("service")) {
        standin.serviceHost = words.at(1);
        standin.mediaHost = words.at(3).trimmed();
    }
    return standin;
}

bool stopStandin(StandinProcess& standin)
{
    if (!standin.process)
        return false;
    standin.process->terminate();
    const bool ended = standin.process->waitForFinished(10'000);
    if (!ended)
        standin.process->kill();
    const bool clean =
        ended && standin.process->exitStatus() == QProcess::NormalExit && standin.process->exitCode() == 0;
    standin.process.reset();
    return clean;
}

QList<QJsonObject> newLogEntries(const QString& logPath, qint64& offset)
{
    QList<QJsonObject> entries;
    QFile log(logPath);
    if (!log.open(QIODevice::ReadOnly) || !log.seek(offset))
        return entries;
    const QByteArray text = log.readAll();
    const qsizetype end = text.lastIndexOf('\n') + 1;
    offset += end;
    for (const QByteArray& line : text.left(end).split('\n')) {
        if (!line.isEmpty())
            entries.append(QJsonDocument::fromJson(line).object());
    }
    return entries;
}

QStringList standinFaultNames(const QString& binDir)
{
    QProcess list;
    list.start(binDir + QStringLiteral("/standin-service"), {QStringLiteral("--list-faults")});
    if (!list.waitForFinished(10'000))
        return {};
    QStringList names = QString::fromUtf8(list.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    names.sort();
    return names;
}
