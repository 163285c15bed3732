// SPDX-License-Identifier: MIT
#pragma once

#include "core/body_sink.h"
#include "base/failure.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace service {

// A track file being written: a file with no name yet (or, where the file system cannot
// make one, a hidden temporary name) in the target folder, created by this program with
// mode 0644 less the umask. commit() gives it the final name, replacing whatever stands
// there (a symbolic link included: the link goes, the file it pointed to is untouched).
// Until then an earlier track of that name stays as it was; on any failure, or when the
// object goes without a commit, nothing is left behind. The system's side of each step is
// in service/platform/track_storage.h.
class TrackFile final : public BodySink {
public:
    TrackFile() = default;
    ~TrackFile() override;
    TrackFile(const TrackFile&) = delete;
    TrackFile& operator=(const TrackFile&) = delete;

    bool open(const QString& folder);
    // Appends at the file's end.
    bool write(const QByteArray& bytes) override { return write(bytes.constData(), bytes.size()); }
    bool write(const char* data, qint64 length);
    bool restart() override { return truncate(0); }  // back to an empty file, for a body that starts over
    qint64 size() const override { return size_; }
    // Positioned work on the file while it has no name, for the tags: bytes written at an
    // offset (the file grows when they pass its end), read back exactly, or the file cut or
    // lengthened to a size. False on failure, with error() set.
    bool writeAt(qint64 offset, const char* data, qint64 length);
    bool readAt(qint64 offset, char* data, qint64 length);
    bool truncate(qint64 size);
    // Flushes to disk and names the file; false when that fails (nothing is left then).
    bool commit(const QString& fileName);
    // After a failed commit: the file at the final name is held open by another program
    // (on Windows a player playing it keeps it from being replaced).
    bool inUse() const { return inUse_; }
    void discard();
    // The system's error number of the last open, write, restart or commit that failed (EFBIG
    // past a file-size limit, ENOSPC on a full disk); 0 while none has. fileFailure() names it.
    int error() const override { return error_; }

private:
    std::intptr_t folder_ = -1;  // platform::Handle: a descriptor, or a Windows HANDLE
    std::intptr_t fd_ = -1;
    QByteArray tempName_;  // empty while the file has no name
    qint64 size_ = 0;
    int error_ = 0;
    bool inUse_ = false;
};

// Why a track file name cannot be used (NameUnusable), or nothing when it can: a NUL, or
// more bytes than a file name may hold (255).
std::optional<Failure> fileNameProblem(const QString& fileName);

}  // namespace service
