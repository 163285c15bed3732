// SPDX-License-Identifier: MIT
// Search answers of any size, for measuring what a large answer costs the client. Searching
// for "heavy:<bytes>:<tag>" (any library; tag of letters and digits) lists first the song that
// "sized:1000:<tag>" lists (sized_songs.h), which can be fetched, then as many more songs as
// fit in <bytes> bytes of answer, each with a title, two singers and an album of its own, as a
// busy library answers a common word. Only the first song has details.
#pragma once

#include <string>

namespace httplib {
struct Response;
}  // namespace httplib

namespace standin {

bool isHeavyQuery(const std::string& query);
void answerHeavySearch(const std::string& query, httplib::Response& response);

}  // namespace standin
