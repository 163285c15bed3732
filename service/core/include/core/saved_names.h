// SPDX-License-Identifier: MIT
#pragma once

#include "rules/digest.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace service {

// The file names a run has saved, each with the label of the track that saved it: what makes
// a later track of that name its duplicate. A batch may save millions of tracks, so each name
// costs a fixed few bytes, not its text: a 64-bit digest of the name (rules/digest.h) and
// where its label lies in a packed store of labels, kept in large blocks. The digests lie in
// a sorted array and a small unsorted one of the latest, merged into the sorted array when
// full: no node a name, so memory is near the bytes kept and is not scattered.
class SavedNames {
public:
    // Notes that the track labelled label saved the file name (as the file system gets it).
    // A name noted already keeps its first label.
    void add(const QByteArray& name, const QString& label);
    // The label of the track that saved the name; nothing when none did.
    std::optional<QString> find(const QByteArray& name) const;
    bool has(const QByteArray& name) const { return lookUp(rules::digest64(name)) != nullptr; }
    std::size_t size() const { return sorted_.size() + recent_.size(); }

private:
    struct Entry {
        std::uint64_t digest = 0;
        std::uint32_t block = 0;   // the label's block
        std::uint32_t offset = 0;  // and where in it its UTF-8 bytes begin, their length first
    };
    static constexpr std::size_t kRecent = 1024;
    static constexpr qsizetype kBlockBytes = 64 * 1024;

    const Entry* lookUp(std::uint64_t digest) const;
    Entry storeLabel(std::uint64_t digest, const QString& label);
    void mergeRecent();

    std::vector<Entry> sorted_;  // by digest
    std::vector<Entry> recent_;  // at most kRecent, as they came
    std::vector<QByteArray> blocks_;
};

}  // namespace service
