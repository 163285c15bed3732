// SPDX-License-Identifier: MIT
// Faults that pass once asked again: answers that say "later" (429, 503, with or without a
// Retry-After) a number of times, then the good answer. songdl's retries are tried on them.
#pragma once

#include "faults.h"

#include <vector>

namespace standin {

// The catalogue entries of these faults, for every stage of the service and the media port.
std::vector<Fault> retryFaults();

}  // namespace standin
