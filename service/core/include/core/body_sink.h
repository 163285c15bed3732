// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>

namespace service {

// Where a media fetch puts the body it receives: the served bytes in order from byte 0,
// counted as served. A track file takes them as they come; a tagging layer reshapes them on
// their way into the file.
class BodySink {
public:
    virtual ~BodySink() = default;
    virtual bool write(const QByteArray& bytes) = 0;  // the next served bytes; false when they could not be kept
    virtual bool restart() = 0;                       // the body starts over from its first byte
    virtual qint64 size() const = 0;                  // served bytes taken so far
    virtual int error() const = 0;                    // the system's error number of the last failure
};

}  // namespace service
