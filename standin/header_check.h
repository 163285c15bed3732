// SPDX-License-Identifier: MIT
// The four headers the service insists on for every /music/ request.
#pragma once

#include "service_config.h"

#include <string>

namespace httplib {
struct Request;
}

namespace standin {

std::string expectedCookie(const std::string& token);

// Empty when all four headers are present once with the exact values;
// otherwise a reason naming the header (never containing the token).
std::string headerProblem(const ServiceConfig& config, const httplib::Request& request);

}  // namespace standin
