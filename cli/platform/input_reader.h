// SPDX-License-Identifier: MIT
#pragma once

// songdl's batch input, a file or standard input, read one piece at a time without holding
// up the event loop, and only when asked: a slow producer sees its lines fetched as they
// come, endless input is read no faster than it is fetched. A named file is a list on disk or
// a stream (a FIFO, on Windows a pipe); a device is none (it would never end, or wait on a
// terminal) and is refused. Linux: opened without waiting for a FIFO's writer, then a socket
// notifier says when a read will not wait (input_reader_posix.cpp); Windows, whose pipes and
// consoles have no such notice: one thread does the reads, each when asked
// (input_reader_windows.cpp).

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace cli::platform {

class InputReader {
public:
    struct Piece {
        QByteArray bytes;  // may be empty (a read that was interrupted)
        bool ended = false;
        QString error;  // the system's words when the read failed (the input ends there)
    };

    InputReader();
    ~InputReader();
    InputReader(const InputReader&) = delete;
    InputReader& operator=(const InputReader&) = delete;

    // Why a named input is not taken.
    struct Refusal {
        enum class Kind { Failed, Device, NotAFile };
        Kind kind = Kind::Failed;
        QString error;  // Failed: the system's words
    };

    // The file of that name, or standard input for "-". Never waits: a FIFO without a writer
    // yet is open at once, and its lines come when one writes.
    std::optional<Refusal> open(const QString& source);
    // Reads one piece once the input has some, and hands it to onPiece on the event loop.
    // Nothing while a read is under way, after the end, or after stop().
    void ask();
    void stop();  // no more reads, no more onPiece

    std::function<void(const Piece&)> onPiece;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

}  // namespace cli::platform
