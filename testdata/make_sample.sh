#!/usr/bin/env bash
# Makes testdata/sample.img, the sample floppy of the README: a 720K FAT12
# disk labelled SAMPLE DISK with a few directories, text files, a hidden
# file and a small ZIP archive. Needs mkfs.fat (dosfstools), mtools and zip.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/sample.img}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MTOOLS_SKIP_CHECK=1 TZ=UTC

tree=$work/tree
mkdir -p "$tree/DOCS/LETTERS" "$tree/GAMES" "$tree/ARC"
printf 'KORVALDA sample disk\r\nIndex me with "Start Indexing".\r\n' > "$tree/README.TXT"
printf 'Dear Sir,\r\nthe disks arrived today.\r\n' > "$tree/DOCS/LETTERS/LETTER1.TXT"
printf 'Dear Madam,\r\nplease find the invoice enclosed.\r\n' > "$tree/DOCS/LETTERS/LETTER2.TXT"
printf 'Things to do:\r\n- catalogue the floppies\r\n- label the boxes\r\n' > "$tree/DOCS/TODO.TXT"
printf 'High scores\r\nAAA 1000\r\nBBB  900\r\n' > "$tree/GAMES/SCORES.DAT"
printf 'not for everyone\r\n' > "$tree/SECRET.TXT"
(cd "$work" && mkdir z && printf 'Line one\r\nLine two\r\n' > z/NOTES.TXT \
    && printf 'a,b,c\r\n1,2,3\r\n' > z/DATA.CSV && touch -d '1994-06-15 10:30:00' z/* \
    && cd z && zip -q -X -z ../BUNDLE.ZIP NOTES.TXT DATA.CSV <<< 'Sample archive comment')
mv "$work/BUNDLE.ZIP" "$tree/ARC/BUNDLE.ZIP"
find "$tree" -exec touch -d '1995-03-01 12:00:00' {} +
touch -d '1993-11-20 08:15:30' "$tree/DOCS/LETTERS/LETTER1.TXT"

rm -f "$out"
mkfs.fat -n 'SAMPLE DISK' -i 4B56D15C -C "$out" 720 >/dev/null
mcopy -s -m -i "$out" "$tree"/* ::
mattrib -i "$out" +h ::/SECRET.TXT
mdir -i "$out" -/ -a :: >/dev/null
