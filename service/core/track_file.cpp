// SPDX-License-Identifier: MIT
#include "core/track_file.h"

#include "platform/track_storage.h"
#include "rules/windows_names.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>
#include <cerrno>

namespace service {

namespace {

// Writes a track into a temporary file in an open folder and gives it its final name only on
// commit, so a partial download never stands under that name. A TrackFile is opened with open() or
// openIn(), then written, read or truncated, and ends with commit() or discard(); commit() itself
// ends in discard(), which lets go of the file and of an owned folder. Failed calls leave an errno
// value in error_. TrackFolder holds a folder's handle, and openTrackSubfolder() walks a name with
// "/" in it down to the folder its file goes in.
constexpr qsizetype kNameMaxBytes = 255;

// A short name of its own, so it fits however long the track's name is.
QByteArray temporaryName()
{
    // A 64-bit number has at most 13 digits in base 36, so the name takes at most 8 + 13 + 5 = 26
    // bytes.
    return QByteArrayLiteral(".songdl-") + QByteArray::number(QRandomGenerator::global()->generate64(), 36)
        + QByteArrayLiteral(".part");
}

platform::Handle openNamed(platform::Handle folder, QByteArray& name)
{
    platform::Handle file = platform::kNoHandle;
    for (int tries = 0; tries < 16; ++tries) {
        name = temporaryName();
        if (platform::createNamed(folder, name, file) != platform::Outcome::NameTaken)
            break;
    }
    // A name left here would make discard() remove a file this object did not create.
    if (file == platform::kNoHandle)
        name.clear();
    return file;
}

}  // namespace

TrackFile::~TrackFile()
{
    discard();
}

bool TrackFile::open(const QString& folder)
{
    discard();
    error_ = 0;
    const platform::Handle opened = platform::openFolder(folder);
    if (opened == platform::kNoHandle) {
        error_ = errno;
        return false;
    }
    if (!openIn(opened)) {
        platform::closeFolder(opened);
        return false;
    }
    // Ownership is taken only now: on a failure openIn() has left the folder open, and the branch
    // above closes it once.
    ownsFolder_ = true;
    return true;
}

// With takeOver the folder is closed by discard(), also when this call fails. Without it the
// caller keeps the handle open until commit() or discard() is through, as temporary names are
// resolved in it.
bool TrackFile::openIn(std::intptr_t folder, bool takeOver)
{
    discard();
    error_ = 0;
    folder_ = folder;
    ownsFolder_ = takeOver;
    // Unnamed until committed: a download cut by the end of the program leaves nothing.
    fd_ = platform::createUnnamed(folder_);
    // Taken on Windows, which has no unnamed files here, and where a Linux file system refuses
    // O_TMPFILE.
    if (fd_ == platform::kNoHandle)
        fd_ = openNamed(folder_, tempName_);
    if (fd_ == platform::kNoHandle) {
        // Read before discard(), whose closing calls may change errno.
        error_ = errno;
        discard();
        return false;
    }
    size_ = 0;
    unflushed_ = true;  // a new file: flushed once at least, also when nothing is written to it
    return true;
}

bool TrackFile::write(const char* data, qint64 length)
{
    return writeAt(size_, data, length);
}

bool TrackFile::writeAt(qint64 offset, const char* data, qint64 length)
{
    // Set before the call, since a write that fails may already have put some bytes through.
    unflushed_ = true;
    if (!platform::writeAt(fd_, offset, data, length)) {
        error_ = errno != 0 ? errno : ENOSPC;
        return false;
    }
    // The furthest end written: with size_ at 100, 20 bytes at 10 leave it at 100, and 20 bytes at
    // 90 make it 110. write() appends there.
    size_ = std::max(size_, offset + length);
    return true;
}

// Reads the whole length or fails; a read past the end gives EIO, not a short count.
bool TrackFile::readAt(qint64 offset, char* data, qint64 length)
{
    if (platform::readAt(fd_, offset, data, length))
        return true;
    error_ = errno != 0 ? errno : EIO;
    return false;
}

bool TrackFile::truncate(qint64 size)
{
    unflushed_ = true;
    if (!platform::truncateTo(fd_, size)) {
        error_ = errno;
        return false;
    }
    size_ = size;
    return true;
}

bool TrackFile::flush()
{
    if (fd_ == platform::kNoHandle) {
        error_ = EBADF;
        return false;
    }
    if (!unflushed_)
        return true;
    if (!platform::flushToDisk(fd_)) {
        error_ = errno;
        return false;
    }
    // Cleared only on success, so a failed flush is tried again by the next call.
    unflushed_ = false;
    return true;
}

bool TrackFile::commit(const QString& fileName)
{
    inUse_ = false;
    // Flushed before the renaming, so the final name is not given to contents still waiting to
    // reach the disk.
    if (!flush()) {
        discard();
        return false;
    }
    if (tempName_.isEmpty()) {
        // An unnamed file gets a temporary name first: naming it cannot replace a name.
        QByteArray name;
        for (int tries = 0; tries < 16 && tempName_.isEmpty(); ++tries) {
            name = temporaryName();
            const platform::Outcome named = platform::nameUnnamed(folder_, fd_, name);
            if (named == platform::Outcome::Done)
                tempName_ = name;
            else if (named != platform::Outcome::NameTaken)
                break;
        }
        if (tempName_.isEmpty()) {
            error_ = errno;
            discard();
            return false;
        }
    }
    // fd_ goes by reference: on Windows the handle is closed for the move and set to kNoHandle,
    // which keeps discard() from closing it twice.
    const platform::Outcome replaced = platform::replace(folder_, fd_, tempName_, fileName);
    if (replaced != platform::Outcome::Done) {
        inUse_ = replaced == platform::Outcome::InUse;
        error_ = errno;
        discard();
        return false;
    }
    // The move has used up the temporary name; with it cleared, discard() only closes handles.
    tempName_.clear();
    discard();
    return true;
}

// May be called repeatedly, as the fields are reset at the end. The name is removed while the
// folder's handle is still open; error_ and inUse_ stay for the caller to read.
void TrackFile::discard()
{
    if (!tempName_.isEmpty() && folder_ != platform::kNoHandle)
        platform::removeName(folder_, tempName_);
    tempName_.clear();
    if (fd_ != platform::kNoHandle)
        platform::close(fd_);
    if (folder_ != platform::kNoHandle && ownsFolder_)
        platform::closeFolder(folder_);
    fd_ = platform::kNoHandle;
    folder_ = platform::kNoHandle;
    ownsFolder_ = false;
    size_ = 0;
}

TrackFolder::TrackFolder(const QString& path, QString shownPath)
    : TrackFolder(platform::openFolder(path), std::move(shownPath))
{
}

// Takes over the handle, which the destructor closes; path is used only to build the paths
// filePath() gives.
TrackFolder::TrackFolder(std::intptr_t handle, QString path) : handle_(handle), path_(std::move(path)) { }

TrackFolder::~TrackFolder()
{
    if (handle_ != platform::kNoHandle)
        platform::closeFolder(handle_);
}

QString pathIn(const QString& folder, const QString& fileName)
{
    return QDir(folder.isEmpty() ? QStringLiteral(".") : folder).filePath(fileName);
}

QString TrackFolder::filePath(const QString& fileName) const
{
    return pathIn(path_, fileName);
}

namespace {

// The folders of a name with "/" in it, and the file's own name last.
QStringList partsOf(const QString& fileName)
{
    return fileName.split(QLatin1Char('/'));
}

}  // namespace

// For "a/b/c.mp3" opens a, then b in it, creating neither, and looks for c.mp3 there. A folder
// that cannot be opened, a link included, gives false.
bool TrackFolder::has(const QString& fileName) const
{
    if (!isOpen())
        return false;
    const QStringList parts = partsOf(fileName);
    if (parts.size() == 1)
        return platform::nameTaken(handle_, fileName);
    platform::Handle folder = handle_;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        const platform::Handle inner = platform::openSubfolder(folder, parts.at(i), false);
        if (folder != handle_)
            platform::closeFolder(folder);
        if (inner == platform::kNoHandle)
            return false;
        folder = inner;
    }
    const bool taken = platform::nameTaken(folder, parts.last());
    // With two parts or more the loop has run, so this is never handle_ itself.
    platform::closeFolder(folder);
    return taken;
}

