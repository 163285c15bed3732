// SPDX-License-Identifier: MIT
#pragma once

// The settings file opened for reading without ever waiting, and what it is: a FIFO would
// hold the program in open() where no stop signal ends it, and a device such as /dev/zero
// would be read without end. Only a regular file is to be read. settings_source_posix.cpp for
// Linux, settings_source_windows.cpp for Windows.

#include <QString>

#include <cstdint>

namespace service::platform {

class SettingsSource {
public:
    enum class Kind { Regular, Missing, Folder, Pipe, Device, NotAFile, Unreadable };

    explicit SettingsSource(const QString& path);
    ~SettingsSource();
    SettingsSource(const SettingsSource&) = delete;
    SettingsSource& operator=(const SettingsSource&) = delete;

    Kind kind() const { return kind_; }
    qint64 size() const { return size_; }  // Regular: the size the system gives
    int error() const { return error_; }   // Unreadable, or after a failed read: the errno value

    // Up to `most` bytes into `into`: how many (0 at the end), or -1 when the read failed.
    qint64 read(char* into, qint64 most);

private:
    std::intptr_t handle_ = -1;  // a descriptor, or a Windows HANDLE
    Kind kind_ = Kind::Missing;
    qint64 size_ = 0;
    int error_ = 0;
};

}  // namespace service::platform
