#pragma once

#include "service/headers.h"

#include <QIODevice>
#include <QJsonDocument>
#include <QString>

#include <optional>

namespace service {

// The form body of the search: w (the query as typed), p = 1, n = 20, UTF-8 percent-encoded.
QByteArray searchForm(const QString& query);

// POST service_root + "api.php?search=" + key; the answer parsed as JSON, or nothing.
std::optional<QJsonDocument> searchRequest(const Service& service, const QString& key, const QString& query);

// POST service_root + "api.php?get_song=" + key with the form field mid.
std::optional<QJsonDocument> songDetailsRequest(const Service& service, const QString& key, const QString& mid);

// The url member of a media-address answer, when it is text.
std::optional<QString> readMediaAddress(const QJsonDocument& answer);

// huoqu ("fetch"): the media address of one format. GET service_root + urlid (appended
// unchanged); the answer's url member.
std::optional<QString> huoqu(const Service& service, const QString& urlid);

// GET the media address with none of the service's headers, streaming the body into sink.
bool mediaDownload(const Service& service, const QString& address, QIODevice& sink);

}  // namespace service
