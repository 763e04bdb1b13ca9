#!/usr/bin/env bash
# Installs what is missing (with apt-get, as root or through sudo), builds
# everything and starts korvalda on the sample floppy image as drive A.
#
# Usage: scripts/run.sh [korvalda arguments...]
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"

packages=(build-essential cmake ninja-build pkg-config libtermkey-dev libarchive-dev googletest
          libgtest-dev libgmock-dev libbenchmark-dev dosfstools mtools zip)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    if [ "$(id -u)" = 0 ]; then
        sudo=()
    elif command -v sudo >/dev/null; then
        sudo=(sudo)
    else
        echo "run.sh: missing packages (${missing[*]}) and neither root nor sudo; install them first" >&2
        exit 1
    fi
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cmake --preset default >/dev/null
cmake --build --preset default --target korvalda

if [ ! -x build/korvalda ]; then
    echo "run.sh: build/korvalda was not built (app/main.cpp missing?)" >&2
    exit 1
fi
image=testdata/sample.img
if [ ! -f "$image" ] && [ -x testdata/make_sample.sh ]; then
    bash testdata/make_sample.sh "$image"
fi
# The catalogue and configuration files go to build/run, out of the sources;
# drive A: is a copy of the sample disk there, so labelling it leaves the
# bundled image as it is.
mkdir -p build/run
[ -f build/run/sample.img ] || cp "$image" build/run/sample.img
# A first start needs no answer: the bundled configuration (archives and GIF
# images read, .ID entries made, the largest limits) and an empty catalogue
# are copied in once and named on the command line; later runs keep what was
# saved there. testdata/run's files are made by app/first_start_test.cpp.
[ -f build/run/KORVALDA.CNF ] || cp testdata/run/KORVALDA.CNF build/run/KORVALDA.CNF
[ -f build/run/KORVALDA.DIR ] || cp testdata/run/KORVALDA.DIR build/run/KORVALDA.DIR
export KVDDRIVES="${KVDDRIVES:-A=$repo/build/run/sample.img}"
export KVDDISP=${KVDDISP:-VGA}
# Labels and covers use the plain text printer definition: print them to a
# disk file in build/run.
export KVDPRINT="${KVDPRINT:-$repo/printers/plain.def}"
cd build/run
[ $# -gt 0 ] || set -- KORVALDA.CNF KORVALDA.DIR
exec "$repo/build/korvalda" "$@"
