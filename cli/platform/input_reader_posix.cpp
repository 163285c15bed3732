// SPDX-License-Identifier: MIT
#include "cli/platform/input_reader.h"

#include "cli/local_names.h"
#include "cli/text.h"

#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cli::platform {

namespace {

constexpr qsizetype kPieceBytes = 64 * 1024;

}  // namespace

struct InputReader::Private {
    int fd = -1;
    bool ownsFd = false;
    bool ended = false;
    std::unique_ptr<QSocketNotifier> notifier;
};

InputReader::InputReader() : d(new Private) { }

InputReader::~InputReader()
{
    d->notifier.reset();
    if (d->ownsFd)
        ::close(d->fd);
}

std::optional<QString> InputReader::open(const QString& source)
{
    if (source == QLatin1String("-")) {
        d->fd = STDIN_FILENO;
    } else {
        d->fd = ::open(localBytes(source).constData(), O_RDONLY | O_CLOEXEC);
        d->ownsFd = d->fd >= 0;
        struct stat file { };
        if (d->fd >= 0 && ::fstat(d->fd, &file) == 0 && S_ISDIR(file.st_mode))
            errno = EISDIR;
        else if (d->fd >= 0)
            errno = 0;
        if (d->fd < 0 || errno != 0)
            return systemWords(errno);
    }
    // No O_NONBLOCK: standard input may be shared with the shell. The notifier says when a
    // read will not wait, and each time only one read is made.
    d->notifier = std::make_unique<QSocketNotifier>(d->fd, QSocketNotifier::Read);
    d->notifier->setEnabled(false);
    QObject::connect(d->notifier.get(), &QSocketNotifier::activated, d->notifier.get(), [this] {
        d->notifier->setEnabled(false);
        Piece piece;
        piece.bytes.resize(kPieceBytes);
        const ssize_t got = ::read(d->fd, piece.bytes.data(), kPieceBytes);
        piece.bytes.resize(std::max<qsizetype>(got, 0));
        if (got == 0) {
            piece.ended = true;
        } else if (got < 0 && errno != EINTR && errno != EAGAIN) {
            piece.error = systemWords(errno);
            piece.ended = true;
        }
        d->ended = piece.ended;
        if (onPiece)
            onPiece(piece);
    });
    return std::nullopt;
}

void InputReader::ask()
{
    if (d->notifier && !d->ended)
        d->notifier->setEnabled(true);
}

void InputReader::stop()
{
    d->ended = true;
    if (d->notifier)
        d->notifier->setEnabled(false);
}

}  // namespace cli::platform
