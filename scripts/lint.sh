#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that hold by themselves: the C++ sources are formatted as .clang-format says (a dry
# run: it changes nothing), shellcheck finds nothing in the shell scripts and pyflakes nothing
# in the Python ones.
# To format after an edit: clang-format-14 -i FILE...
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t sources < <(find app cli flows service standin tests bench -name '*.cpp' -o -name '*.h' | sort)
clang-format-14 --dry-run --Werror "${sources[@]}"

# Every library is included through its include root ("rules/…", "base/…", "client/…",
# "core/…", "songdl/…", "handlers/…", "window/…", "standin/…") and a folder through its own
# names: a path up a folder or through the project root would go around the arrows the roots hold.
if grep -nE '^\s*#\s*include\s*["<](\.\./|(service|cli|flows|app)/)' "${sources[@]}"; then
  echo "lint: include another library's public headers by its include root, not by a path into its sources" >&2
  exit 1
fi

mapfile -t scripts < <({ find scripts .ci tests -name '*.sh' -o -path .ci/run; grep -l '^#!.*bash' bench/*; echo packaging/menu-start.in; } | sort -u)
shellcheck "${scripts[@]}"

# pyflakes finds names assigned and never read, imports unused and undefined names in the Python
# helpers of the tests and benchmarks, which run only in the slower stages.
mapfile -t python < <(find scripts bench tests packaging -name '*.py' -not -path '*/__pycache__/*' | sort)
pyflakes3 "${python[@]}"
# Each message of a translation file has one source and one translation: a merge that joins two
# messages into one loses the second's translation without a word from the tools.
for ts in cli/translations/*.ts; do
  python3 - "$ts" <<'PY'
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()
for message in re.findall(r"<message[^>]*>(.*?)</message>", text, re.S):
    if message.count("<source>") != 1 or message.count("<translation") != 1:
        sys.exit(f"{sys.argv[1]}: a message without exactly one source and one translation:{message[:200]}")
PY
done
echo "lint: ${#sources[@]} C++ files formatted, ${#scripts[@]} shell scripts clean, ${#python[@]} Python scripts clean"
