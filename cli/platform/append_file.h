// SPDX-License-Identifier: MIT
#pragma once

// A file that lines are added to by several runs at once (songdl's --archive): every append
// is one write at the file's end as the system finds it at that moment, so no run loses or
// tears another's line. Linux: O_APPEND (append_file_posix.cpp); Windows: a handle with
// append access only (append_file_windows.cpp).

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace cli::platform {

class AppendFile {
public:
    AppendFile() = default;
    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    // Opens the file for appending, made when missing, and gives what it holds; nothing when
    // it cannot be opened or read (errno says why).
    std::optional<QByteArray> open(const QString& path);
    bool isOpen() const { return handle_ != -1; }
    // Adds the bytes in one write; false when not all of them went (errno says why).
    bool append(const QByteArray& bytes);

private:
    std::intptr_t handle_ = -1;  // a descriptor, or a Windows HANDLE
};

}  // namespace cli::platform
