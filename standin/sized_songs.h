// SPDX-License-Identifier: MIT
// Songs of any size, for benchmarks and tests of many large tracks. Searching for
// "sized:<bytes>:<tag>" (any library; tag of letters and digits) lists one song, "sized <tag>"
// by 替身 on the album 大小, with every format, whose media is GET /media/size/<bytes> on the
// media port: a raw byte pattern. "sized-<container>:<bytes>:<tag>", the container one of mp3,
// m4a, m4a-end and ape (sized_media.h), lists the same song in the formats that container
// comes in, whose media is GET /media/sized-<container>/<format>/<bytes>: a real file of that
// container and (nearly always exactly) that size. Different tags give different track names
// over the same body.
#pragma once

#include "service_config.h"

#include <string>

namespace httplib {
struct Response;
}  // namespace httplib

namespace standin {

bool isSizedQuery(const std::string& query);
// mids are "sized.<bytes>.<tag>" and "sized-<container>.<bytes>.<tag>".
bool isSizedMid(const std::string& mid);

void answerSizedSearch(const std::string& query, httplib::Response& response);
void answerSizedDetails(const std::string& mid, httplib::Response& response);
void answerSizedAddress(const ServiceConfig& config, const std::string& mid, const std::string& format,
                        httplib::Response& response);

}  // namespace standin
