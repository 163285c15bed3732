// SPDX-License-Identifier: MIT
// Command line and environment of standin-service.
#pragma once

#include <string>

namespace standin {

struct Options {
    int port = -1;            // 0 picks a free port
    int mediaPort = 0;        // 0 picks a free port
    std::string logPath;      // empty: no request log
    std::string cookieToken;  // expected encrypt_data value, may be empty
    bool listFaults = false;  // --list-faults: print the fault switches' names and stop
    int latencyMs = 0;        // --latency-ms: every service answer is delayed by this much
};

// Fills options from argv; on failure returns false and a one-line reason.
bool parseCommandLine(int argc, char** argv, Options& options, std::string& error);

// Reads STANDIN_COOKIE_TOKEN; unset or empty means the empty token.
bool readCookieToken(std::string& token, std::string& error);

const char* usageText();

}  // namespace standin
