// SPDX-License-Identifier: MIT
#pragma once

#include "base/retry.h"
#include "client/settings.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>

namespace service {

class RateLimit;

using HeaderSet = QList<QPair<QByteArray, QByteArray>>;

// A request that receives no data for this long fails like a broken transfer.
inline constexpr int kNoDataLimitMs = 60'000;
// A service exchange (not the media body) that takes longer than this in all fails.
inline constexpr int kTotalLimitMs = 120'000;
// A service answer longer than this is refused, by its declared length or the bytes received.
inline constexpr qint64 kAnswerCapBytes = 16 * 1024 * 1024;

// Everything every exchange with the service shares, prepared once at start-up.
struct Service {
    QString service_root;  // "http://" + service_host + "/music/"
    HeaderSet headers;     // sent, in this order, with every request to the service
    int noDataLimitMs = kNoDataLimitMs;
    int totalLimitMs = kTotalLimitMs;
    // How often a failed exchange (the service's and the media's) is tried again: never for
    // the window, whose rows show one attempt each; songdl's --retries.
    RetryPolicy retry{};
    // The media's bytes a second, shared by every track of the run; none for the window, and
    // for songdl without --limit-rate.
    std::shared_ptr<RateLimit> rateLimit{};
};

// The four headers: Cookie, Host, User-Agent, X-Requested-With.
HeaderSet makeHeaders(const Settings& settings);
Service makeService(const Settings& settings);

}  // namespace service
