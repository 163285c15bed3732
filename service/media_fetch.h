// SPDX-License-Identifier: MIT
#pragma once

#include "service/network.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

namespace service {

class TrackFile;

// GET of a media address with none of the service's headers, the body written into file
// as it arrives. http and https only, no redirect down from https to http; a status other
// than 2xx, an empty body or a failed write fails it. A transfer that breaks after some of
// the body arrived (closed, reset, or the no-data limit) is asked again for the rest with
// "Range: bytes=N-" and If-Range (the first answer's ETag, else its Last-Modified), at most
// kMaxMediaRequests requests in all, after a short growing pause: a 206 whose Content-Range
// starts at N goes on in the same file, a 200 starts the body over, anything else fails.
// A body sent without length or chunks is whole only when the same kind of request for what
// follows it is answered 416 ("bytes */N"): Qt reports a reset like an orderly close.
class MediaFetch : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxMediaRequests = 4;

    MediaFetch(QUrl address, int noDataLimitMs, TrackFile& file, QObject* parent = nullptr);

    void start();
    void abort();  // stops at once; finished is not emitted

signals:
    void progress(qint64 received, qint64 total);
    // Exactly once after start(); reason is one English line when the fetch failed.
    void finished(bool whole, const QString& reason);

private:
    void request();
    void acceptAnswer();
    void readLength();
    void take();
    void ended();
    void end(bool whole, const QString& reason);

    const QUrl address_;
    const int noDataLimitMs_;
    TrackFile& file_;
    ReplyPtr reply_;
    QTimer pause_;
    int requests_ = 0;
    bool answered_ = false;     // this reply's status line was judged
    bool writing_ = false;      // and its body goes into the file
    bool unconfirmed_ = false;  // a body without length or chunks: it may have been cut
    bool confirmed_ = false;    // a 416 said nothing follows the bytes we have
    QString refusal_;           // why this reply was stopped, when that ends the fetch
    QByteArray validator_;      // for If-Range
    qint64 total_ = -1;
    QElapsedTimer timer_;      // this request's, for the log
    qint64 requestBytes_ = 0;  // body bytes this request brought, for the log
    bool done_ = false;
};

}  // namespace service
