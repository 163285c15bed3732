#pragma once

#include "service/headers.h"

#include <QString>

namespace service {

// Downloads the media address into the file at path. The body goes, as it arrives, into
// a temporary file beside path, which replaces path only once the whole body is in; on
// any failure the temporary file is removed and an existing file at path stays as it was.
// A path holding a NUL fails before anything is fetched.
bool downloadTrack(const Service& service, const QString& address, const QString& path);

}  // namespace service
