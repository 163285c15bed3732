// SPDX-License-Identifier: MIT
#pragma once

#include "cli/platform/append_file.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <set>

namespace cli {

// The file of songs fetched (--archive): a line "library song-id" for each track saved. It is
// read once at start; each line is appended with one write at the file's end
// (platform::AppendFile), so that runs sharing the file never lose or tear a line.
class Archive {
public:
    Archive() = default;
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    // Reads the file (made when missing) and keeps it open for appending. A problem as one line.
    std::optional<QString> open(const QString& path);
    bool isOpen() const { return file_.isOpen(); }
    // The song was in the file when the run began.
    bool has(const QString& key, const QString& songId) const;
    // Adds the song's line; the system's words when that fails.
    std::optional<QString> add(const QString& key, const QString& songId);

    // "qq 0039MnYb0qxYhV": an id's spaces, controls and other bytes a line cannot hold are
    // percent-encoded.
    static QByteArray line(const QString& key, const QString& songId);

private:
    platform::AppendFile file_;
    QString shown_;               // the path as messages show it
    std::set<QByteArray> known_;  // lines of the file, without their line feed
};

}  // namespace cli
