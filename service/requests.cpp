// SPDX-License-Identifier: MIT
#include "service/requests.h"

#include "service/blocking_wait.h"
#include "service/media_fetch.h"
#include "service/service_call.h"
#include "service/track_file.h"

#include <QFileInfo>
#include <QJsonObject>
#include <QUrl>

namespace service {

namespace {

QByteArray formField(const char* name, const QString& value)
{
    return QByteArray(name) + '=' + QUrl::toPercentEncoding(value);
}

std::optional<QJsonDocument> exchange(const Service& service, const QString& address,
                                      const std::optional<QByteArray>& formBody)
{
    ServiceCall call(service, asReceived(address), formBody);
    std::optional<QByteArray> body;
    BlockingWait wait([&call, &wait] {
        call.abort();
        wait.quit();
    });
    QObject::connect(&call, &ServiceCall::finished, &call, [&](const std::optional<QByteArray>& answer) {
        body = answer;
        wait.quit();
    });
    call.start();
    wait.exec();
    return parseJson(body);
}

}  // namespace

QByteArray searchForm(const QString& query)
{
    return formField("w", query) + "&p=1&n=20";
}

QByteArray songDetailsForm(const QString& mid)
{
    return formField("mid", mid);
}

std::optional<QString> readMediaAddress(const QJsonDocument& answer)
{
    const QJsonValue url = answer.object().value(QLatin1String("url"));
    if (!answer.isObject() || !url.isString())
        return std::nullopt;
    return url.toString();
}

std::optional<QJsonDocument> searchRequest(const Service& service, const QString& key, const QString& query)
{
    return exchange(service, service.service_root + QStringLiteral("api.php?search=") + key, searchForm(query));
}

std::optional<QJsonDocument> songDetailsRequest(const Service& service, const QString& key, const QString& mid)
{
    return exchange(service, service.service_root + QStringLiteral("api.php?get_song=") + key, songDetailsForm(mid));
}

std::optional<QString> huoqu(const Service& service, const QString& urlid)
{
    const auto answer = exchange(service, service.service_root + urlid, std::nullopt);
    if (!answer)
        return std::nullopt;
    return readMediaAddress(*answer);
}

bool downloadTrack(const Service& service, const QString& address, const QString& path)
{
    const QFileInfo target(path);
    if (fileNameProblem(target.fileName()))
        return false;
    TrackFile file;
    if (!file.open(target.path()))
        return false;
    MediaFetch fetch(asReceived(address), service.noDataLimitMs, file);
    bool whole = false;
    BlockingWait wait([&fetch, &wait] {
        fetch.abort();
        wait.quit();
    });
    QObject::connect(&fetch, &MediaFetch::finished, &fetch, [&](bool ok, const QString&) {
        whole = ok;
        wait.quit();
    });
    fetch.start();
    wait.exec();
    return whole && file.commit(target.fileName());
}

}  // namespace service
