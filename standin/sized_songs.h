// SPDX-License-Identifier: MIT
// Songs of any size, for benchmarks and tests of many large tracks: searching for
// "sized:<bytes>:<tag>" (any library; tag of letters and digits) lists one song, "sized <tag>"
// by 替身, with every format, whose media is GET /media/size/<bytes> on the media port.
// Different tags give different track names over the same body.
#pragma once

#include "service_config.h"

#include <string>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace standin {

inline constexpr char kSizedQueryPrefix[] = "sized:";
inline constexpr char kSizedMidPrefix[] = "sized.";

void answerSizedSearch(const std::string& query, httplib::Response& response);
// mid is "sized.<bytes>.<tag>".
void answerSizedDetails(const std::string& mid, httplib::Response& response);
void answerSizedAddress(const ServiceConfig& config, const std::string& mid, httplib::Response& response);

}  // namespace standin
