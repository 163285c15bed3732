// Fault switches: one running stand-in misbehaves in a chosen way for chosen requests,
// while every other request is answered as usual.
//
// A fault is named "<stage>-<kind>" and is switched on by searching for "fault:<name>"
// (the query text w, in any library):
//   - a search-* fault spoils that search answer itself;
//   - any other fault's search lists one song, "0:替身  故障  专辑：  故障集", whose songmid
//     is "fault.<name>". Its song details, media address and media follow that fault:
//     details     POST get_song with mid=fault.<name>
//     address     GET  api.php?url=fault.<name>&fmt=FMT   (the details' url members)
//     media       GET  http://127.0.0.1:MEDIA/media/fault/<name>/FMT, or on the raw port
//   Where a stage is not the faulty one it answers well: song "故障", singer "替身", every
//   format, media bytes mediaBytes("fault.<name>", FMT).
//
// Kinds of each of the three service stages (search-, details-, address-):
//   notjson       200 with an HTML page
//   empty         200 with an empty body
//   cut           the good answer's length declared, half of it sent, connection closed
//   stall         headers sent, then no byte for 20 s (or until the stand-in stops)
//   trickle       the good answer in 8 pieces, 400 ms apart (it must still be read)
//   redirect-loop a redirect to a next hop that redirects again, endlessly
// plus a redirect to another host: search-redirect-media and address-redirect-media
// (to the media port), details-redirect-raw (to the raw port), same path and query.
// `standin-service --list-faults` prints every fault name, one a line; any other name
// after "fault:" gets an error answer.
//
// Answers past the client's 16 MiB cap (search-...): over-cap (a valid answer one byte over
// it, chunked, no length) and declared-over-cap (a Content-Length of 1 GiB, streamed).
//
// Shapes of the search answer (search-...): array and number (the top level), songlist-object
// (song_list an object), huge (a valid answer of exactly 10 MiB with thousands of songs).
// These list good songs 好歌1, 好歌2, then one broken song, then 好歌4: singer-object,
// singer-empty, singer-text (singer not an array, empty, holding a text), name-number,
// albumname-null, songmid-number, songname-bool, songname-missing; and songname-number,
// whose third song is named 1999, and singer-linebreak, whose third singer is "替身\n2:假":
// both are fine.
//
// Shapes of the song details (details-...): array, number, url-text (url not an object),
// url-member-number, format-missing (no 128MP3), song-number, singer-array, song-missing.
// Names in good details (name-...): forbidden (all nine of \ / : * ? " < > |), nul (a NUL in
// the song), linebreaks (LF in the song, CR LF in the singer), long (a 300-byte song),
// empty (song and singer both empty, so "__"), surrogate (the song "../故障" and then
// the JSON escape \udfb5, a lone surrogate: the slash must still go), override (U+202E in
// the singer), and 248, 249, 255, 300 (a song of "a"s and 长s that makes the file name
// "<song>__替身.MP3" that many bytes long).
//
// Shapes of the media-address answer (address-...): array, number, no-url, url-number; addresses
// file, ftp, data (those schemes) and unparsable ("http://[::1").
//
// Media (media-...): 404 and 500 on the media port, redirect-loop (to itself), redirect-raw
// (to the raw port, which serves the whole body: a legitimate download), empty (200 with an
// empty body); on the raw port: cut (half the declared body, then closed), reset (half, then
// a TCP reset), stall (half, then silence until the client leaves), trickle (8 pieces, 400 ms
// apart), slow (one byte every 3 s until the client leaves), nolength-close (no
// Content-Length, the whole body, an orderly close; a "Range: bytes=N-" past the body gets
// 416 "bytes */SIZE") and nolength-reset (no length, half the body, a TCP reset; no Range).
// Resumed transfers, on the raw port, every one offering ETag and Last-Modified except
// resume-lastmod (Last-Modified only): a request without Range gets half the body and a
// closed connection; a "Range: bytes=N-" whose If-Range names the body (or that has none)
// gets, for resume-honoured and resume-lastmod, a 206 with the rest; for resume-ignored a
// 200 with the whole body; for resume-wrong a 206 whose Content-Range starts at N-1; for
// resume-never a 206 with half of the rest, then a closed connection again. A Range whose
// If-Range does not match is answered like a request without one.
//
// The raw port is a small socket listener of the stand-in's own (raw_listener.h): the
// faults below HTTP that a server library does not let a handler make. Its requests go to
// the request log with port "raw".
#pragma once

#include "service_config.h"

#include <string>
#include <vector>

namespace httplib {
struct Request;
struct Response;
}

inline constexpr char kFaultQueryPrefix[] = "fault:";
inline constexpr char kFaultMidPrefix[] = "fault.";

// Every fault name, grouped by stage in the order above.
const std::vector<std::string>& faultNames();
bool isFault(const std::string& name);

// Each takes the fault name (without its prefix) and answers the request for it.
void answerSearchFault(const ServiceConfig& config, const std::string& name,
                       const httplib::Request& request, httplib::Response& response);
void answerDetailsFault(const ServiceConfig& config, const std::string& name,
                        const httplib::Request& request, httplib::Response& response);
void answerAddressFault(const ServiceConfig& config, const std::string& name, const std::string& format,
                        const httplib::Request& request, httplib::Response& response);
// Any service request with a loop parameter: the next hop of a redirect-loop fault.
void answerRedirectHop(const httplib::Request& request, httplib::Response& response);
// GET /media/fault/<name>/<format> on the media port.
void answerMediaFault(const ServiceConfig& config, const std::string& name, const std::string& format,
                      const httplib::Request& request, httplib::Response& response);
