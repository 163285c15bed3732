// SPDX-License-Identifier: MIT
#pragma once

// A file that lines are added to by several runs at once (songdl's --archive): every append
// is one write at the file's end as the system finds it at that moment, so no run loses or
// tears another's line. An append is made under a lock that the runs sharing the file take in
// turn, so that one which did not go whole can be cut back without cutting another run's
// line. Linux: O_APPEND and flock (append_file_posix.cpp); Windows: writes at the end of file
// offset and LockFileEx (append_file_windows.cpp).

#include "platform/file_kind.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <optional>

namespace cli::platform {

// Whether opening makes a missing file: a run that only reads the file (a dry run) leaves none.
enum class Missing { Make, Leave };

class AppendFile {
public:
    AppendFile() = default;
    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    // Opens the file for appending, made when missing (Missing::Make), without ever waiting (a
    // FIFO is refused, not waited on). False when it cannot be opened (errno says why: ENOENT
    // for a missing file left so) or is not a regular file (kind() says what it is).
    bool open(const QString& path, Missing missing = Missing::Make);
    FileKind kind() const { return kind_; }
    bool isOpen() const { return handle_ != -1; }
    // The file from its start, for reading once after open; false when it cannot be read.
    bool openReader(QFile& reader);

    // Held by one append at a time among the runs sharing the file.
    bool lock();
    void unlock();
    // The file's size now; nothing when the system cannot say (errno says why).
    std::optional<std::int64_t> size();
    // The byte at that offset; nothing when it cannot be read.
    std::optional<char> byteAt(std::int64_t offset);
    // Adds the bytes in one write; false when not all of them went (errno says why).
    bool append(const QByteArray& bytes);
    // Cuts the file back to that size (an append that did not go whole).
    bool cutTo(std::int64_t size);

private:
    std::intptr_t handle_ = -1;  // a descriptor, or a Windows HANDLE
    FileKind kind_ = FileKind::Regular;
    QString path_;
};

}  // namespace cli::platform
