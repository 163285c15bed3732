// SPDX-License-Identifier: MIT
#include "base/track_step.h"

namespace service {

// Turns a step into a string literal, which the caller never frees. There is no default label, so
// a compiler can warn of an enumerator left out; a value that matches no case gives "?".
const char* stepKeyword(TrackStep step)
{
    switch (step) {
    case TrackStep::Search:
        return "search";
    case TrackStep::Details:
        return "details";
    case TrackStep::Pick:
        return "pick";
    case TrackStep::Name:
        return "name";
    case TrackStep::Address:
        return "address";
    case TrackStep::Media:
        return "media";
    case TrackStep::Save:
        return "save";
    }
    return "?";
}

}  // namespace service
