// SPDX-License-Identifier: MIT
// Answers on the service port: /music/api.php search, details and media address.
#pragma once

#include "service_config.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace standin {

void handleServiceRequest(const ServiceConfig& config, const httplib::Request& request, httplib::Response& response);

}  // namespace standin
