// SPDX-License-Identifier: MIT
#include "output.h"

#include "display_width.h"
#include "text.h"

#include <QCoreApplication>
#include <QMutex>

#include <cerrno>

namespace cli {

namespace {

// Qt calls its message handler, a plain function, on whichever thread logs a message, and
// that handler writes through writeText: what a failed write leaves must be reachable from
// there, so it is kept here, for the process, under a lock. failureHandler is set and
// cleared by the OutputWatch of the run.
QMutex failureLock;
OutputState state = OutputState::Open;
QString firstFailure;
std::function<void()> failureHandler;

void callFailureHandler()
{
    std::function<void()> handler;
    {
        const QMutexLocker locker(&failureLock);
        handler = failureHandler;
    }
    if (handler)
        handler();
}

void noteFailure(FILE* stream, int error)
{
    const QMutexLocker locker(&failureLock);
    if (state != OutputState::Open)
        return;
    // The reader has gone (`songdl ... | head -1`): nobody is left to tell anything to, so
    // it is no error to report; the run stops as it would on SIGPIPE.
    if (error == EPIPE) {
        state = OutputState::Closed;
    } else {
        state = OutputState::Failed;
        const QString streamName = stream == stderr ? Text::tr("standard error") : Text::tr("standard output");
        firstFailure = Text::tr("Cannot write to %1: %2.").arg(streamName, systemWords(error));
    }
    if (auto* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(app, &callFailureHandler, Qt::QueuedConnection);
    }
}

void messageToStderr(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    writeText(stderr, qFormatLogMessage(type, context, terminalSafe(message)) + QLatin1Char('\n'));
}

}  // namespace

bool writeText(FILE* stream, const QString& text)
{
    // Once a reader has gone, nothing more is written anywhere: the run ends quietly.
    if (outputState() == OutputState::Closed)
        return false;
    const QByteArray bytes = text.toUtf8();
    errno = 0;
    const size_t written = std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    if (written == static_cast<size_t>(bytes.size()) && std::fflush(stream) == 0)
        return true;
    noteFailure(stream, errno != 0 ? errno : EIO);
    std::clearerr(stream);
    return false;
}

OutputState outputState()
{
    const QMutexLocker locker(&failureLock);
    return state;
}

QString outputFailure()
{
    const QMutexLocker locker(&failureLock);
    return firstFailure;
}

OutputWatch::OutputWatch(std::function<void()> onFailure)
{
    {
        const QMutexLocker locker(&failureLock);
        failureHandler = std::move(onFailure);
    }
    previous_ = qInstallMessageHandler(messageToStderr);
}

OutputWatch::~OutputWatch()
{
    qInstallMessageHandler(previous_);
    const QMutexLocker locker(&failureLock);
    failureHandler = {};
}

QByteArray terminalSafeJson(const QByteArray& json)
{
    // Such characters stand only inside JSON strings, where an escape means the same.
    // QJsonDocument escapes those below U+0020 itself; a line's end stays as it is.
    QString safe;
    for (const char32_t c : QString::fromUtf8(json).toStdU32String()) {
        if (c >= 0x7F && actsOnTerminal(c))
            safe += QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
        else
            safe += QString::fromUcs4(&c, 1);
    }
    return safe.toUtf8();
}

}  // namespace cli
