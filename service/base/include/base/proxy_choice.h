// SPDX-License-Identifier: MIT
#pragma once

// Which proxy an exchange goes through, chosen as curl chooses it, so that a shell set up for
// curl works as it is: http_proxy (lower case only: a CGI's HTTP_PROXY would come from a
// request header) for http addresses, https_proxy or HTTPS_PROXY for https ones, else
// all_proxy or ALL_PROXY; no_proxy or NO_PROXY names the hosts reached directly ("*" all of
// them; a name matches itself and the names under it, a leading dot ignored; an address
// matches itself or, written as a.b.c.d/n or an IPv6 prefix, its network). A chosen proxy
// setting, when the user gives one, takes the environment's place; an empty one means none.

#include <QList>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QProcessEnvironment>
#include <QString>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;

namespace service {

struct ProxySetting {
    // Set: this proxy for every address (empty: none); unset: the environment's.
    std::optional<QString> chosen = std::nullopt;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
};

// A proxy as written ("host:port", "http://user:password@host:port", "socks5h://host"): the
// proxy, or why it cannot be used. A port left out is 1080, as curl has it.
struct ProxyReading {
    QNetworkProxy proxy{QNetworkProxy::NoProxy};
    QString problem;  // empty when proxy is usable
};
ProxyReading readProxy(const QString& written);

// The proxy for an exchange with target; NoProxy for a direct one. A proxy setting that
// cannot be read gives NoProxy here: proxyProblem says so before any exchange.
QNetworkProxy proxyFor(const QUrl& target, const ProxySetting& setting);

// Why the setting cannot be used (the variable or setting named), or nothing.
std::optional<QString> proxyProblem(const ProxySetting& setting);

// Hands proxyFor to Qt's network access (networkManager().setProxyFactory: Qt's application-wide
// factory is never asked about loopback addresses, which curl does proxy). A SOCKS5 proxy goes
// to Qt without its login, which is given once the proxy asks for one (useChosenProxies).
class ChosenProxies : public QNetworkProxyFactory {
public:
    explicit ChosenProxies(ProxySetting setting) : setting_(std::move(setting)) { }
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override;

private:
    const ProxySetting setting_;
};

// The manager's exchanges through the chosen proxies, a SOCKS5 proxy's login given when asked.
void useChosenProxies(QNetworkAccessManager& manager, const ProxySetting& setting);

}  // namespace service
