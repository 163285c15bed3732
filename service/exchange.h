#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QUrl>

#include <optional>

#include "service/headers.h"

namespace service {

// One request to the service: POST when a form body is given, GET otherwise. The whole
// body is returned whatever the HTTP status; a failed exchange gives nothing. Redirects
// are followed only within the service's own scheme, host and port, so its headers
// never reach another host.
std::optional<QByteArray> serviceExchange(const Service& service, const QUrl& url,
                                          const std::optional<QByteArray>& formBody);

// GET of a media address with only what the HTTP client sends by itself (and a request
// for the body uncompressed, as with the service). The body is
// written to sink as it arrives. Fails on a scheme other than http or https, a redirect
// elsewhere or down from https to http, a status other than 2xx, or a failed write.
bool mediaExchange(const QUrl& url, QIODevice& sink, int noDataLimitMs);

}  // namespace service
