// SPDX-License-Identifier: MIT
#include "cli/archive.h"

#include "cli/local_names.h"
#include "cli/text.h"

#include <cerrno>

namespace cli {

QByteArray Archive::line(const QString& key, const QString& songId)
{
    return key.toUtf8() + ' ' + songId.toUtf8().toPercentEncoding();
}

std::optional<QString> Archive::open(const QString& path)
{
    shown_ = shownName(path);
    const std::optional<QByteArray> held = file_.open(path);
    if (!held)
        return Text::tr("Cannot open the archive \"%1\": %2.").arg(shown_, systemWords(errno));
    // A line cut short (a run stopped mid-write on another system) is just not a song.
    for (const QByteArray& entry : held->split('\n')) {
        const QByteArray trimmed = entry.trimmed();
        if (!trimmed.isEmpty())
            known_.insert(trimmed);
    }
    return std::nullopt;
}

bool Archive::has(const QString& key, const QString& songId) const
{
    return known_.count(line(key, songId)) != 0;
}

std::optional<QString> Archive::add(const QString& key, const QString& songId)
{
    const QByteArray whole = line(key, songId) + '\n';
    if (file_.append(whole))
        return std::nullopt;
    return Text::tr("Cannot add to the archive \"%1\": %2.").arg(shown_, systemWords(errno));
}

}  // namespace cli
