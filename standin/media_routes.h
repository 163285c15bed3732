// Answers on the media port: song files and sized test downloads.
#pragma once

namespace httplib {
struct Request;
struct Response;
}

// GET /media/MID/FMT and GET /media/size/N; no header check, it is another host.
void handleMediaRequest(const httplib::Request& request, httplib::Response& response);

// Makes downloads still running give up, so shutdown does not wait for a multi-GiB body.
void abandonMediaTransfers();
