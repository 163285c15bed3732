// Ways of sending an answer badly, shared by the service's fault switches (faults.h).
#pragma once

#include <string>

namespace httplib {
struct Response;
}

// Sends good (the answer the request would have had) as the transport kind says:
// notjson, empty, cut, stall or trickle. False when kind is none of those.
bool sendBadly(const std::string& kind, const std::string& good, httplib::Response& response);

// A redirect with that status to location, with a short body.
void redirectTo(httplib::Response& response, const std::string& location, int status);
