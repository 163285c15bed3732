// SPDX-License-Identifier: MIT
// Parsing of standin-service's arguments and token.

#include "options.h"

#include <charconv>
#include <cstdlib>

namespace standin {

namespace {

bool parsePort(const std::string& text, int& port)
{
    int value = -1;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value < 0 || value > 65535)
        return false;
    port = value;
    return true;
}

bool isLowerHex(const std::string& text)
{
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

}  // namespace

const char* usageText()
{
    return "usage: standin-service --port N [--media-port M] [--log FILE] [--latency-ms MS] | --list-faults";
}

bool parseCommandLine(int argc, char** argv, Options& options, std::string& error)
{
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--list-faults") {
            options.listFaults = true;
            continue;
        }
        if (name != "--port" && name != "--media-port" && name != "--log" && name != "--latency-ms") {
            error = "unknown argument '" + name + "'; " + usageText();
            return false;
        }
        if (i + 1 >= argc) {
            error = name + " needs a value; " + usageText();
            return false;
        }
        const std::string value = argv[++i];
        if (name == "--log") {
            if (value.empty()) {
                error = "--log needs a file name";
                return false;
            }
            options.logPath = value;
        } else if (name == "--latency-ms") {
            const char* end = value.data() + value.size();
            auto [ptr, ec] = std::from_chars(value.data(), end, options.latencyMs);
            if (value.empty() || ec != std::errc() || ptr != end || options.latencyMs < 0
                || options.latencyMs > 60'000) {
                error = "--latency-ms wants a number from 0 to 60000, not '" + value + "'";
                return false;
            }
        } else if (!parsePort(value, name == "--port" ? options.port : options.mediaPort)) {
            error = name + " wants a number from 0 to 65535, not '" + value + "'";
            return false;
        }
    }
    if (options.port < 0 && !options.listFaults) {
        error = std::string("--port is required; ") + usageText();
        return false;
    }
    return true;
}

bool readCookieToken(std::string& token, std::string& error)
{
    const char* value = std::getenv("STANDIN_COOKIE_TOKEN");
    token = value ? value : "";
    if (token.empty())
        return true;
    if (token.size() != 256 || !isLowerHex(token)) {
        // Length only: the token itself never goes to the terminal.
        error = "STANDIN_COOKIE_TOKEN must be 256 lower-case hex characters (got " + std::to_string(token.size())
            + " characters)";
        return false;
    }
    return true;
}

}  // namespace standin
