// SPDX-License-Identifier: MIT
#pragma once

// The test proxy (standin-proxy) as a process of the test, logging one line a request.

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringList>

#include <memory>

namespace songdl_test {

// A proxy in front of the stand-in (standin-proxy, forwarding unless told otherwise).
struct Proxy {
    Proxy() = default;
    Proxy(Proxy&&) = default;
    ~Proxy()
    {
        if (process) {
            process->terminate();
            process->waitForFinished();
        }
    }
    std::unique_ptr<QProcess> process;
    QString host;  // "127.0.0.1:PORT"
    QString logPath;
    QStringList requests() const
    {
        QFile log(logPath);
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts)
                                             : QStringList();
    }
};
inline Proxy startProxy(const QString& folder, const QStringList& arguments = {})
{
    Proxy proxy;
    proxy.logPath = folder + QStringLiteral("/proxy-%1.log").arg(QRandomGenerator::global()->generate());
    proxy.process = std::make_unique<QProcess>();
    proxy.process->start(QStringLiteral(SONGDL_BIN_DIR "/standin-proxy"),
                         QStringList{QStringLiteral("--log"), proxy.logPath} + arguments);
    while (proxy.process->waitForStarted() && !proxy.process->canReadLine()
           && proxy.process->waitForReadyRead(10'000)) { }
    const QStringList words = QString::fromUtf8(proxy.process->readLine()).trimmed().split(u' ');
    if (words.size() == 2 && words.at(0) == QLatin1String("proxy"))
        proxy.host = words.at(1);
    return proxy;
}

}  // namespace songdl_test
