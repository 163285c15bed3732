// SPDX-License-Identifier: MIT
#include "file_refusal.h"

#include "text.h"

namespace cli {

// Turns the kind of a refused file into the translated end of a message, falling back to general
// words for kinds without their own.
QString fileRefusal(platform::FileKind kind)
{
    switch (kind) {
    case platform::FileKind::Folder:
        return Text::tr("it is a folder, not a file");
    case platform::FileKind::Pipe:
        return Text::tr("it is a pipe, not a regular file");
    case platform::FileKind::Device:
        return Text::tr("it is a device, not a regular file");
    case platform::FileKind::ProcessFile:
        return Text::tr("it is a /proc file, not a regular file");
    case platform::FileKind::Link:
        return Text::tr("it is a symbolic link, not a regular file");
    // Regular gets the general words too, so the answer makes sense only for a file already
    // refused.
    case platform::FileKind::Missing:
    case platform::FileKind::Other:
    case platform::FileKind::Regular:
        break;
    }
    return Text::tr("it is not a regular file");
}

}  // namespace cli
