// SPDX-License-Identifier: MIT
#include "cli/problem_lines.h"

#include "cli/output.h"
#include "cli/platform/console.h"

#include <cstdio>

namespace cli {

bool writeProblem(const QString& line)
{
    // Asked once: the streams are where they are for the whole run.
    static const bool oneStream = platform::outputsAreOne();
    const bool out = writeText(stdout, line);
    return (oneStream || writeText(stderr, line)) && out;
}

}  // namespace cli
