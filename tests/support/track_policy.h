// SPDX-License-Identifier: MIT
#pragma once

#include "core/track_policy.h"

#include <QString>

#include <memory>

// The policy of the tests' plain tracks: the one format 128MP3, saved under folder by its
// path, tagged or not, the window's way in all else.
inline std::shared_ptr<const service::TrackPolicy> plainPolicy(const QString& folder, bool tags = false)
{
    return std::make_shared<const service::TrackPolicy>(
        service::TrackPolicy{.formatLabels = {QStringLiteral("128MP3")}, .tags = tags, .folder = folder});
}
