// SPDX-License-Identifier: MIT
// Where a fault song's media lives, and the raw port's paths.
#pragma once

#include "service_config.h"

#include <string>

namespace standin {

// The media address the good address answer of fault <name> gives for format: the raw port
// for the media faults below HTTP (cut, reset, stall, trickle, slow, nolength-*, resume-*,
// plain-206, gzip),
// the media port otherwise.
std::string faultMediaAddress(const ServiceConfig& config, const std::string& name, const std::string& format);

// http://127.0.0.1:RAW/raw/<kind>/fault.<name>/<format>: the raw listener's answer of that kind.
std::string rawAddress(const ServiceConfig& config, const std::string& kind, const std::string& name,
                       const std::string& format);

}  // namespace standin
