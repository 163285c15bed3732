// SPDX-License-Identifier: MIT
#include "cli/batch_file.h"

#include "cli/local_names.h"
#include "cli/text.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {

namespace {

constexpr qsizetype kPieceBytes = 64 * 1024;   // read at a time
constexpr qsizetype kLongestLine = 64 * 1024;  // no query comes near it

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

}  // namespace

BatchLine parseBatchLine(const QByteArray& bytes, int number, const QString& defaultKey)
{
    QString line = QString::fromUtf8(bytes);
    if (line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    if (line.trimmed().isEmpty() || line.trimmed().startsWith(QLatin1Char('#')))
        return {};
    const qsizetype tab = line.indexOf(QLatin1Char('\t'));
    if (tab < 0)
        return {Query{defaultKey, line}, {}};
    const auto key = libraryKey(line.left(tab));
    if (!key)
        return {std::nullopt, unknownLibrary(line.left(tab), number)};
    return {Query{*key, line.mid(tab + 1)}, {}};
}

BatchInput::~BatchInput()
{
    notifier_.reset();
    if (ownsFd_)
        ::close(fd_);
}

std::optional<QString> BatchInput::open(const QString& source, const QString& defaultKey)
{
    defaultKey_ = defaultKey;
    source_ = shownName(source);
    if (source == QLatin1String("-")) {
        fd_ = STDIN_FILENO;
    } else {
        fd_ = ::open(localBytes(source).constData(), O_RDONLY | O_CLOEXEC);
        ownsFd_ = fd_ >= 0;
        struct stat file { };
        if (fd_ >= 0 && ::fstat(fd_, &file) == 0 && S_ISDIR(file.st_mode))
            errno = EISDIR;
        else if (fd_ >= 0)
            errno = 0;
        if (fd_ < 0 || errno != 0)
            return Text::tr("Cannot read the batch file \"%1\": %2.").arg(source_, systemError(errno));
    }
    // No O_NONBLOCK: standard input may be shared with the shell. The notifier says when a
    // read will not wait, and each time only one read is made.
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    notifier_->setEnabled(false);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { read(); });
    return std::nullopt;
}

void BatchInput::read()
{
    notifier_->setEnabled(false);
    const qsizetype had = pending_.size();
    pending_.resize(had + kPieceBytes);
    const ssize_t got = ::read(fd_, pending_.data() + had, kPieceBytes);
    pending_.resize(had + std::max<qsizetype>(got, 0));
    if (got == 0) {
        ended_ = true;
    } else if (got < 0 && errno != EINTR && errno != EAGAIN) {
        readError_ = Text::tr("Cannot read the batch file \"%1\": %2.").arg(source_, systemError(errno));
        ended_ = true;
    }
    if (onReadable)
        onReadable();
}

std::optional<BatchLine> BatchInput::next()
{
    for (;;) {
        const qsizetype end = pending_.indexOf('\n', from_);
        const bool lastLine = end < 0 && ended_ && from_ < pending_.size();
        if (end >= 0 || lastLine) {
            const qsizetype lineEnd = end >= 0 ? end : pending_.size();
            if (lineEnd - from_ > kLongestLine)
                return tooLong();
            const BatchLine line = parseBatchLine(pending_.mid(from_, lineEnd - from_), ++lineNumber_, defaultKey_);
            from_ = lineEnd + 1;
            if (line.query || !line.problem.isEmpty())
                return line;
            continue;
        }
        if (ended_) {
            if (readError_.isEmpty())
                return std::nullopt;
            return BatchLine{std::nullopt, std::exchange(readError_, QString())};
        }
        // Less than a line is left: keep it, and wait for more.
        pending_.remove(0, from_);
        from_ = 0;
        if (pending_.size() > kLongestLine)
            return tooLong();
        notifier_->setEnabled(true);
        return std::nullopt;
    }
}

BatchLine BatchInput::tooLong()
{
    const int number = lineNumber_ + 1;
    stop();
    return {std::nullopt, Text::tr("Line %1 of the batch is longer than %2 bytes.").arg(number).arg(kLongestLine)};
}

void BatchInput::stop()
{
    ended_ = true;
    pending_.clear();
    from_ = 0;
    if (notifier_)
        notifier_->setEnabled(false);
}

}  // namespace cli
