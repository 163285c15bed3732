// SPDX-License-Identifier: MIT
#include "problem_lines.h"

#include "output.h"
#include "platform/console.h"
#include "text.h"

#include <cstdio>

namespace cli {

bool writeProblem(const QString& line)
{
    // Asked once: the streams are where they are for the whole run.
    static const bool oneStream = platform::outputsAreOne();
    const bool out = writeText(stdout, line);
    return (oneStream || writeText(stderr, line)) && out;
}

QString libraryCause(const QString& library, const QString& why)
{
    return Text::tr("%1: %2", "a library and why it failed").arg(library, why);
}

QString joinedCauses(const QStringList& causes)
{
    return causes.join(Text::tr("; ", "between the causes of several libraries"));
}

}  // namespace cli
