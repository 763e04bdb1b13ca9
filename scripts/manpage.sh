#!/usr/bin/env bash
# Makes the man page docs/korvalda.1 from the manual docs/manual.md with
# pandoc (Debian package pandoc). Run it after changing the manual and commit
# both; app/manual_test.cpp checks that they agree.
#
# Usage: scripts/manpage.sh [output]   (default docs/korvalda.1)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$repo/docs/korvalda.1}
if ! command -v pandoc >/dev/null; then
    echo "manpage.sh: pandoc is not installed (apt-get install pandoc)" >&2
    exit 1
fi
# Screenshots have no place in a man page: their lines are left out.
grep -v '^!\[' "$repo/docs/manual.md" |
    pandoc -s -f markdown-smart -t man \
        --metadata title=KORVALDA --metadata section=1 \
        --metadata header="User Commands" --metadata footer="korvalda 5.13" \
        --metadata date="December 2026" -o "$out"
