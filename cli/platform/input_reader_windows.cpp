// SPDX-License-Identifier: MIT
// Windows: one thread makes the reads, each when asked, and posts what it got to the event
// loop. A read of a pipe or a console waits until something comes; when the reader goes
// meanwhile, the thread is left to that read (it touches nothing of the reader's any more)
// and ends with the process.
#include "platform/input_reader.h"

#include "text.h"
#include "base/windows_support.h"

#include <QObject>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <windows.h>

namespace cli::platform {

namespace {

constexpr DWORD kPieceBytes = 64 * 1024;

// What the thread and the reader share; the thread keeps it alive as long as it needs it.
struct Shared {
    std::mutex mutex;
    std::condition_variable wake;
    bool asked = false;
    bool gone = false;            // the reader went, or stop() was called
    QObject* receiver = nullptr;  // on the event loop's thread; the pieces are posted to it
    std::function<void(const InputReader::Piece&)> deliver;
};

QString windowsWords(DWORD error)
{
    return systemWords(service::platform::errnoOf(error));
}

void readPieces(std::shared_ptr<Shared> shared, HANDLE input, bool ownsInput)
{
    for (bool ended = false; !ended;) {
        {
            std::unique_lock lock(shared->mutex);
            shared->wake.wait(lock, [&] { return shared->asked || shared->gone; });
            if (shared->gone)
                break;
        }
        InputReader::Piece piece;
        piece.bytes.resize(kPieceBytes);
        DWORD got = 0;
        // No standard input at all reads as an empty one.
        const bool usable = input != nullptr && input != INVALID_HANDLE_VALUE;
        const bool read = usable && ReadFile(input, piece.bytes.data(), kPieceBytes, &got, nullptr);
        const DWORD error = read ? ERROR_SUCCESS : GetLastError();
        piece.bytes.resize(got);
        // The end: nothing read, or the read failed (a pipe whose writing end closed, too).
        piece.ended = ended = !read || got == 0;
        if (usable && !read && error != ERROR_BROKEN_PIPE && error != ERROR_HANDLE_EOF)
            piece.error = windowsWords(error);
        const std::lock_guard lock(shared->mutex);
        shared->asked = false;
        if (shared->gone || !shared->receiver)
            break;
        QMetaObject::invokeMethod(
            shared->receiver,
            [shared, piece] {
                if (!shared->gone && shared->deliver)
                    shared->deliver(piece);
            },
            Qt::QueuedConnection);
    }
    if (ownsInput)
        CloseHandle(input);
}

}  // namespace

struct InputReader::Private {
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    std::unique_ptr<QObject> receiver = std::make_unique<QObject>();
    bool started = false;
    bool ended = false;
};

InputReader::InputReader() : d(new Private)
{
    d->shared->receiver = d->receiver.get();
    d->shared->deliver = [this](const Piece& piece) {
        d->ended = piece.ended;
        if (onPiece)
            onPiece(piece);
    };
}

InputReader::~InputReader()
{
    stop();
    const std::lock_guard lock(d->shared->mutex);
    d->shared->receiver = nullptr;
    d->shared->deliver = nullptr;
}

std::optional<InputReader::Refusal> InputReader::open(const QString& source)
{
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    const bool ownsInput = source != QLatin1String("-");
    if (ownsInput) {
        const std::wstring path = service::platform::longPathForm(source);
        input = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (input == INVALID_HANDLE_VALUE)
            return Refusal{.kind = Refusal::Kind::Failed, .error = windowsWords(GetLastError())};
        // A file on disk and a pipe are read; a device (CON, NUL, a port) is no list.
        const DWORD type = GetFileType(input);
        if (type != FILE_TYPE_DISK && type != FILE_TYPE_PIPE) {
            CloseHandle(input);
            return Refusal{.kind = type == FILE_TYPE_CHAR ? Refusal::Kind::Device : Refusal::Kind::NotAFile,
                           .error = {}};
        }
    }
    std::thread(readPieces, d->shared, input, ownsInput).detach();
    d->started = true;
    return std::nullopt;
}

void InputReader::ask()
{
    if (!d->started || d->ended)
        return;
    const std::lock_guard lock(d->shared->mutex);
    if (d->shared->gone)
        return;
    d->shared->asked = true;
    d->shared->wake.notify_one();
}

void InputReader::stop()
{
    d->ended = true;
    const std::lock_guard lock(d->shared->mutex);
    d->shared->gone = true;
    d->shared->wake.notify_one();
}

}  // namespace cli::platform
