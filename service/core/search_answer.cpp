// SPDX-License-Identifier: MIT
#include "core/search_answer.h"

namespace service {

// Reads the songs out of a search answer; any songs found drop the failure, which is returned only
// without them.
SearchFound searchFound(const std::optional<QJsonDocument>& answer, const Failure& why)
{
    if (!answer)
        return {{}, why};
    QList<answers::SearchSong> songs = answers::readSearchSongs(*answer);
    if (songs.isEmpty() && why.failed())
        return {{}, why};
    return {std::move(songs), {}};
}

}  // namespace service
