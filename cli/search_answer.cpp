// SPDX-License-Identifier: MIT
#include "cli/search_answer.h"

namespace cli {

// A missing document returns why; an empty song list does so only after an HTTP status failure,
// otherwise it returns without one.
SearchFound searchFound(const std::optional<QJsonDocument>& answer, const service::Failure& why)
{
    if (!answer)
        return {{}, why};
    QList<answers::SearchSong> songs = answers::readSearchSongs(*answer);
    if (songs.isEmpty() && why.kind == service::Failure::Kind::HttpStatus)
        return {{}, why};
    return {std::move(songs), {}};
}

}  // namespace cli
