// SPDX-License-Identifier: MIT
#pragma once

// The ranges songdl takes for a run, from the command line and the settings file alike.

namespace cli {

inline constexpr int kMinJobs = 1;  // tracks at once (-j, jobs)
inline constexpr int kMaxJobs = 16;
inline constexpr int kMinRetries = 0;  // tries after a failed attempt (--retries, retries)
inline constexpr int kMaxRetries = 100;

}  // namespace cli
