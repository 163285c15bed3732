// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QDateTime>

// Dates as HTTP headers write them (Date, Last-Modified, Retry-After): shared so that each
// header is read by one rule.
namespace service {

// "Sun, 06 Nov 1994 08:49:37 GMT" (the form HTTP writes today, and other RFC 2822 forms Qt
// reads) as a UTC time; an invalid QDateTime for anything else.
QDateTime httpDate(const QByteArray& value);

}  // namespace service
