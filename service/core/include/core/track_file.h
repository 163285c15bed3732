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
// in service/core/platform/track_storage.h.
class TrackFile final : public BodySink {
public:
    TrackFile() = default;
    ~TrackFile() override;
    TrackFile(const TrackFile&) = delete;
    TrackFile& operator=(const TrackFile&) = delete;

    bool open(const QString& folder);
    // The same in a folder held open by its caller (a TrackFolder), which outlives the file;
    // or, with takeOver, one the file closes when it is done with it (also when this fails).
    bool openIn(std::intptr_t folder, bool takeOver = false);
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
    // Flushes what was written to disk: blocking work, which a worker thread may do while the
    // file has no name, so that commit has nothing left to wait for. False on failure, with
    // error() set.
    bool flush();
    // Flushes to disk and names the file; false when that fails (nothing is left then).
    bool commit(const QString& fileName);
    // After a failed commit: the file at the final name is held open by another program
    // (on Windows a player playing it keeps it from being replaced).
    bool inUse() const { return inUse_; }
    void discard();
    // The folder the file is in (a platform::Handle), while it is open.
    std::intptr_t folder() const { return folder_; }
    // The system's error number of the last open, write, restart or commit that failed (EFBIG
    // past a file-size limit, ENOSPC on a full disk); 0 while none has. fileFailure() names it.
    int error() const override { return error_; }

private:
    std::intptr_t folder_ = -1;  // platform::Handle: a descriptor, or a Windows HANDLE
    bool ownsFolder_ = false;    // opened by open(folder), closed with the file
    std::intptr_t fd_ = -1;
    QByteArray tempName_;  // empty while the file has no name
    qint64 size_ = 0;
    int error_ = 0;
    bool inUse_ = false;
    bool unflushed_ = false;  // written to since the last flush
};

// A file of that name in folder (empty: the current one), as reports show its path.
QString pathIn(const QString& folder, const QString& fileName);

// The folder the tracks of a queue are saved in, held open from the start: every file of
// theirs is opened, checked and named relative to it, never through the process's current
// folder, and the folder stays the one opened even when its path comes to name another.
class TrackFolder {
public:
    // Opens path (empty: the current folder, as it is now); isOpen() says whether it could be.
    explicit TrackFolder(const QString& path) : TrackFolder(path, path) { }
    // The same, its tracks' paths beginning with shownPath (the absolute form reports show).
    TrackFolder(const QString& path, QString shownPath);
    // Takes over a folder the caller opened (a front end that opens its folder by the very
    // bytes of its name); path is how the tracks' paths begin.
    TrackFolder(std::intptr_t handle, QString path);
    ~TrackFolder();
    TrackFolder(const TrackFolder&) = delete;
    TrackFolder& operator=(const TrackFolder&) = delete;

    bool isOpen() const { return handle_ != -1; }
    std::intptr_t handle() const { return handle_; }
    const QString& path() const { return path_; }
    // The path of a file of that name in the folder, for the reports.
    QString filePath(const QString& fileName) const;
    // Something stands at that name: a file, a folder, a link (also one pointing nowhere).
    // A name with folders ("a/b/c.MP3") is looked up folder by folder, never through a link:
    // nothing stands there when a folder of it is missing, a link or no folder.
    bool has(const QString& fileName) const;

private:
    std::intptr_t handle_ = -1;  // platform::Handle
    QString path_;
};

// The folder a track of that name ("singer/album/title.MP3") goes in below folder: each of
// its folders opened relative to the one before, made when missing, never through a link.
// A flat name's folder is folder itself (its handle, not to be closed: owned is false).
// Otherwise handle is the folder's own, for TrackFile::openIn with takeOver; on failure it
// is -1 and failure says why (FolderRefused naming the folder's path for a link or a file).
struct TrackSubfolder {
    std::intptr_t handle = -1;
    bool owned = false;
    Failure failure;
};
TrackSubfolder openTrackSubfolder(const TrackFolder& folder, const QString& fileName);

// Why a track file name cannot be used (NameUnusable), or nothing when it can: a NUL, or
// more bytes than a file name may hold (255).
std::optional<Failure> fileNameProblem(const QString& fileName);

}  // namespace service
