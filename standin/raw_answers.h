// SPDX-License-Identifier: MIT
// The raw port's answers, written byte by byte to the client's socket: the media faults
// below HTTP (faults.h) and the whole body they redirect to.
#pragma once

#include <atomic>
#include <string>

namespace httplib {
struct Request;
}

namespace standin {

struct RawExchange {
    int fd;                             // the client's connection
    const httplib::Request& request;    // its request head
    const std::string& body;            // the media the answer is made of
    const std::atomic<bool>& stopping;  // the stand-in is shutting down
};

void sendWholeBody(const RawExchange& exchange);
void sendHalfThenClose(const RawExchange& exchange);
void sendHalfThenReset(const RawExchange& exchange);
void sendHalfThenStall(const RawExchange& exchange);  // until the client leaves
void sendTrickled(const RawExchange& exchange);       // 8 pieces, 400 ms apart
void sendSlowly(const RawExchange& exchange);         // a byte every 3 s until the client leaves

// No Content-Length: the whole body and an orderly close (honouring "Range: bytes=N-", 416
// past the end), or half the body and a TCP reset.
void sendWithoutLengthThenClose(const RawExchange& exchange);
void sendWithoutLengthThenReset(const RawExchange& exchange);
// The same as the first, but the 416 past the end names a size 1000 bytes short of the body.
void sendWithoutLengthThenShort416(const RawExchange& exchange);

// A 206 with the body's first 1000 bytes ("bytes 0-999/SIZE"), whatever was asked.
void sendPartUnasked(const RawExchange& exchange);
// A 200 with "Content-Encoding: gzip" and the body in gzip's format, whatever was asked.
void sendGzipped(const RawExchange& exchange);

// How a resumed transfer goes, every answer offering ETag and Last-Modified (or the latter
// alone): a request without Range gets half the body and a closed connection; a Range whose
// If-Range names another body gets a 200 with the whole body; a "Range: bytes=N-" whose
// If-Range names this body (or that has none) gets what the kind says.
enum class Resume {
    Honoured,      // a 206 with the rest
    LastModified,  // the same, with Last-Modified as the only validator
    Ignored,       // a 200 with the whole body
    Wrong,         // a 206 whose Content-Range starts at N-1
    Never,         // a 206 with half of the rest, then a closed connection again
    OtherTotal,    // a 206 with the rest and 1000 bytes more, its Content-Range naming that larger total
    Refused,       // a 416 naming N as the body's size ("bytes */N")
    BusyOnce,      // the first such request since the stand-in started: a 503; later ones as Honoured
};
void sendResumable(const RawExchange& exchange, Resume resume);

// How a changing file names its versions.
enum class Versions {
    Etag,          // each its own ETag (and Last-Modified); the second is changedMediaBytes
    LastModified,  // each its own Last-Modified alone; the second is changedMediaBytes
    WeakEtag,      // both the same weak ETag, W/"v1"; the second is rewrittenMediaBytes
    SameSecond,    // both the same Last-Modified, in the second of the answers' Date; the
                   // second is rewrittenMediaBytes
};

// A file that changes once its first answer went out: the first request for its address
// since the stand-in started gets half of the body and a closed connection, as in
// sendResumable; every later one sees the second version with the validator versions
// gives it: a "Range: bytes=N-" gets a 206 with the rest of it whatever its If-Range says,
// a request without Range the whole of it.
void sendChangingVersion(const RawExchange& exchange, Versions versions);

// A transfer that halts once, for a client stopped half-way and started again: the first
// request for its address since the stand-in started gets a 200 declaring the whole body,
// with its ETag and Last-Modified, then half of it and silence until the client leaves.
// Every later one is answered at once, from the body as it is then (with changes, the
// second version, changedMediaBytes, with validators of its own): a "Range: bytes=N-" whose
// If-Range names it (or that has none) gets a 206 with the rest, any other request a 200
// with the whole of it.
void sendHaltingOnce(const RawExchange& exchange, bool changes);

// "Sun, 06 Nov 1994 08:49:37 GMT" for now plus seconds: how HTTP writes a date.
std::string httpDate(long long seconds = 0);

// A plain 404 for what the raw port does not serve.
void sendNotFound(int fd);

}  // namespace standin
