// SPDX-License-Identifier: MIT
// Ways of sending an answer badly, shared by the service's fault switches (faults.h).
#pragma once

#include <string>

namespace httplib {
struct Response;
}

namespace standin {

// Each sends good, the answer the request would have had, spoiled on the wire.
void cutShort(const std::string& good, httplib::Response& response);  // half of it, then closed
void stall(const std::string& good, httplib::Response& response);     // headers, then silence
void trickle(const std::string& good, httplib::Response& response);   // 8 pieces, 400 ms apart
// An HTML page in its place.
void notJson(httplib::Response& response);

// A redirect with that status to location, with a short body.
void redirectTo(httplib::Response& response, const std::string& location, int status);

}  // namespace standin
