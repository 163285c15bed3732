// SPDX-License-Identifier: MIT
#include "client/headers.h"

namespace service {

namespace {

constexpr char kUserAgent[] = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                              "Chrome/70.0.3538.102 Safari/537.36";

}  // namespace

HeaderSet makeHeaders(const Settings& settings)
{
    // With no token configured the encrypt_data cookie is sent with an empty value.
    const QByteArray cookie = "Tip_of_the_day=2; encrypt_data=" + settings.cookie_token.toLatin1()
        + "; SL_GWPT_Show_Hide_tmp=1; SL_wptGlobTipTmp=1";
    return {
        {"Cookie", cookie},
        {"Host", settings.service_host.toLatin1()},
        {"User-Agent", kUserAgent},
        {"X-Requested-With", "XMLHttpRequest"},
    };
}

Service makeService(const Settings& settings)
{
    return {QStringLiteral("http://") + settings.service_host + QStringLiteral("/music/"), makeHeaders(settings),
            kNoDataLimitMs};
}

}  // namespace service
