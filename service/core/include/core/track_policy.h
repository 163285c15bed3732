// SPDX-License-Identifier: MIT
#pragma once

// What every track of a run does alike: the formats asked for, where and how each is saved,
// named and tagged. A front end makes it once, before the first track, and the queue and each
// track's order share it read-only, so that no setting is copied track by track and no track
// of a run can see another one than its neighbours.

#include <QString>
#include <QStringList>

#include <memory>

namespace rules {
struct NameTemplate;
}  // namespace rules

namespace service {

class TrackFolder;

// What a track does with the raw body it leaves when it stops half-way (core/track_partial.h).
enum class PartialUse {
    None,       // nothing is kept and nothing there is touched: the window's way
    Continue,   // a trusted part from an earlier run is continued; one is kept when the track stops
    StartOver,  // a part there is removed, the body fetched whole, and none is kept
};

// What a track does once its name is decided: fetch its media and save it; or end there,
// fetching nothing and writing nothing (songdl's dry run), so that what a run would do is
// told by the very rules that name, skip and refuse tracks in a real one.
enum class AfterName { Fetch, Stop };

struct TrackPolicy {
    QStringList formatLabels;  // members of the details' url object (keys of the extension table), best first:
                               // the first one the song offers is taken
    bool tags = false;         // write title, artist and album into the track; else the bytes stay as served
    QString folder = {};       // the folder the track file is saved in (as reports show it)
    // Set: the folder the file is saved in, held open (folder is not used then). The queue
    // needs it: it asks there whether a name stands already.
    std::shared_ptr<const TrackFolder> openFolder = nullptr;
    // Read the track's playing time from its header once the body is whole (audio_duration.h),
    // on the job's worker thread, before the file is named.
    bool duration = false;
    // Set (with openFolder): the track's path under it is made by this template (rules/
    // name_template.h) from the order's fields and the details; else it is song "__" singer.
    std::shared_ptr<const rules::NameTemplate> nameTemplate = nullptr;
    QString singerSeparator = {};  // between the singers of {singer}
    QString aacExtension = {};     // the extension of 24AAC tracks; empty: the window's (ACC)
    PartialUse partials = PartialUse::None;
    AfterName afterName = AfterName::Fetch;
    bool skipExisting = false;  // the queue: a name already on disk skips the track
};

}  // namespace service
