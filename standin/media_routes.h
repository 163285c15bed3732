// SPDX-License-Identifier: MIT
// Answers on the media port: song files and sized test downloads.
#pragma once

#include "service_config.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace standin {

// GET /media/MID/FMT, GET /media/size/N, GET /media/sized-CONTAINER/FMT/N and the fault media
// GET /media/fault/NAME/FMT; no header check, it is another host.
void handleMediaRequest(const ServiceConfig& config, const httplib::Request& request, httplib::Response& response);

// Makes downloads still running give up, so shutdown does not wait for a multi-GiB body.
void abandonMediaTransfers();
bool mediaTransfersAbandoned();

}  // namespace standin
