// SPDX-License-Identifier: MIT
#pragma once

#include "rules/answers.h"
#include "base/failure.h"

#include <QJsonDocument>
#include <QList>

#include <optional>

namespace service {

// The songs a search found, or why there are none to speak of. An answer whose HTTP status
// was not a success, or that carries the service's error instead of its song_list, and that
// holds no song is that failure: a "403 Forbidden" or a 200 {"error": "rate limited"} is not
// "no songs found".
struct SearchFound {
    QList<answers::SearchSong> songs;
    Failure failure;  // None: songs holds what the search found (maybe nothing)
};
SearchFound searchFound(const std::optional<QJsonDocument>& answer, const Failure& why);

}  // namespace service
