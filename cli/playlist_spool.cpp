// SPDX-License-Identifier: MIT
#include "playlist_spool.h"

#include "text.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

namespace cli {

namespace {

// A text longer than this in an entry is no entry this program wrote: the file was changed
// under it. Paths, titles and singers are far shorter.
constexpr qint64 kMaxEntryText = 1 << 20;

// Writes the fields in the order and widths readEntry takes them back; a field added, moved or
// resized here must change there too, or the entries after it are misread.
QDataStream& operator<<(QDataStream& out, const PlaylistEntry& entry)
{
    return out << qint32(entry.number) << qint8(entry.result) << qint8(entry.source) << entry.song << entry.label
               << entry.path << entry.title << entry.singer << qint32(entry.seconds);
}

bool readEntry(QDataStream& in, PlaylistEntry& entry)
{
    // The stream needs the fixed widths it was written with, so these go through locals; on false,
    // entry may be partly filled.
    qint32 number = 0;
    qint8 result = 0;
    qint8 source = 0;
    qint32 seconds = -1;
    in >> number >> result >> source >> entry.song >> entry.label >> entry.path >> entry.title >> entry.singer
        >> seconds;
    // A short read shows as the stream's status.
    if (in.status() != QDataStream::Ok || entry.path.size() > kMaxEntryText)
        return false;
    entry.number = number;
    entry.result = service::TrackResult(result);
    entry.source = EntrySource(source);
    entry.seconds = seconds;
    return true;
}

}  // namespace

std::nullopt_t EntrySpool::fail(const QString& why)
{
    // A first cause is kept, since later calls fail as a result of it; error_ also makes failed()
    // true, which turns the other calls away.
    if (error_.isEmpty())
        error_ = why;
    return std::nullopt;
}

std::optional<qint64> EntrySpool::append(const PlaylistEntry& entry)
{
    if (failed())
        return std::nullopt;
    if (!file_) {
        // Qt gives no folder when the one TMPDIR names is missing: the file would be made in
        // the root folder.
        const QString folder = QDir::tempPath();
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            return fail(Text::tr("no temporary file for its entries: %1").arg(systemWords(ENOENT)));
        file_ = std::make_unique<QTemporaryFile>(folder + QStringLiteral("/songdl-playlist-XXXXXX"));
        if (!file_->open())
            return fail(Text::tr("no temporary file for its entries: %1").arg(file_->errorString()));
        stream_.setDevice(file_.get());
    }
    // Reading may have left the position anywhere, so it goes to the end first; the offset
    // returned is what readAt takes.
    if (!file_->seek(file_->size()))
        return fail(file_->errorString());
    const qint64 where = file_->pos();
    stream_ << entry;
    if (stream_.status() != QDataStream::Ok)
        return fail(file_->errorString());
    ++count_;
    return where;
}

bool EntrySpool::rewind()
{
    if (failed())
        return false;
    // QDataStream keeps its first error until reset, and would refuse what follows.
    stream_.resetStatus();
    if (file_ && !(file_->flush() && file_->seek(0))) {
        fail(file_->errorString());
        return false;
    }
    return true;
}

std::optional<PlaylistEntry> EntrySpool::next(qint64* where)
{
    // The end gives nothing and sets no error: a caller tells it from a failed read by failed().
    if (failed() || !file_ || file_->atEnd())
        return std::nullopt;
    if (where)
        *where = file_->pos();
    PlaylistEntry entry;
    if (!readEntry(stream_, entry))
        return fail(Text::tr("its entries could not be read back"));
    return entry;
}

std::optional<PlaylistEntry> EntrySpool::readAt(qint64 where)
{
    if (failed() || !file_)
        return std::nullopt;
    // Kept and restored, so that a readAt between two calls of next() skips or repeats no entry.
    const qint64 back = file_->pos();
    PlaylistEntry entry;
    if (!file_->flush() || !file_->seek(where) || !readEntry(stream_, entry) || !file_->seek(back))
        return fail(Text::tr("its entries could not be read back"));
    return entry;
}

}  // namespace cli
