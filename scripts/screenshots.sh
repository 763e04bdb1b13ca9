#!/usr/bin/env bash
# Screenshots of the main screens for the README and the manual: korvalda
# runs on the sample disk in a detached tmux session of 80 x 25 (VGA method),
# the keys of a short tour go in with `tmux send-keys`, each screen is
# captured with its colours (`capture-pane -e`) and drawn to docs/img/*.png
# by scripts/render_capture.py and ImageMagick's convert. Run it again when
# a screen changes, and commit the pictures.
#
# Usage: scripts/screenshots.sh [build directory]   (default build)
# Needs: tmux, python3, imagemagick (convert), fonts-dejavu-core.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
for tool in tmux python3 convert; do
    command -v "$tool" >/dev/null || { echo "screenshots.sh: $tool is not installed" >&2; exit 1; }
done
[ -x "$build/korvalda" ] || { echo "screenshots.sh: $build/korvalda is not built" >&2; exit 1; }

work=$(mktemp -d)
socket=kvshots$$
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
cp "$repo/testdata/sample.img" "$repo/testdata/run/KORVALDA.CNF" "$repo/testdata/run/KORVALDA.DIR" "$work/"
out="$repo/docs/img"
mkdir -p "$out"

tm() { tmux -L "$socket" "$@"; }
wait_for() {
    for _ in $(seq 1 100); do
        tm capture-pane -p -t kv | grep -q -- "$1" && return 0
        sleep 0.1
    done
    echo "screenshots.sh: the screen never showed '$1'" >&2
    tm capture-pane -p -t kv >&2
    exit 1
}
keys() {
    for k in "$@"; do
        tm send-keys -t kv "$k"
        sleep 0.3
    done
}
shot() {
    sleep 0.5
    tm capture-pane -e -p -t kv > "$work/$1.txt"
    python3 "$repo/scripts/render_capture.py" "$work/$1.txt" 80 25 > "$work/$1.mvg"
    # No time stamps in the file: the same screen gives the same picture.
    convert "mvg:$work/$1.mvg" -strip -define png:exclude-chunks=date,time "$out/$1.png"
    echo "docs/img/$1.png"
}

tm -f /dev/null new-session -d -s kv -x 80 -y 25 \
    "cd '$work' && env TERM=xterm-256color LANG=C.UTF-8 KVDDISP=VGA KVDDRIVES=A=$work/sample.img KVDICNF=$work/KORVALDA.CNF '$build/korvalda' KORVALDA.CNF KORVALDA.DIR; sleep 60"
wait_for "Korvalda Main Menu"
shot main-menu

keys a
wait_for "Korvalda Indexing Menu"
shot indexing-menu
keys i Space
wait_for "Volume name: SAMPLE DISK"
sleep 1
shot indexing
keys x Escape
wait_for "Korvalda Main Menu"

keys p
wait_for "File/volume listing Menu"
shot listing-menu
keys C-f
wait_for "Filespec:"
keys '*.TXT' Enter Enter
wait_for "File Listing"
shot find
keys Space
keys C-v
wait_for "Volume Listing"
shot volumes
keys Space Escape
wait_for "Korvalda Main Menu"

keys o
wait_for "Primary Configuration Menu"
shot configuration-menu
keys i
wait_for "Indexing configuration menu"
shot indexing-configuration
