// SPDX-License-Identifier: MIT
#pragma once

#include "service/headers.h"

#include <QJsonDocument>
#include <QString>

#include <optional>

namespace service {

// The form body of the search: w (the query as typed), p = 1, n = 20, UTF-8 percent-encoded.
QByteArray searchForm(const QString& query);
// The form body of the song details: mid, the song id.
QByteArray songDetailsForm(const QString& mid);

// The url member of a media-address answer, when it is text.
std::optional<QString> readMediaAddress(const QJsonDocument& answer);

// Each of these runs one exchange of the download core and waits for it (see BlockingWait).

// POST service_root + "api.php?search=" + key; the answer parsed as JSON, or nothing.
std::optional<QJsonDocument> searchRequest(const Service& service, const QString& key, const QString& query);

// POST service_root + "api.php?get_song=" + key with the form field mid.
std::optional<QJsonDocument> songDetailsRequest(const Service& service, const QString& key, const QString& mid);

// huoqu ("fetch"): the media address of one format. GET service_root + urlid (appended
// unchanged); the answer's url member.
std::optional<QString> huoqu(const Service& service, const QString& urlid);

// The media at address saved as the file at path, as a track is (MediaFetch into a TrackFile).
bool downloadTrack(const Service& service, const QString& address, const QString& path);

}  // namespace service
