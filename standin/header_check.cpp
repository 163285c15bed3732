// SPDX-License-Identifier: MIT
// Strict check of the client's headers, as the real service does.

#include "header_check.h"

#include <httplib.h>

#include <utility>
#include <vector>

namespace standin {

namespace {

// Compared as a whole string, so a client has to send exactly this text.
const char* const kUserAgent = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                               "Chrome/70.0.3538.102 Safari/537.36";

}  // namespace

std::string expectedCookie(const std::string& token)
{
    return "Tip_of_the_day=2; encrypt_data=" + token + "; SL_GWPT_Show_Hide_tmp=1; SL_wptGlobTipTmp=1";
}

// Checks in the order of the list and reports only the first problem found.
std::string headerProblem(const ServiceConfig& config, const httplib::Request& request)
{
    const std::vector<std::pair<std::string, std::string>> wanted{
        {"Cookie", expectedCookie(config.cookieToken)},
        {"Host", config.host},
        {"User-Agent", kUserAgent},
        {"X-Requested-With", "XMLHttpRequest"},
    };
    for (const auto& [name, value] : wanted) {
        // Counted before the value is compared, because get_header_value returns just one of
        // several and would hide a duplicate.
        const size_t count = request.get_header_value_count(name);
        if (count == 0)
            return "missing " + name + " header";
        if (count > 1)
            return "duplicated " + name + " header";
        // The value must match byte for byte, including case; the reason gives the header's name
        // but not its value.
        if (request.get_header_value(name) != value)
            return "wrong " + name + " header";
    }
    return {};
}

}  // namespace standin
