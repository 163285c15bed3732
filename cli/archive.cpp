// SPDX-License-Identifier: MIT
#include "archive.h"

#include "file_refusal.h"
#include "local_names.h"
#include "text.h"
#include "rules/digest.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

namespace cli {

namespace {

// Unlocks on every way out of an append.
class Locked {
public:
    explicit Locked(platform::AppendFile& file) : file_(file), held_(file.lock()) { }
    ~Locked()
    {
        if (held_) {
            const int saved = errno;
            file_.unlock();
            errno = saved;
        }
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    bool held() const { return held_; }

private:
    platform::AppendFile& file_;
    bool held_;
};

// A line read: the song ("library song-id"), and the path after it when there is one.
struct LineParts {
    QByteArray song;
    QByteArray path;  // percent-encoded, as written
};

LineParts lineParts(const QByteArray& trimmed)
{
    const qsizetype first = trimmed.indexOf(' ');
    const qsizetype second = first < 0 ? -1 : trimmed.indexOf(' ', first + 1);
    if (second < 0)
        return {.song = trimmed, .path = {}};
    return {.song = trimmed.left(second), .path = trimmed.mid(second + 1)};
}

// A path's bytes as a line keeps them: what a line cannot hold or would lose at its ends
// (controls, spaces) and "%" itself are percent-encoded; every other byte, UTF-8 among them,
// stays as it is, so that the path reads in the file.
QByteArray pathField(const QString& path)
{
    static const QByteArray kept = [] {
        QByteArray bytes;
        for (int c = 0x21; c < 0x7f; ++c) {
            if (c != '%')
                bytes.append(char(c));
        }
        for (int c = 0x80; c < 0x100; ++c)
            bytes.append(char(c));
        return bytes;
    }();
    return path.toUtf8().toPercentEncoding(kept);
}

// Blocks read into one buffer; each line is handed on where it ends, trimmed, when not
// empty. A line that outgrows Archive::kMaxLine is dropped, and what follows of it up to its
// line feed. A last line without a line feed (a run stopped mid-write, or an editor's) is
// handed on as it reads.
void eachLine(QIODevice& device, const std::function<void(const QByteArray&)>& take)
{
    constexpr qsizetype kBlock = 256 * 1024;
    QByteArray pending;  // the start of a line the last block cut
    bool skipping = false;
    QByteArray block(kBlock, Qt::Uninitialized);
    const auto hand = [&pending, &take] {
        const QByteArray line = pending.trimmed();
        if (!line.isEmpty())
            take(line);
    };
    for (;;) {
        const qint64 got = device.read(block.data(), kBlock);
        if (got <= 0)
            break;
        const char* start = block.constData();
        const char* const end = start + got;
        while (start < end) {
            const char* feed = static_cast<const char*>(std::memchr(start, '\n', size_t(end - start)));
            const char* const stop = feed ? feed : end;
            if (!skipping) {
                if (pending.size() + (stop - start) > Archive::kMaxLine) {
                    skipping = true;
                    pending.clear();
                } else {
                    pending.append(start, stop - start);
                }
            }
            if (!feed)
                break;
            if (!skipping)
                hand();
            pending.clear();
            skipping = false;
            start = feed + 1;
        }
    }
    if (!skipping)
        hand();
}

}  // namespace

QByteArray Archive::line(const QString& key, const QString& songId)
{
    return key.toUtf8() + ' ' + songId.toUtf8().toPercentEncoding();
}

QByteArray Archive::line(const QString& key, const QString& songId, const QString& path)
{
    const QByteArray song = line(key, songId);
    const QByteArray whole = song + ' ' + pathField(path);
    return whole.size() < kMaxLine ? whole : song;
}

std::optional<QString> Archive::open(const QString& path, platform::Missing missing)
{
    shown_ = shownName(path);
    if (!file_.open(path, missing)) {
        if (missing == platform::Missing::Leave && errno == ENOENT)
            return std::nullopt;
        if (file_.kind() != platform::FileKind::Regular)
            return Text::tr("Cannot use \"%1\" as the archive: %2.").arg(shown_, fileRefusal(file_.kind()));
        return Text::tr("Cannot open the archive \"%1\": %2.").arg(shown_, systemWords(errno));
    }
    QFile reader;
    if (!file_.openReader(reader))
        return Text::tr("Cannot open the archive \"%1\": %2.").arg(shown_, systemWords(errno));
    // Room for the shortest lines a file of this size could hold, up to 64 MiB of address
    // space: only what is filled in is ever given memory by the system, and the digests are
    // not copied as they grow.
    constexpr qint64 kMostReserved = 8 * 1024 * 1024;
    known_.reserve(size_t(std::clamp<qint64>(reader.size() / 4 + 16, 16, kMostReserved)));
    readLines(reader);
    if (reader.error() != QFileDevice::NoError)
        return Text::tr("Cannot read the archive \"%1\": %2.").arg(shown_, reader.errorString());
    return std::nullopt;
}

void Archive::readLines(QIODevice& device)
{
    eachLine(device, [this](const QByteArray& line) { known_.push_back(rules::digest64(lineParts(line).song)); });
    std::sort(known_.begin(), known_.end());
    known_.erase(std::unique(known_.begin(), known_.end()), known_.end());
}

std::map<QByteArray, QString> Archive::savedPaths(const std::set<QByteArray>& songs)
{
    std::map<QByteArray, QString> paths;
    QFile reader;
    if (songs.empty() || !file_.openReader(reader))
        return paths;
    eachLine(reader, [&songs, &paths](const QByteArray& line) {
        LineParts parts = lineParts(line);
        if (!parts.path.isEmpty() && songs.contains(parts.song))
            paths[parts.song] = QString::fromUtf8(QByteArray::fromPercentEncoding(parts.path));
    });
    return paths;
}

bool Archive::has(const QString& key, const QString& songId) const
{
    return std::binary_search(known_.begin(), known_.end(), rules::digest64(line(key, songId)));
}

std::optional<int> Archive::add(const QString& key, const QString& songId, const QString& path)
{
    const Locked locked(file_);
    if (!locked.held())
        return errno;
    const std::optional<std::int64_t> before = file_.size();
    if (!before)
        return errno;
    QByteArray whole = line(key, songId, path) + '\n';
    // The file's last line has no line feed: this one must not be glued onto it.
    if (*before > 0) {
        const std::optional<char> last = file_.byteAt(*before - 1);
        if (!last)
            return errno;
        if (*last != '\n')
            whole.prepend('\n');
    }
    if (file_.append(whole))
        return std::nullopt;
    // Not whole: the file as it was, so that no part of a line stays for the next append to
    // be glued onto. The append's reason is the one told.
    const int reason = errno;
    file_.cutTo(*before);
    return reason;
}

}  // namespace cli
