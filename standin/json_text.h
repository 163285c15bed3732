// SPDX-License-Identifier: MIT
// JSON answers and the UTF-8 text in them, shared by every route of the stand-in.
#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <string>

namespace httplib {
struct Response;
}

namespace standin {

inline constexpr char kJsonType[] = "application/json; charset=utf-8";

// Bytes taken as UTF-8, whatever they hold.
QString text(const std::string& utf8);

std::string compact(const QJsonDocument& document);
std::string compact(const QJsonObject& object);

// Sends body (already JSON text, or deliberately not) as a JSON answer.
void replyJsonText(httplib::Response& response, const std::string& body, int status = 200);
void replyJson(httplib::Response& response, const QJsonObject& body, int status = 200);

}  // namespace standin
