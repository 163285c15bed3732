// SPDX-License-Identifier: MIT
// What the service port needs to know about this run.
#pragma once

#include <string>

namespace standin {

struct ServiceConfig {
    std::string host;         // expected Host header, "127.0.0.1:PORT"
    std::string cookieToken;  // expected encrypt_data value, may be empty
    int mediaPort = 0;        // where media addresses point
    int rawPort = 0;          // the raw listener of the media fault switches
};

// "http://127.0.0.1:PORT", where every address the stand-in hands out points.
inline std::string localOrigin(int port)
{
    return "http://127.0.0.1:" + std::to_string(port);
}

}  // namespace standin
