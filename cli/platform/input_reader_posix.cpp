// SPDX-License-Identifier: MIT
#include "platform/input_reader.h"

#include "local_names.h"
#include "text.h"

#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cli::platform {

namespace {

constexpr qsizetype kPieceBytes = 64 * 1024;

// A file on disk and a FIFO are read; a folder cannot be (said as the system says it), and a
// device is no list: /dev/zero would never end, a terminal wants "-".
std::optional<InputReader::Refusal> refusalOf(int fd)
{
    using Kind = InputReader::Refusal::Kind;
    struct stat file { };
    if (::fstat(fd, &file) != 0)
        return InputReader::Refusal{.kind = Kind::Failed, .error = systemWords(errno)};
    if (S_ISREG(file.st_mode) || S_ISFIFO(file.st_mode))
        return std::nullopt;
    if (S_ISDIR(file.st_mode))
        return InputReader::Refusal{.kind = Kind::Failed, .error = systemWords(EISDIR)};
    if (S_ISCHR(file.st_mode) || S_ISBLK(file.st_mode))
        return InputReader::Refusal{.kind = Kind::Device, .error = {}};
    return InputReader::Refusal{.kind = Kind::NotAFile, .error = {}};
}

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

std::optional<InputReader::Refusal> InputReader::open(const QString& source)
{
    if (source == QLatin1String("-")) {
        d->fd = STDIN_FILENO;
    } else {
        // O_NONBLOCK: opening a FIFO waits for a writer otherwise, in a call no stop signal
        // ends. The reads wait on the notifier instead, with the event loop (and the signals)
        // running.
        d->fd = ::open(localBytes(source).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (d->fd < 0)
            return Refusal{.kind = Refusal::Kind::Failed, .error = systemWords(errno)};
        d->ownsFd = true;
        if (const auto refusal = refusalOf(d->fd))
            return refusal;
    }
    // Standard input keeps its mode: it may be shared with the shell. The notifier says when
    // a read will not wait, and each time only one read is made.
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