// The second value returned tells whether the handle is a new one to be closed, or the folder's
// own. Folders created on the way stay when a later one fails.
TrackSubfolder openTrackSubfolder(const TrackFolder& folder, const QString& fileName)
{
    const QStringList parts = partsOf(fileName);
    if (parts.size() == 1)
        return {folder.handle(), false, {}};
    platform::Handle current = folder.handle();
    QString walked;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        walked += (walked.isEmpty() ? QString() : QStringLiteral("/")) + parts.at(i);
        const platform::Handle inner = platform::openSubfolder(current, parts.at(i), true);
        // Kept before closeFolder() can change errno.
        const int error = errno;
        if (current != folder.handle())
            platform::closeFolder(current);
        if (inner == platform::kNoHandle) {
            // The path shown ends at the refused folder: "a/b" when b in "a/b/c.mp3" is a link (1)
            // or not a folder (0).
            if (error == ELOOP || error == ENOTDIR)
                return {-1, false, {Failure::Kind::FolderRefused, error == ELOOP ? 1 : 0, folder.filePath(walked)}};
            return {-1, false, fileFailure(error)};
        }
        current = inner;
    }
    return {current, true, {}};
}

std::optional<Failure> fileNameProblem(const QString& fileName)
{
    // The system calls take names that end at the first null character, so the rest would be
    // silently dropped.
    if (fileName.contains(QChar(0)))
        return Failure{Failure::Kind::NameUnusable};
    // Windows counts UTF-16 units; Linux bytes.
    if ((rules::kSystemRefusesWindowsNames ? fileName.size() : QFile::encodeName(fileName).size()) > kNameMaxBytes)
        return Failure{Failure::Kind::NameUnusable, int(kNameMaxBytes)};
    return std::nullopt;
}

}  // namespace service
