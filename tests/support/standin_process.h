// SPDX-License-Identifier: MIT
#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

// The built standin-service on a free loopback port, stopped by stopStandin.
struct StandinProcess {
    std::unique_ptr<QProcess> process;
    QString serviceHost;  // "127.0.0.1:PORT", empty when it did not start
    QString mediaHost;    // "127.0.0.1:PORT" of the media port
};

// token is the cookie token the service expects (empty: none); logPath, when given,
// receives its log of every request; more are further options (--latency-ms MS).
StandinProcess startStandin(const QString& binDir, const QString& token = {}, const QString& logPath = {},
                            const QStringList& more = {});
// Asks it to stop (SIGTERM) and waits, so it closes its ports cleanly; true when it then
// exited with status 0 (a sanitizer report in it makes that false).
bool stopStandin(StandinProcess& standin);

// Every fault name the built stand-in knows (standin-service --list-faults), sorted.
QStringList standinFaultNames(const QString& binDir);

// The entries of its request log (one JSON object a request) written after offset, which
// moves past them; a line still being written waits for the next call.
QList<QJsonObject> newLogEntries(const QString& logPath, qint64& offset);
