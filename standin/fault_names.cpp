// The names of the fault switches described in faults.h.

#include "faults.h"

#include <algorithm>

namespace {

// Joins with a hyphen and keeps the order of kinds: stage "search" and kind "cut" give
// "search-cut".
std::vector<std::string> withStage(const std::string& stage, const std::vector<std::string>& kinds)
{
    std::vector<std::string> names;
    for (const std::string& kind : kinds)
        names.push_back(stage + "-" + kind);
    return names;
}

// Builds the list stage by stage; the order of the calls below is the order of the result.
std::vector<std::string> allNames()
{
    // Kinds shared by the three stages that go through add, so one more entry here adds three
    // names.
    const std::vector<std::string> transport{"notjson", "empty", "cut", "stall", "trickle", "redirect-loop"};
    std::vector<std::string> names;
    // kinds is taken by value because the shared kinds are inserted at its front.
    const auto add = [&names, &transport](const std::string& stage, std::vector<std::string> kinds) {
        kinds.insert(kinds.begin(), transport.begin(), transport.end());
        for (const std::string& name : withStage(stage, kinds))
            names.push_back(name);
    };
    add("search", {"redirect-media", "over-cap", "declared-over-cap", "array", "number", "songlist-object", "huge", "singer-object",
                   "singer-empty", "singer-text", "name-number", "albumname-null", "songmid-number",
                   "songname-bool", "songname-missing", "songname-number", "singer-linebreak"});
    add("details", {"redirect-raw", "array", "number", "url-text", "url-member-number", "format-missing",
                    "song-number", "singer-array", "song-missing"});
    // Bypasses add: these names get no shared kinds, and "empty" would otherwise be listed twice.
    for (const std::string& name : withStage("name", {"forbidden", "nul", "linebreaks", "long", "empty", "surrogate",
                                                         "override", "248", "249", "255", "300"}))
        names.push_back(name);
    add("address", {"redirect-media", "array", "number", "no-url", "url-number", "file", "ftp", "data", "unparsable"});
    // Also bypasses add, as this list spells out its own transport kinds; "notjson" is not among
    // them.
    for (const std::string& name :
         withStage("media", {"404", "500", "redirect-loop", "redirect-raw", "cut", "reset", "stall", "trickle", "slow",
                             "empty", "nolength-close", "nolength-reset", "resume-honoured", "resume-lastmod",
                             "resume-ignored", "resume-wrong", "resume-never"}))
        names.push_back(name);
    return names;
}

} // namespace

const std::vector<std::string>& faultNames()
{
    // Built on the first call and kept for the run, so the returned reference stays valid.
    static const std::vector<std::string> names = allNames();
    return names;
}

// Exact, case-sensitive match on the full name: "search-cut" is found, "cut" and
// "fault:search-cut" are not.
bool isFault(const std::string& name)
{
    const auto& names = faultNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}
