// SPDX-License-Identifier: MIT
#include "base/proxy_choice.h"

#include <QCoreApplication>
#include <QAuthenticator>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <memory>

namespace service {

namespace {

// The first of the variables that is set and not empty, with its name.
std::pair<QString, QString> firstSet(const QProcessEnvironment& environment, const QStringList& names)
{
    for (const QString& name : names) {
        const QString value = environment.value(name).trimmed();
        if (!value.isEmpty())
            return {name, value};
    }
    return {};
}

std::pair<QString, QString> environmentProxy(const QUrl& target, const QProcessEnvironment& environment)
{
    const bool secure = target.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    const std::pair<QString, QString> own = secure
        ? firstSet(environment, {QStringLiteral("https_proxy"), QStringLiteral("HTTPS_PROXY")})
        : firstSet(environment, {QStringLiteral("http_proxy")});
    if (!own.second.isEmpty())
        return own;
    return firstSet(environment, {QStringLiteral("all_proxy"), QStringLiteral("ALL_PROXY")});
}

bool matchesEntry(const QString& host, QString entry)
{
    if (entry.startsWith(QLatin1Char('[')) && entry.contains(QLatin1Char(']')))
        entry = entry.mid(1).remove(QLatin1Char(']'));
    const QHostAddress address(host);
    if (!address.isNull()) {
        if (entry.contains(QLatin1Char('/'))) {
            const std::pair<QHostAddress, int> network = QHostAddress::parseSubnet(entry);
            return !network.first.isNull() && address.isInSubnet(network);
        }
        return address.isEqual(QHostAddress(entry));
    }
    if (entry.startsWith(QLatin1Char('.')))
        entry.remove(0, 1);
    if (entry.isEmpty())
        return false;
    return host.compare(entry, Qt::CaseInsensitive) == 0
        || host.endsWith(QLatin1Char('.') + entry, Qt::CaseInsensitive);
}

bool reachedDirectly(const QUrl& target, const QProcessEnvironment& environment)
{
    const QString list = firstSet(environment, {QStringLiteral("no_proxy"), QStringLiteral("NO_PROXY")}).second;
    QString host = target.host();
    if (host.endsWith(QLatin1Char('.')))
        host.chop(1);
    for (const QString& part : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString entry = part.trimmed();
        if (entry == QLatin1String("*") || matchesEntry(host, entry))
            return true;
    }
    return false;
}

// The address as written, its password (if any) masked: quoted when it cannot be used.
// Written out, not rebuilt by QUrl, which has nothing to show of an address it cannot read.
QString withoutPassword(QString written)
{
    static const QRegularExpression login(QStringLiteral("^((?:[A-Za-z][A-Za-z0-9+.-]*://)?[^:@/]*:)(.*)@"));
    const QRegularExpressionMatch match = login.match(written);
    if (match.hasMatch())
        written.replace(match.capturedStart(2), match.capturedLength(2), QStringLiteral("***"));
    return written;
}

}  // namespace

ProxyReading readProxy(const QString& written)
{
    const QString text = written.trimmed();
    // Without a scheme a proxy is an HTTP proxy; QUrl would take "host:8080" for a scheme.
    const QUrl url =
        QUrl(text.contains(QLatin1String("://")) ? text : QStringLiteral("http://") + text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (!url.path().isEmpty() && url.path() != QLatin1String("/"))
        || url.hasQuery() || url.hasFragment())
        return {.problem = QCoreApplication::translate(
                               "SettingsText", "\"%1\" is not a proxy address (host:port or scheme://host:port)")
                               .arg(withoutPassword(text))};
    QNetworkProxy::ProxyType type = QNetworkProxy::HttpProxy;
    if (scheme == QLatin1String("socks5") || scheme == QLatin1String("socks5h"))
        type = QNetworkProxy::Socks5Proxy;
    else if (scheme != QLatin1String("http"))
        return {.problem =
                    QCoreApplication::translate(
                        "SettingsText", "proxies of the scheme \"%1\" are not supported (http, socks5 and socks5h are)")
                        .arg(scheme)};
    QNetworkProxy proxy(type, url.host(), static_cast<quint16>(url.port(1080)), url.userName(QUrl::FullyDecoded),
                        url.password(QUrl::FullyDecoded));
    // socks5 resolves names here, socks5h on the proxy (curl's meaning); an HTTP proxy always
    // resolves them itself.
    if (scheme == QLatin1String("socks5"))
        proxy.setCapabilities(proxy.capabilities() & ~QNetworkProxy::HostNameLookupCapability);
    return {.proxy = proxy, .problem = {}};
}

QNetworkProxy proxyFor(const QUrl& target, const ProxySetting& setting)
{
    const QString written = setting.chosen ? *setting.chosen : environmentProxy(target, setting.environment).second;
    if (written.trimmed().isEmpty() || reachedDirectly(target, setting.environment))
        return QNetworkProxy(QNetworkProxy::NoProxy);
    const ProxyReading reading = readProxy(written);
    return reading.problem.isEmpty() ? reading.proxy : QNetworkProxy(QNetworkProxy::NoProxy);
}

std::optional<QString> proxyProblem(const ProxySetting& setting)
{
    const auto check = [](const QString& source, const QString& written) -> std::optional<QString> {
        if (written.trimmed().isEmpty())
            return std::nullopt;
        const QString problem = readProxy(written).problem;
        if (problem.isEmpty())
            return std::nullopt;
        return QCoreApplication::translate("SettingsText", "%1: %2").arg(source, problem);
    };
    if (setting.chosen)
        return check(QStringLiteral("proxy"), *setting.chosen);
    for (const QString& scheme : {QStringLiteral("http"), QStringLiteral("https")}) {
        const auto [name, value] = environmentProxy(QUrl(scheme + QStringLiteral("://host/")), setting.environment);
        if (auto problem = check(name, value))
            return problem;
    }
    return std::nullopt;
}

QList<QNetworkProxy> ChosenProxies::queryProxy(const QNetworkProxyQuery& query)
{
    QNetworkProxy proxy = proxyFor(query.url(), setting_);
    // Qt offers a SOCKS5 proxy one way in: with a login, only the login, which a proxy that
    // wants none refuses ("no acceptable method"). Without it Qt offers "no login", and a
    // proxy that wants one says so: then the login is handed over (useChosenProxies), as
    // curl, offering both, ends up doing.
    if (proxy.type() == QNetworkProxy::Socks5Proxy) {
        proxy.setUser({});
        proxy.setPassword({});
    }
    return {proxy};
}

namespace {

// The login written in the setting for that proxy, if any.
std::optional<QNetworkProxy> writtenLogin(const QNetworkProxy& asked, const ProxySetting& setting)
{
    QStringList written;
    if (setting.chosen)
        written << *setting.chosen;
    else {
        for (const QString& scheme : {QStringLiteral("http"), QStringLiteral("https")})
            written << environmentProxy(QUrl(scheme + QStringLiteral("://host/")), setting.environment).second;
    }
    for (const QString& text : written) {
        const QNetworkProxy proxy = readProxy(text).proxy;
        if (proxy.type() == asked.type() && proxy.port() == asked.port()
            && proxy.hostName().compare(asked.hostName(), Qt::CaseInsensitive) == 0 && !proxy.user().isEmpty())
            return proxy;
    }
    return std::nullopt;
}

}  // namespace

void useChosenProxies(QNetworkAccessManager& manager, const ProxySetting& setting)
{
    manager.setProxyFactory(new ChosenProxies(setting));
    // Qt keeps a login once given and asks again only when the one given was not taken:
    // then nothing more is given, and the exchange fails as one the proxy wants a login for.
    auto given = std::make_shared<QSet<QString>>();
    QObject::connect(&manager, &QNetworkAccessManager::proxyAuthenticationRequired, &manager,
                     [setting, given](const QNetworkProxy& proxy, QAuthenticator* authenticator) {
                         const QString key = proxy.hostName() + QLatin1Char(':') + QString::number(proxy.port());
                         const std::optional<QNetworkProxy> login = writtenLogin(proxy, setting);
                         if (!login || proxy.type() != QNetworkProxy::Socks5Proxy || given->contains(key))
                             return;
                         given->insert(key);
                         authenticator->setUser(login->user());
                         authenticator->setPassword(login->password());
                     });
}

}  // namespace service
