// SPDX-License-Identifier: MIT
#pragma once

// Which step of a track an event is about: where a track failed or was stopped (its
// outcome), and which exchange is tried again (a retry note, base/retry.h). Here, below the
// download core, so that a retry note can carry it; the front ends turn it into words.

namespace service {

enum class TrackStep {
    Search,   // the search for the track's song (retry notes only: a failed search ends its track at once)
    Details,  // the song-details exchange failed or its answer was not JSON
    Pick,     // the answer, read as JSON, is the service's refusal (a status that was not a success, or its
              // error member); or it lacks the format, the title or the singer; or the label has no extension
    Name,     // the file name cannot be used (a NUL, nothing left after cleaning, ...)
    Address,  // the media-address exchange failed, the service refused, or its answer has no text url
    Media,    // the media transfer failed (after its retries)
    Save,     // the track file could not be written or named
};

// Its keyword, as the logs and songdl's JSON events write it: "search", "details", "pick",
// "name", "address", "media" or "save".
const char* stepKeyword(TrackStep step);

}  // namespace service
