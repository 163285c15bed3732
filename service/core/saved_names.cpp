// SPDX-License-Identifier: MIT
#include "core/saved_names.h"

#include "rules/digest.h"

#include <algorithm>
#include <iterator>

namespace service {

namespace {

// Labels are short (a query, a library and a row); a longer one is kept cut, at a character.
constexpr qsizetype kMaxLabelBytes = 4096;

}  // namespace

void SavedNames::add(const QByteArray& name, const QString& label)
{
    const std::uint64_t digest = rules::digest64(name);
    if (lookUp(digest))
        return;
    recent_.push_back(storeLabel(digest, label));
    if (recent_.size() >= kRecent)
        mergeRecent();
}

std::optional<QString> SavedNames::find(const QByteArray& name) const
{
    const Entry* entry = lookUp(rules::digest64(name));
    if (!entry)
        return std::nullopt;
    const QByteArray& block = blocks_.at(entry->block);
    const qsizetype at = entry->offset;
    const qsizetype length = std::uint8_t(block.at(at)) | qsizetype(std::uint8_t(block.at(at + 1))) << 8;
    return QString::fromUtf8(block.mid(at + 2, length));
}

const SavedNames::Entry* SavedNames::lookUp(std::uint64_t digest) const
{
    const auto byDigest = [](const Entry& entry, std::uint64_t value) { return entry.digest < value; };
    const auto found = std::lower_bound(sorted_.begin(), sorted_.end(), digest, byDigest);
    if (found != sorted_.end() && found->digest == digest)
        return &*found;
    const auto latest =
        std::find_if(recent_.begin(), recent_.end(), [digest](const Entry& entry) { return entry.digest == digest; });
    return latest == recent_.end() ? nullptr : &*latest;
}

// The label's UTF-8 bytes, their length ahead (two bytes, low first), at the end of the last block, or of a new
// one when they do not fit: each block is given its whole size once, and never moves.
SavedNames::Entry SavedNames::storeLabel(std::uint64_t digest, const QString& label)
{
    QByteArray bytes = label.toUtf8();
    if (bytes.size() > kMaxLabelBytes) {
        qsizetype cut = kMaxLabelBytes;
        while (cut > 0 && (std::uint8_t(bytes.at(cut)) & 0xC0) == 0x80)
            --cut;  // not inside a character
        bytes.truncate(cut);
    }
    const qsizetype needed = 2 + bytes.size();
    if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < needed) {
        blocks_.emplace_back();
        blocks_.back().reserve(kBlockBytes);
    }
    QByteArray& block = blocks_.back();
    const Entry entry{digest, std::uint32_t(blocks_.size() - 1), std::uint32_t(block.size())};
    block.append(char(bytes.size() & 0xFF)).append(char(bytes.size() >> 8));  // at most kMaxLabelBytes
    block.append(bytes);
    return entry;
}

// The latest into the sorted array, by a merge into a new one of the exact size: the old
// one goes at once, so no more than the two are ever held.
void SavedNames::mergeRecent()
{
    const auto byDigest = [](const Entry& a, const Entry& b) { return a.digest < b.digest; };
    std::sort(recent_.begin(), recent_.end(), byDigest);
    std::vector<Entry> merged;
    merged.reserve(sorted_.size() + recent_.size());
    std::merge(sorted_.begin(), sorted_.end(), recent_.begin(), recent_.end(), std::back_inserter(merged), byDigest);
    sorted_ = std::move(merged);
    recent_.clear();
}

}  // namespace service
