// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <optional>

namespace cli {

// --limit-rate and limit_rate: bytes a second, as curl and wget take them: "500K", "2M",
// "1.5m", "100000"; K, M and G are 1024, 1024² and 1024³, in either case. 0 is no limit.
// Nothing when it is not such a rate.
std::optional<qint64> parseRate(const QString& text);

// What a rate must look like, for the line that refuses one.
QString rateForms();

}  // namespace cli
