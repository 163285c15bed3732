// SPDX-License-Identifier: MIT
// Writing the request log.

#include "request_log.h"

#include "json_text.h"

#include <httplib.h>

#include <QJsonArray>

#include <chrono>

namespace standin {

namespace {

// Milliseconds on a steady clock since the log's first use: when each request arrived, so that
// tests can measure the waits between them.
qint64 elapsedMs()
{
    using Clock = std::chrono::steady_clock;
    // Set once, on the first call, and before the second clock reading below, so the first request
    // gets about 0 and no value is negative.
    static const Clock::time_point start = Clock::now();
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

QJsonObject describe(const char* port, const httplib::Request& request)
{
    QJsonArray headers;
    // Pairs in an array rather than an object keyed by name, so a header sent twice keeps both
    // values.
    for (const auto& [name, value] : request.headers)
        headers.append(QJsonArray{text(name), text(value)});

    QJsonObject entry;
    entry["port"] = QString::fromLatin1(port);
    entry["method"] = text(request.method);
    entry["target"] = text(request.target);
    entry["headers"] = headers;
    entry["body"] = text(request.body);
    entry["ms"] = elapsedMs();
    return entry;
}

}  // namespace

bool openRequestLog(RequestLog& log, const std::string& path)
{
    log.file = std::fopen(path.c_str(), "a");
    return log.file != nullptr;
}

void closeRequestLog(RequestLog& log)
{
    // Clearing the pointer under the same lock as the write means no line is cut off by the close,
    // and a second close does nothing.
    std::lock_guard<std::mutex> lock(log.mutex);
    if (log.file)
        std::fclose(log.file);
    log.file = nullptr;
}

void logRequest(RequestLog& log, const char* port, const httplib::Request& request)
{
    if (!log.file)
        return;
    const QByteArray line = QJsonDocument(describe(port, request)).toJson(QJsonDocument::Compact) + '\n';
    // The line is built before the lock is taken, so threads wait only for the write; lines can
    // therefore land slightly out of "ms" order.
    std::lock_guard<std::mutex> lock(log.mutex);
    // Checked again because closeRequestLog may have run while the line was being built.
    if (!log.file)
        return;
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), log.file);
    std::fflush(log.file);
}

}  // namespace standin
