// SPDX-License-Identifier: MIT
// JSON answers and the UTF-8 text in them.

#include "json_text.h"

#include <httplib.h>

namespace standin {

QString text(const std::string& utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string compact(const QJsonDocument& document)
{
    return document.toJson(QJsonDocument::Compact).toStdString();
}

std::string compact(const QJsonObject& object)
{
    return compact(QJsonDocument(object));
}

void replyJsonText(httplib::Response& response, const std::string& body, int status)
{
    response.status = status;
    response.set_content(body, kJsonType);
}

void replyJson(httplib::Response& response, const QJsonObject& body, int status)
{
    replyJsonText(response, compact(body), status);
}

}  // namespace standin
