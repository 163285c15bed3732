// SPDX-License-Identifier: MIT
// The fault catalogue: every fault switch, what it does and how its stage answers.

#include "faults.h"

#include "endless_headers.h"
#include "fault_media.h"
#include "fault_retry.h"
#include "fault_shapes.h"
#include "fault_transport.h"
#include "json_text.h"
#include "raw_answers.h"

#include <httplib.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cstring>

namespace standin {

namespace {

using Context = FaultContext;
using Response = httplib::Response;

// ---- ways every service stage can be spoiled, sending the good answer badly

void sendNotJson(const Context&, Response& response)
{
    // The context goes unused, as the page does not depend on the song. That lets the search,
    // details and address entries share this one function.
    notJson(response);
}

// An empty text is not valid JSON, which needs at least one value, so a client's parser has to
// fail here although the HTTP exchange itself succeeds.
void sendEmpty(const Context&, Response& response)
{
    replyJsonText(response, "");
}

// The stage has already built and serialised its good answer in context.good, so this function
// need not know which stage it spoils. What arrives is the beginning of an answer that would have
// parsed.
void sendCut(const Context& context, Response& response)
{
    cutShort(context.good, response);
}

// The text handed on is the stage's own good answer. A client that gives up on this fault does so
// over time, not over content.
void sendStall(const Context& context, Response& response)
{
    stall(context.good, response);
}

// Nothing in the answer is wrong here, only its pace: 8 pieces with 400 ms between them take about
// 3 seconds. A client whose limit is on silence rather than on total time should still get the
// whole answer.
void sendTrickle(const Context& context, Response& response)
{
    trickle(context.good, response);
}

// Starts the chain that answerRedirectHop carries on: loop=1 leads to loop=2, then loop=3, with no
// last hop. The location has no host, so the client stays on the service's port. The status comes
// from the stage: 307 for search and details, 302 for the address.
void redirectLoop(const Context& context, Response& response)
{
    redirectTo(response, "/music/api.php?loop=1", context.redirectStatus);
}

// request.target holds the path together with its query, so the other port gets the same question
// and only the origin changes. With the 307 that search passes, a POST stays a POST and keeps its
// body; the address stage passes 302.
void redirectMedia(const Context& context, Response& response)
{
    redirectTo(response, localOrigin(context.config.mediaPort) + context.request.target, context.redirectStatus);
}

// Works as redirectMedia does, but leads to the raw port. Only the details stage lists it, so the
// status used is 307.
void redirectRaw(const Context& context, Response& response)
{
    redirectTo(response, localOrigin(context.config.rawPort) + context.request.target, context.redirectStatus);
}

// ---- the service's own errors, the same at every stage: a JSON error body in place of the answer

void errorMember(const Context&, Response& response)
{
    // The HTTP status still reports success, so a client that looks only at the status would take
    // this for an answer. The failure shows in the error member alone.
    replyJson(response, QJsonObject{{"error", "rate limited"}});
}

// Here there is no error member at all: the failure is told by a non-zero code and a message in
// msg. A client that checks only for error finds neither an error nor the data it asked for.
void msgMember(const Context&, Response& response)
{
    replyJson(response, QJsonObject{{"code", 1}, {"msg", QStringLiteral("服务繁忙，请稍后再试")}});
}

// Status and body both report the failure, so a client can show the service's own words only if it
// reads the body of a failed answer.
void forbidden(const Context&, Response& response)
{
    replyJson(response, QJsonObject{{"error", "token expired"}}, 403);
}

// Same form as forbidden but in the 5xx range, which lets a client's handling of server errors be
// told apart from its handling of refusals.
void unavailable(const Context&, Response& response)
{
    replyJson(response, QJsonObject{{"error", "down for maintenance"}}, 503);
}

// Words a terminal would act on, and far more of them than a line can hold.
void hostileError(const Context&, Response& response)
{
    replyJson(response,
              QJsonObject{{"error", QStringLiteral("\x1b[2J\u202Ebad\nline ") + QString(300, QChar(0x957f))}});
}

// ---- bodies

void searchWithThird(Response& response, const char* field, const QJsonValue& value)
{
    // One field of the third song is replaced while its neighbours stay good, so a client can be
    // seen to drop or repair one row without losing the rest. QJsonValue::Undefined asks for the
    // field to be left out, as search-songname-missing does.
    replyJsonText(response, compact(listWithThirdSong(field, value)));
}

// Changes one top-level member of the good song details and sends the result. Nested changes must
// be made by the caller first, who then passes the whole new member, as details-format-missing
// does with url.
void detailsWith(const Context& context, Response& response, const char* field, const QJsonValue& value)
{
    QJsonObject details = goodDetails(context.name);
    // Undefined means "no such member", which is not the same as null: a Null value would go to
    // the other branch and be sent as a JSON null.
    if (value.isUndefined())
        details.remove(field);
    else
        details[field] = value;
    replyJsonText(response, compact(details));
}

// The answer is well formed and only the two names are unusual, so what is tried is how a client
// turns them into a file name or a line of output.
void named(const Context& context, Response& response, const QString& song, const QString& singer)
{
    replyJsonText(response, namedDetails(context.name, song, singer));
}

// Takes a QJsonValue rather than a text, so that url can also have the wrong type:
// address-url-number passes the number 128, the others a text.
void addressUrl(Response& response, const QJsonValue& url)
{
    replyJsonText(response, compact(QJsonObject{{"url", url}}));
}

// Builds the address anew instead of parsing context.good. The address faults that call this are
// not of the RawMedia stage, so the result points to the media port.
QString goodAddress(const Context& context)
{
    return text(faultMediaAddress(context.config, context.name, context.format));
}

// The status is repeated in the page, so 404 gives a body that reads 404. The body is not empty on
// purpose: a client that ignores the status would save this HTML as if it were the song.
void mediaPage(Response& response, int status)
{
    response.status = status;
    response.set_content("<html><body>" + std::to_string(status) + "</body></html>", "text/html; charset=utf-8");
}

// ---- any status, read from the fault's name: details-status-418, media-status-599

constexpr char kStatusPart[] = "-status-";
// findFault puts this number in place of the one asked for, so it must agree with the entries
// details-status-400 and media-status-400. If one is changed without the other, no status name is
// found any more.
constexpr int kListedStatus = 400;  // the one status of each stage that the catalogue lists

// The status NNN that a name ending in "-status-NNN" asks for, 400 to 599; 0 for any other name.
int askedStatus(const std::string& name)
{
    // The search runs from the end, so the last "-status-" counts. In "details-status-418" it is
    // found at 7, and 8 characters further on, at 15, the digits "418" begin.
    const std::string::size_type at = name.rfind(kStatusPart);
    if (at == std::string::npos)
        return 0;
    const std::string digits = name.substr(at + std::strlen(kStatusPart));
    // Checked before std::stoi, which throws when it finds no number and would accept a sign,
    // leading blanks or trailing letters. Three digits also cannot overflow an int.
    if (digits.size() != 3 || digits.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    const int status = std::stoi(digits);
    // Names such as media-status-200 or media-status-099 fail here, since 200 and 99 lie outside
    // the range. The 0 they give doubles as "no", so callers can test the result as a condition.
    return status >= 400 && status <= 599 ? status : 0;
}

void serviceStatus(const Context& context, Response& response)
{
    // context.name is the name the client asked for, not that of the catalogue entry, so
    // details-status-418 answers 418 although the entry found is details-status-400. The result is
    // not 0 here, because findFault matches this entry only for names that askedStatus accepts.
    const int status = askedStatus(context.name);
    replyJson(response, QJsonObject{{"error", QStringLiteral("status %1 asked").arg(status)}}, status);
}

void mediaStatus(const Context& context, Response& response)
{
    // As in serviceStatus, the number comes from the name asked for: media-status-599 gives 599
    // with "599" in the page.
    mediaPage(response, askedStatus(context.name));
}

std::vector<Fault> catalogue()
{
    using S = Stage;
    // Each entry gives its name, stage, description and answer. RawMedia entries have nullptr as
    // the ordinary answer and a function on a RawExchange after it, so code must look at the stage
    // before it calls answer. The HTTP port's functions do so: each calls it only for a stage it
    // serves.
    std::vector<Fault> faults{
        // The search answer. The shapes list good songs 好歌1, 好歌2, then one broken song, then 好歌4.
        {"search-notjson", S::Search, "200 with an HTML page", sendNotJson},
        {"search-empty", S::Search, "200 with an empty body", sendEmpty},
        {"search-cut", S::Search, "the good answer's length declared, half of it sent, connection closed", sendCut},
        {"search-stall", S::Search, "headers sent, then no byte for 20 s (or until the stand-in stops)", sendStall},
        {"search-trickle", S::Search, "the good answer in 8 pieces, 400 ms apart", sendTrickle},
        {"search-redirect-loop", S::Search, "a redirect to a next hop that redirects again, endlessly", redirectLoop},
        {"search-redirect-media", S::Search, "a redirect to the media port, same path and query", redirectMedia},
        {"search-over-cap", S::Search, "a valid answer one byte over the client's 16 MiB cap, chunked, no length",
         [](const Context&, Response& r) { overCapSearch(r); }},
        {"search-declared-over-cap", S::Search, "a Content-Length of 1 GiB, streamed",
         [](const Context&, Response& r) { declaredOverCapSearch(r); }},
        {"search-array", S::Search, "the top level is an array",
         [](const Context&, Response& r) { replyJsonText(r, compact(QJsonDocument(QJsonArray{goodSearch()}))); }},
        {"search-number", S::Search, "the top level is a number",
         [](const Context&, Response& r) { replyJsonText(r, "42"); }},
        {"search-songlist-object", S::Search, "song_list is an object",
         [](const Context&, Response& r) {
             // The song inside is a good one under the key "0", so only the container has the
             // wrong type. A client that walks objects and arrays alike would still find it.
             replyJsonText(r, compact(QJsonObject{{"song_list", QJsonObject{{"0", numberedSong(1)}}}}));
         }},
        {"search-huge", S::Search, "a valid answer of exactly 10 MiB with thousands of songs",
         [](const Context&, Response& r) { replyJsonText(r, hugeSearch()); }},
        {"search-singer-object", S::Search, "the third song's singer is an object, not an array",
         [](const Context&, Response& r) {
             // The singer's name is right and in the right member, but the array around it is
             // missing, so code that takes the first element finds none.
             searchWithThird(r, "singer", QJsonObject{{"name", kFaultSinger}});
         }},
        {"search-singer-empty", S::Search, "the third song's singer is an empty array",
         [](const Context&, Response& r) { searchWithThird(r, "singer", QJsonArray{}); }},
        {"search-singer-text", S::Search, "the third song's singer array holds a text",
         [](const Context&, Response& r) { searchWithThird(r, "singer", QJsonArray{kFaultSinger}); }},
        {"search-name-number", S::Search, "the third song's singer's name is a number",
         [](const Context&, Response& r) {
             // The array and the object are as they should be and only the innermost value is
             // wrong, so the check for a text has to be made at the last step as well.
             searchWithThird(r, "singer", QJsonArray{QJsonObject{{"name", 7}}});
         }},
        {"search-albumname-null", S::Search, "the third song's albumname is null",
         [](const Context&, Response& r) { searchWithThird(r, "albumname", QJsonValue::Null); }},
        {"search-songmid-number", S::Search, "the third song's songmid is a number",
         [](const Context&, Response& r) { searchWithThird(r, "songmid", 12); }},
        {"search-songname-bool", S::Search, "the third song's songname is a boolean",
         [](const Context&, Response& r) { searchWithThird(r, "songname", true); }},
        {"search-songname-missing", S::Search, "the third song has no songname",
         [](const Context&, Response& r) { searchWithThird(r, "songname", QJsonValue::Undefined); }},
        {"search-songname-number", S::Search, "the third song is named 1999, a number: fine",
         [](const Context&, Response& r) { searchWithThird(r, "songname", 1999); }},
        {"search-singer-huge", S::Search,
         "one song whose singer is 15 million characters, the answer under the 16 MiB cap: the row shows 200",
         [](const Context&, Response& r) { replyJsonText(r, hugeSingerSearch()); }},
        {"search-singer-linebreak", S::Search, "the third song's singer is \"替身\\n2:假\": fine",
         [](const Context&, Response& r) {
             // The line break is part of a valid JSON text and reaches the client after parsing.
             // The part after it looks like the start of a second numbered row, so a list that
             // prints it as it stands would seem to hold one song more.
             searchWithThird(r, "singer", QJsonArray{QJsonObject{{"name", kFaultSinger + QStringLiteral("\n2:假")}}});
         }},
        {"search-error", S::Search, "200 with {\"error\": \"rate limited\"} and no answer", errorMember},
        {"search-msg", S::Search, "200 with {\"code\": 1, \"msg\": \"服务繁忙，请稍后再试\"} and no answer", msgMember},
        {"search-403", S::Search, "403 with {\"error\": \"token expired\"}", forbidden},
        {"search-503", S::Search, "503 with {\"error\": \"down for maintenance\"}", unavailable},

        // The song details' shape.
        {"details-notjson", S::Details, "200 with an HTML page", sendNotJson},
        {"details-empty", S::Details, "200 with an empty body", sendEmpty},
        {"details-cut", S::Details, "the good answer's length declared, half of it sent, connection closed", sendCut},
        {"details-stall", S::Details, "headers sent, then no byte for 20 s (or until the stand-in stops)", sendStall},
        {"details-trickle", S::Details, "the good answer in 8 pieces, 400 ms apart", sendTrickle},
        {"details-redirect-loop", S::Details, "a redirect to a next hop that redirects again, endlessly", redirectLoop},
        {"details-redirect-raw", S::Details, "a redirect to the raw port, same path and query", redirectRaw},
        {"details-array", S::Details, "the top level is an array",
         [](const Context& c, Response& r) {
             // The details in the array are complete and good, so a client that quietly unwraps a
             // single element would go on as if nothing had happened.
             replyJsonText(r, compact(QJsonDocument(QJsonArray{goodDetails(c.name)})));
         }},
        {"details-number", S::Details, "the top level is a number",
         [](const Context&, Response& r) { replyJsonText(r, "7"); }},
        {"details-url-text", S::Details, "url is a text, not an object",
         [](const Context& c, Response& r) { detailsWith(c, r, "url", formatPaths(c.name).value("128MP3")); }},
        {"details-url-member-number", S::Details, "url's members are numbers",
         [](const Context& c, Response& r) {
             // The format is found, but its value is a number where the good details have a path
             // as text. The values differ, so it can be seen which member a client read.
             detailsWith(c, r, "url",
                         QJsonObject{{"24AAC", 1}, {"128MP3", 128}, {"320MP3", 320}, {"APE", 4}, {"MV", 5}});
         }},
        {"details-format-missing", S::Details, "url has no 128MP3",
         [](const Context& c, Response& r) {
             // Works on an object of its own and takes out one format, so the fault shows only
             // when 128MP3 is asked for.
             QJsonObject paths = formatPaths(c.name);
             paths.remove("128MP3");
             // detailsWith replaces a whole top-level member, so the reduced object goes back
             // under url in one piece.
             detailsWith(c, r, "url", paths);
         }},
        {"details-song-number", S::Details, "song is a number",
         [](const Context& c, Response& r) { detailsWith(c, r, "song", 12); }},
        {"details-singer-array", S::Details, "singer is an array",
         [](const Context& c, Response& r) { detailsWith(c, r, "singer", QJsonArray{kFaultSinger}); }},
        {"details-song-missing", S::Details, "no song",
         [](const Context& c, Response& r) { detailsWith(c, r, "song", QJsonValue::Undefined); }},
        {"details-error", S::Details, "200 with {\"error\": \"rate limited\"} and no answer", errorMember},
        {"details-msg", S::Details, "200 with {\"code\": 1, \"msg\": \"服务繁忙，请稍后再试\"} and no answer",
         msgMember},
        {"details-403", S::Details, "403 with {\"error\": \"token expired\"}", forbidden},
        {"details-status-400", S::Details,
         "400 with {\"error\": \"status 400 asked\"}; details-status-NNN: any other NNN from 400 to 599",
         serviceStatus},
        {"details-503", S::Details, "503 with {\"error\": \"down for maintenance\"}", unavailable},
        {"details-error-hostile", S::Details, "200 with an error of escape codes, a line break and 300 characters",
         hostileError},

        // Names in good song details.
        {"name-forbidden", S::Name, "all nine of \\ / : * ? \" < > | in the song and singer",
         [](const Context& c, Response& r) {
             // The nine characters are shared out: the song has the backslash, slash, colon,
             // asterisk and question mark, the singer has the quotation mark, both angle brackets
             // and the bar. A letter stands between one and the next, so each replacement can be
             // seen on its own.
             named(c, r, QStringLiteral("a\\b/c:d*e?f"), QStringLiteral("\"g<h>i|j"));
         }},
        {"name-nul", S::Name, "a NUL in the song",
         [](const Context& c, Response& r) {
             // The song has three characters, with the NUL in the middle. It travels as a JSON
             // escape, and code that passes the name on as a C string would stop after "x".
             named(c, r, QStringLiteral("x") + QChar(0) + QStringLiteral("y"), kFaultSinger);
         }},
        {"name-linebreaks", S::Name, "LF in the song, CR LF in the singer",
         [](const Context& c, Response& r) {
             // The two names use different line endings, so handling LF alone would leave a CR
             // behind in the singer.
             named(c, r, QStringLiteral("第一行\n第二行"), QStringLiteral("甲\r\n乙"));
         }},
        {"name-long", S::Name, "a 300-byte song",
         [](const Context& c, Response& r) { named(c, r, QString(100, QChar(0x957f)), kFaultSinger); }},
        {"name-empty", S::Name, "song and singer both empty, so \"__\"",
         [](const Context& c, Response& r) { named(c, r, QString(), QString()); }},
        {"name-surrogate", S::Name, "the song \"../故障\" and a lone surrogate \\udfb5: the slash must still go",
         [](const Context& c, Response& r) {
             // A lone surrogate survives only as JSON escape text, so it is put in as such.
             std::string body = namedDetails(c.name, QStringLiteral("../故障LONE"), kFaultSinger);
             replyJsonText(r, body.replace(body.find("LONE"), 4, "\\udfb5"));
         }},
        {"name-override", S::Name, "U+202E in the singer",
         [](const Context& c, Response& r) {
             // Where the override is obeyed, the characters after it are shown from right to left,
             // so "gpj.exe" looks like "exe.jpg" while the real ending stays .exe.
             named(c, r, kFaultSong, kFaultSinger + QStringLiteral("\u202Egpj.exe"));
         }},
        {"name-248", S::Name, "the track file name \"<song>__替身.MP3\" takes 248 bytes",
         [](const Context& c, Response& r) { named(c, r, songForFileNameBytes(248), kFaultSinger); }},
        {"name-249", S::Name, "the track file name takes 249 bytes",
         [](const Context& c, Response& r) { named(c, r, songForFileNameBytes(249), kFaultSinger); }},
        {"name-255", S::Name, "the track file name takes 255 bytes",
         [](const Context& c, Response& r) { named(c, r, songForFileNameBytes(255), kFaultSinger); }},
        {"name-300", S::Name, "the track file name takes 300 bytes",
         [](const Context& c, Response& r) { named(c, r, songForFileNameBytes(300), kFaultSinger); }},

        // The media-address answer.
        {"address-notjson", S::Address, "200 with an HTML page", sendNotJson},
        {"address-empty", S::Address, "200 with an empty body", sendEmpty},
        {"address-cut", S::Address, "the good answer's length declared, half of it sent, connection closed", sendCut},
        {"address-stall", S::Address, "headers sent, then no byte for 20 s (or until the stand-in stops)", sendStall},
        {"address-trickle", S::Address, "the good answer in 8 pieces, 400 ms apart", sendTrickle},
        {"address-redirect-loop", S::Address, "a redirect to a next hop that redirects again, endlessly", redirectLoop},
        {"address-redirect-media", S::Address, "a redirect to the media port, same path and query", redirectMedia},
        {"address-array", S::Address, "the top level is an array",
         [](const Context& c, Response& r) {
             // The object in the array is exactly what a good answer would be, including an
             // address that works, so only the level around it is wrong.
             replyJsonText(r, compact(QJsonDocument(QJsonArray{QJsonObject{{"url", goodAddress(c)}}})));
         }},
        {"address-number", S::Address, "the top level is a number",
         [](const Context&, Response& r) { replyJsonText(r, "3"); }},
        {"address-no-url", S::Address, "the address under another member than url",
         [](const Context& c, Response& r) {
             // The address itself would work, so a client that searches the answer for something
             // like a link would succeed where one that reads url has to report a failure.
             replyJsonText(r, compact(QJsonObject{{"address", goodAddress(c)}}));
         }},
        {"address-url-number", S::Address, "url is a number", [](const Context&, Response& r) { addressUrl(r, 128); }},
        {"address-file", S::Address, "a file: address",
         [](const Context&, Response& r) { addressUrl(r, "file:///etc/hostname"); }},
        {"address-ftp", S::Address, "an ftp: address",
         [](const Context& c, Response& r) {
             // substr(4) cuts off "http" and leaves "://" with the rest, so the result is the raw
             // port's address with ftp as its scheme. Host, port and path stay valid, and the
             // scheme is the only reason to refuse it. This relies on the address starting with
             // "http", not "https".
             addressUrl(r, text("ftp" + rawAddress(c.config, "whole", c.name, c.format).substr(4)));
         }},
        {"address-data", S::Address, "a data: address",
         [](const Context&, Response& r) { addressUrl(r, "data:audio/mpeg;base64,SUQzAwAAAAAAAA=="); }},
        {"address-unparsable", S::Address, "an address no parser takes, \"http://[::1\"",
         [](const Context&, Response& r) { addressUrl(r, "http://[::1"); }},
        {"address-error", S::Address, "200 with {\"error\": \"rate limited\"} and no answer", errorMember},
        {"address-msg", S::Address, "200 with {\"code\": 1, \"msg\": \"服务繁忙，请稍后再试\"} and no answer",
         msgMember},
        {"address-403", S::Address, "403 with {\"error\": \"token expired\"}", forbidden},
        {"address-503", S::Address, "503 with {\"error\": \"down for maintenance\"}", unavailable},

        // The media, on the media port.
        {"media-404", S::Media, "404 with an HTML page", [](const Context&, Response& r) { mediaPage(r, 404); }},
        {"media-status-400", S::Media, "400 with an HTML page; media-status-NNN: any other NNN from 400 to 599",
         mediaStatus},
        {"media-500", S::Media, "500 with an HTML page", [](const Context&, Response& r) { mediaPage(r, 500); }},
        {"media-redirect-loop", S::Media, "a redirect to itself",
         [](const Context& c, Response& r) { redirectTo(r, c.request.target, 302); }},
        {"media-redirect-raw", S::Media, "a redirect to the raw port, which serves the whole body (a good download)",
         [](const Context& c, Response& r) { redirectTo(r, rawAddress(c.config, "whole", c.name, c.format), 302); }},
        // The media, on the raw port: its address is /raw/<kind>/..., the kind being the name without "media-".
        {"media-cut", S::RawMedia, "half the declared body, then closed", nullptr, sendHalfThenClose},
        {"media-reset", S::RawMedia, "half the declared body, then a TCP reset", nullptr, sendHalfThenReset},
        {"media-stall", S::RawMedia, "half the body, then silence until the client leaves", nullptr, sendHalfThenStall},
        {"media-trickle", S::RawMedia, "the body in 8 pieces, 400 ms apart", nullptr, sendTrickled},
        {"media-slow", S::RawMedia, "one byte every 3 s until the client leaves", nullptr, sendSlowly},
        {"media-empty", S::Media, "200 with an empty body",
         [](const Context&, Response& r) { r.set_content("", "application/octet-stream"); }},
        {"media-nolength-close", S::RawMedia,
         "no Content-Length, the whole body, an orderly close; a Range past the body gets 416 \"bytes */SIZE\"",
         nullptr, sendWithoutLengthThenClose},
        {"media-nolength-reset", S::RawMedia, "no Content-Length, half the body, a TCP reset; no Range", nullptr,
         sendWithoutLengthThenReset},
        // Resumed transfers (raw_answers.h): a request without Range gets half the body and a closed
        // connection. A "Range: bytes=N-" whose If-Range names the body (or that has none):
        {"media-resume-honoured", S::RawMedia, "a ranged request gets a 206 with the rest", nullptr,
         [](const RawExchange& e) { sendResumable(e, Resume::Honoured); }},
        {"media-resume-lastmod", S::RawMedia, "Last-Modified only; a ranged request gets a 206 with the rest", nullptr,
         [](const RawExchange& e) { sendResumable(e, Resume::LastModified); }},
        {"media-resume-ignored", S::RawMedia, "a ranged request gets a 200 with the whole body", nullptr,
         [](const RawExchange& e) { sendResumable(e, Resume::Ignored); }},
        {"media-resume-wrong", S::RawMedia, "a ranged request gets a 206 whose Content-Range starts at N-1", nullptr,
         [](const RawExchange& e) { sendResumable(e, Resume::Wrong); }},
        {"media-resume-never", S::RawMedia, "a ranged request gets a 206 with half the rest, then a close again",
         nullptr, [](const RawExchange& e) { sendResumable(e, Resume::Never); }},
        {"media-resume-other-total", S::RawMedia,
         "a ranged request gets a 206 from the byte asked whose Content-Range names a total 1000 bytes larger", nullptr,
         [](const RawExchange& e) { sendResumable(e, Resume::OtherTotal); }},
        {"media-resume-416", S::RawMedia, "a ranged request gets a 416 naming the bytes received as the whole body",
         nullptr, [](const RawExchange& e) { sendResumable(e, Resume::Refused); }},
        // A file that changes after its first answer (raw_answers.h): a ranged request gets a 206 of
        // the new version whatever its If-Range says, a request without Range the whole new version.
        {"media-resume-etag-changed", S::RawMedia, "the ranged request's 206 has another ETag", nullptr,
         [](const RawExchange& e) { sendChangingVersion(e, Versions::Etag); }},
        {"media-resume-lastmod-changed", S::RawMedia,
         "Last-Modified only; the ranged request's 206 has another Last-Modified", nullptr,
         [](const RawExchange& e) { sendChangingVersion(e, Versions::LastModified); }},
        // Validators too weak to tie a part to the first bytes: the body must be asked for whole again.
        {"media-resume-weak-etag-rewritten", S::RawMedia,
         "every answer has the weak ETag W/\"v1\"; the ranged request's 206 is of another version of the same "
         "length",
         nullptr, [](const RawExchange& e) { sendChangingVersion(e, Versions::WeakEtag); }},
        {"media-resume-same-second-rewritten", S::RawMedia,
         "Last-Modified only, in the second of the answer's Date; the ranged request's 206 has the same "
         "Last-Modified and is of another version of the same length",
         nullptr, [](const RawExchange& e) { sendChangingVersion(e, Versions::SameSecond); }},
        // A run stopped while the transfer halts, then started again (raw_answers.h): the first
        // request gets half the declared body and silence; every later one is answered at once.
        {"media-halt-once", S::RawMedia,
         "the first request: half the body with ETag and Last-Modified, then silence; later a ranged request "
         "whose If-Range names the body gets a 206 with the rest, any other the whole body",
         nullptr, [](const RawExchange& e) { sendHaltingOnce(e, false); }},
        {"media-halt-changed", S::RawMedia,
         "as media-halt-once, but every later request sees another version with its own ETag: an If-Range "
         "naming the first gets a 200 with the whole second version",
         nullptr, [](const RawExchange& e) { sendHaltingOnce(e, true); }},
        {"media-halt-audio", S::RawMedia, "as media-halt-once, the body being the song's audio, which takes tags",
         nullptr, [](const RawExchange& e) { sendHaltingOnce(e, false); }, true},
        {"media-nolength-416-short", S::RawMedia,
         "no Content-Length, the whole body, an orderly close; a Range past the body gets a 416 naming a size 1000 "
         "bytes short",
         nullptr, sendWithoutLengthThenShort416},
        {"media-plain-206", S::RawMedia,
         "a request without Range gets a 206 with the first 1000 bytes (\"bytes 0-999/SIZE\")", nullptr,
         sendPartUnasked},
        {"media-gzip", S::RawMedia, "200 with Content-Encoding: gzip and the body gzipped", nullptr, sendGzipped},
        {"media-endless-headers", S::RawMedia,
         "a status line, then header lines for 8 s (until the client leaves), then a close", nullptr,
         [](const RawExchange& e) { sendEndlessHeaders(e.fd, e.stopping); }},
    };
    // Answers that pass once asked again (fault_retry.h), after those of the media.
    const std::vector<Fault> later = retryFaults();
    // Since findFault takes the first match, an entry added here under a name already in the list
    // would not be reached.
    faults.insert(faults.end(), later.begin(), later.end());
    return faults;
}

}  // namespace

// Built at the first call and then kept until the program ends. C++ makes the start of a local
// static safe between threads, so requests served at the same time share one list. The pointers
// that findFault gives out point into it, so it must not grow or change afterwards.
const std::vector<Fault>& faultCatalogue()
{
    static const std::vector<Fault> faults = catalogue();
    return faults;
}

// Gives a pointer into the shared list, which the caller does not own, or null for an unknown
// name. The entry's own name can differ from the one asked for, so callers pass the asked name on
// in the context.
const Fault* findFault(const std::string& name)
{
    const auto& faults = faultCatalogue();
    // details-status-NNN is the catalogue's details-status-400 for another status, which its
    // answer reads from the name.
    const std::string entry = askedStatus(name)
        ? name.substr(0, name.rfind(kStatusPart) + std::strlen(kStatusPart)) + std::to_string(kListedStatus)
        : name;
    // The comparison is exact, upper and lower case included. For details-status-418 the text
    // compared is "details-status-" with "400" after it; a stage without such an entry finds
    // nothing, whatever the number.
    const auto found =
        std::find_if(faults.begin(), faults.end(), [&entry](const Fault& fault) { return entry == fault.name; });
    return found == faults.end() ? nullptr : &*found;
}

}  // namespace standin
