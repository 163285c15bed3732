#include "service/requests.h"

#include "service/exchange.h"

#include <QJsonObject>
#include <QJsonParseError>
#include <QUrl>

namespace service {

namespace {

QByteArray formField(const char* name, const QString& value)
{
    return QByteArray(name) + '=' + QUrl::toPercentEncoding(value);
}

std::optional<QJsonDocument> parseJson(const std::optional<QByteArray>& body)
{
    if (!body)
        return std::nullopt;
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(*body, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    return document;
}

// The address exactly as built from the service's text, without escaping it first.
QUrl asReceived(const QString& text)
{
    return QUrl(text, QUrl::TolerantMode);
}

}  // namespace

QByteArray searchForm(const QString& query)
{
    return formField("w", query) + "&p=1&n=20";
}

std::optional<QJsonDocument> searchRequest(const Service& service, const QString& key, const QString& query)
{
    const QUrl url = asReceived(service.service_root + QStringLiteral("api.php?search=") + key);
    return parseJson(serviceExchange(service, url, searchForm(query)));
}

std::optional<QJsonDocument> songDetailsRequest(const Service& service, const QString& key, const QString& mid)
{
    const QUrl url = asReceived(service.service_root + QStringLiteral("api.php?get_song=") + key);
    return parseJson(serviceExchange(service, url, formField("mid", mid)));
}

std::optional<QString> readMediaAddress(const QJsonDocument& answer)
{
    const QJsonValue url = answer.object().value(QLatin1String("url"));
    if (!answer.isObject() || !url.isString())
        return std::nullopt;
    return url.toString();
}

std::optional<QString> huoqu(const Service& service, const QString& urlid)
{
    const auto answer = parseJson(serviceExchange(service, asReceived(service.service_root + urlid), std::nullopt));
    if (!answer)
        return std::nullopt;
    return readMediaAddress(*answer);
}

bool mediaDownload(const Service& service, const QString& address, QIODevice& sink)
{
    return mediaExchange(asReceived(address), sink, service.noDataLimitMs);
}

}  // namespace service
