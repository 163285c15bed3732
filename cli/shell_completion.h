// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace cli {

// songdl's completions for each shell, made from its option table: the commands, the
// options (each command's own after it), the libraries by label and key, the formats, and
// files or folders where an option takes a path.
QString bashCompletion();
QString zshCompletion();
QString fishCompletion();

// One line for each option, in the table's order, as the man page's OPTIONS names it:
// "-l LIBRARY, --library LIBRARY", "--json".
QString manOptionTags();

}  // namespace cli
