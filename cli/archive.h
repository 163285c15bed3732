// SPDX-License-Identifier: MIT
#pragma once

#include "platform/append_file.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace cli {

// The file of songs fetched (--archive): a line "library song-id path" for each track saved,
// the path where its file went (absolute; spaces, controls and "%" percent-encoded). The path
// is optional: a line "library song-id" of an older archive names its song all the same. It
// is read once at start; each line is appended with one write at the file's end
// (platform::AppendFile), so that runs sharing the file never lose or tear a line.
class Archive {
public:
    // Longer lines are no archive's (an id is a few dozen bytes): skipped unread, so that a
    // file of one endless line costs no more memory than this.
    static constexpr qsizetype kMaxLine = 4096;

    Archive() = default;
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    // Reads the file (made when missing) and keeps it open for appending. A problem as one
    // line; only a regular file is taken. Missing::Leave: a missing file lists no song and is
    // not made, and the archive stays closed.
    std::optional<QString> open(const QString& path, platform::Missing missing = platform::Missing::Make);
    bool isOpen() const { return file_.isOpen(); }
    // The path as messages show it.
    const QString& shownPath() const { return shown_; }
    // The song was in the file when the run began.
    bool has(const QString& key, const QString& songId) const;
    // Adds the song's line whole, with the path its file was saved at, after a line feed when
    // the file's last line has none, or leaves the file as it was and gives the system's
    // error number.
    std::optional<int> add(const QString& key, const QString& songId, const QString& path);
    // Where the songs' files were saved, by the lines the file holds now (the last line of a
    // song with a path wins): read again from the start, blocking file work for a worker
    // thread once no track runs. A song no line gives a path for is not in the answer.
    std::map<QByteArray, QString> savedPaths(const std::set<QByteArray>& songs);

    // "qq 0039MnYb0qxYhV": the song's part of its line. An id's spaces, controls and other
    // bytes a line cannot hold are percent-encoded.
    static QByteArray line(const QString& key, const QString& songId);
    // The song's whole line: "qq 0039MnYb0qxYhV /home/me/Music/晴天__周杰伦.MP3"; without the
    // path when it would make the line longer than a reader takes (the song must stay known).
    static QByteArray line(const QString& key, const QString& songId, const QString& path);

    // The entries of the lines the device holds: line by line with kMaxLine at most held.
    void readLines(QIODevice& device);

private:
    platform::AppendFile file_;
    QString shown_;  // the path as messages show it
    // A 64-bit digest of each line, sorted: a tenth of the memory of the lines themselves, so
    // that an archive of millions of songs loads fast and small. Two lines taken for one has a
    // chance of about one in 2^64 / (lines in the file).
    std::vector<std::uint64_t> known_;
};

}  // namespace cli
