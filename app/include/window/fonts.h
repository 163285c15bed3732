// SPDX-License-Identifier: MIT
#pragma once

namespace app {

// "Times" and "黑体" are asked for by family; these substitutes make each resolve to an
// installed face of its kind on systems that lack the Windows fonts.
void registerFontSubstitutes();

}  // namespace app
