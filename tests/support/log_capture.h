// SPDX-License-Identifier: MIT
#pragma once

#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

// While it lives, every songdl logging category is on and every message of the process is
// kept as "category: message"; only those of other categories are printed as before.
class LogCapture {
public:
    LogCapture()
    {
        const QMutexLocker lock(&mutex());
        lines().clear();
        previous() = qInstallMessageHandler(&LogCapture::keep);
        QLoggingCategory::setFilterRules(QStringLiteral("songdl.*=true"));
    }
    ~LogCapture()
    {
        QLoggingCategory::setFilterRules({});
        qInstallMessageHandler(previous());
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList taken() const
    {
        const QMutexLocker lock(&mutex());
        return lines();
    }

private:
    static QMutex& mutex()
    {
        static QMutex m;
        return m;
    }
    static QStringList& lines()
    {
        static QStringList kept;
        return kept;
    }
    static QtMessageHandler& previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static void keep(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        const QString category = QString::fromLatin1(context.category ? context.category : "default");
        {
            const QMutexLocker lock(&mutex());
            lines().append(category + QStringLiteral(": ") + message);
        }
        if (!category.startsWith(QLatin1String("songdl.")) && previous())
            previous()(type, context, message);
    }
};
