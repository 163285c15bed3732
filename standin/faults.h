// SPDX-License-Identifier: MIT
// Fault switches: one running stand-in misbehaves in a chosen way for chosen requests,
// while every other request is answered as usual. Every fault is one entry of the catalogue
// below (fault_catalogue.cpp): its name, the stage it spoils, what it does and how.
//
// A fault is named "<stage>-<kind>" and is switched on by searching for "fault:<name>"
// (the query text w, in any library):
//   - a search-* fault spoils that search answer itself;
//   - any other fault's search lists one song, "0:替身  故障  专辑：  故障集", whose songmid
//     is "fault.<name>". Its song details, media address and media follow that fault:
//     details     POST get_song with mid=fault.<name>   (details-* and name-* faults)
//     address     GET  api.php?url=fault.<name>&fmt=FMT   (the details' url members)
//     media       GET  http://127.0.0.1:MEDIA/media/fault/<name>/FMT, or on the raw port
//   Where a stage is not the faulty one it answers well: song "故障", singer "替身", every
//   format, media bytes mediaBytes("fault.<name>", FMT).
// "fault-in-<key>:<name>:<query>" is that fault in the library <key> alone: its search
// follows "fault:<name>", while the other libraries search for <query> as usual.
// `standin-service --list-faults` prints every fault name, one a line; any other name
// after "fault:" gets an error answer.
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
}  // namespace httplib

namespace standin {

inline constexpr char kFaultQueryPrefix[] = "fault:";
inline constexpr char kFaultMidPrefix[] = "fault.";
inline constexpr char kLibraryFaultPrefix[] = "fault-in-";

enum class Stage {
    Search,    // the search answer
    Details,   // the song details' shape
    Name,      // the song details' names, in a well-formed answer
    Address,   // the media-address answer
    Media,     // the media, on the media port
    RawMedia,  // the media, on the raw port
};

// What a faulty stage's answer is made from.
struct FaultContext {
    const ServiceConfig& config;
    const std::string& name;    // the fault's name, without its prefix
    const std::string& format;  // the address and media stages' format; empty otherwise
    const std::string& good;    // the service stage's answer had it been well
    const httplib::Request& request;
    int redirectStatus;  // 307 for the POST stages, 302 for the GET ones
};
using FaultAnswer = void (*)(const FaultContext& context, httplib::Response& response);
struct RawExchange;  // raw_answers.h
using RawAnswer = void (*)(const RawExchange& exchange);

struct Fault {
    const char* name;
    Stage stage;              // the one stage it spoils; every other stage answers well
    const char* description;  // one line, for people reading the catalogue
    FaultAnswer answer;       // that stage's answer; nullptr for RawMedia
    RawAnswer raw = nullptr;  // RawMedia: the raw port's answer, where its media address points
    // RawMedia: the body is the song's audio (audio_files.h), which tags can be laid in,
    // rather than media_bytes.h's plain bytes.
    bool audio = false;
};

// Every fault, grouped by stage.
const std::vector<Fault>& faultCatalogue();
// nullptr for a name that is no fault.
const Fault* findFault(const std::string& name);

// Each takes the fault name (without its prefix) and answers the request for it.
void answerSearchFault(const ServiceConfig& config, const std::string& name, const httplib::Request& request,
                       httplib::Response& response);
void answerDetailsFault(const ServiceConfig& config, const std::string& name, const httplib::Request& request,
                        httplib::Response& response);
void answerAddressFault(const ServiceConfig& config, const std::string& name, const std::string& format,
                        const httplib::Request& request, httplib::Response& response);
// Any service request with a loop parameter: the next hop of a redirect-loop fault.
void answerRedirectHop(const httplib::Request& request, httplib::Response& response);
// GET /media/fault/<name>/<format> on the media port.
void answerMediaFault(const ServiceConfig& config, const std::string& name, const std::string& format,
                      const httplib::Request& request, httplib::Response& response);

}  // namespace standin
