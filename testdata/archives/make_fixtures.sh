#!/usr/bin/env bash
# Recipe of the archive and image fixtures in this folder: made with the real
# tools (Info-ZIP zip, arj, jlha-utils lha, arc, ImageMagick convert,
# giflib gifbuild) and, where no tool writes a format (ZOO, LBR, ARC comment
# areas, method-1 ARC, a GIF without colour tables), by gen_fixtures.py from
# the format layouts. Then expect.py writes NAME.expect for each fixture from
# the independent listers (lsar -j, giftext, gifbuild -d).
# Usage: make_fixtures.sh [OUTDIR]   (default: this folder)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here}
export TZ=UTC
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Source tree with fixed dates.
mkdir -p src/DOCS src/TOOLS/UTIL
echo "hello world" > src/DOCS/README.TXT
seq 1 300 > src/TOOLS/UTIL/GREP.EXE
echo "<html></html>" > src/LONGFILENAME.HTML
echo abc > src/short.txt
printf 'backslash\n' > 'src/DIR\FILE.TXT'
touch -d '1999-12-31 23:59:58' src/DOCS/README.TXT
touch -d '2004-02-29 12:34:56' src/TOOLS/UTIL/GREP.EXE
touch -d '1985-07-04 08:00:01' src/LONGFILENAME.HTML
touch -d '2020-01-02 03:04:05' src/short.txt
touch -d '2010-10-10 10:10:10' 'src/DIR\FILE.TXT'
touch -d '1990-01-01 00:00:00' src/DOCS src/TOOLS src/TOOLS/UTIL
python3 -c "
import random
r = random.Random(8)
open('src/BIG.BIN', 'wb').write(bytes(r.getrandbits(8) for _ in range(20000)))"
touch -d '2001-05-06 07:08:10' src/BIG.BIN

# ZIP: paths and directory entries, a long name, member comments (-c) and an
# archive comment (-z).
(cd src && zip -q -X -r ../PATHS.ZIP DOCS TOOLS LONGFILENAME.HTML 'DIR\FILE.TXT')
(cd src && printf 'Readme comment\n  A\ttab  and  blanks\n' | zip -q -X -c ../PATHS.ZIP DOCS/README.TXT short.txt)
printf '  An archive\t comment  \n' | zip -q -z PATHS.ZIP
# A self-extracting archive: an executable stub in front, offsets not adjusted.
(cd src && zip -q -X ../plain.zip short.txt LONGFILENAME.HTML)
{ printf 'MZ'; head -c 3000 /dev/zero | tr '\0' 'S'; cat plain.zip; } > SFX.ZIP
# A member comment of 600 bytes followed by another member.
(cd src && python3 -c "print('C' * 20 + ' ' + 'x' * 579)" | zip -q -X -c ../LONGCMT.ZIP short.txt)
(cd src && zip -q -X ../LONGCMT.ZIP LONGFILENAME.HTML)
# An archive comment of 2100 bytes: the end record lies beyond the search.
(cd src && zip -q -X ../BIGCMT.ZIP short.txt)
python3 -c "print('z' * 2100)" | zip -q -z BIGCMT.ZIP

# ZIP with a Zip64 end record: zip reading standard input; zip forced to
# Zip64 (-fz: sizes in the Zip64 extra field, 0xFFFFFFFF in the headers);
# bsdtar with its zip64 option. FORCED64.ZIP is listed from the same files
# zipped without -fz (lsar stops at its second member) and checked against
# bsdtar.
echo hello | zip -q > STDIN.ZIP
(cd src && zip -q -X -fz ../FORCED64.ZIP short.txt TOOLS/UTIL/GREP.EXE LONGFILENAME.HTML)
(cd src && zip -q -X ../plain64.zip short.txt TOOLS/UTIL/GREP.EXE LONGFILENAME.HTML)
(cd src && bsdtar --format zip --options zip:zip64 -cf ../BSD64.ZIP DOCS/README.TXT TOOLS/UTIL/GREP.EXE short.txt)

# ARJ: paths, an archive comment and a member comment; a multi-volume set.
printf 'ARJ archive comment\n' > acmt.txt
printf 'A member comment that is longer than sixty-four characters, so it must be cut here.\n' > mcmt.txt
(cd src && arj a -r -y ../PATHS.ARJ DOCS/README.TXT TOOLS/UTIL/GREP.EXE short.txt >/dev/null)
arj c PATHS.ARJ -zacmt.txt -y >/dev/null
arj c PATHS.ARJ short.txt -jzmcmt.txt -y >/dev/null
(cd src && arj a -v10K -y ../SET.ARJ short.txt BIG.BIN DOCS/README.TXT >/dev/null)
for v in 1 2; do [ -e SET.a0$v ] && mv SET.a0$v SET.A0$v; done; ls SET.A01 SET.A02 >/dev/null

# LZH: header levels 0, 1 and 2; a level-2 member dated 1970.
for l in 0 1 2; do
  (cd src && lha a$l ../LEVEL$l.LZH DOCS/README.TXT TOOLS/UTIL/GREP.EXE short.txt >/dev/null 2>&1)
done
# Directory entries (method -lhd-) at levels 0 and 2.
for l in 0 2; do (cd src && lha a$l ../DIRS$l.LZH DOCS TOOLS >/dev/null 2>&1); done
mkdir epoch && echo old > epoch/OLD.TXT && touch -d @0 epoch/OLD.TXT
(cd epoch && lha a2 ../EPOCH.LZH OLD.TXT >/dev/null 2>&1)
# Level 1 with a 94-character name: the name-length byte is 0 and the name
# stands in extended header type 1; a short name follows.
long=a_very_long_file_name_that_does_not_fit_in_the_old_header_and_goes_in_an_extension_header1.txt
mkdir long1 && echo long > "long1/$long" && touch -d '2003-04-05 06:07:08' "long1/$long"
cp src/short.txt long1/short.txt && touch -r src/short.txt long1/short.txt
(cd long1 && lha a1 ../LONG1.LZH "$long" short.txt >/dev/null 2>&1)
# Level 3 (a 4-byte word size, 32-bit header sizes), written by the jLHA
# library: a stored and a compressed member, one with a path; a directory
# entry before a member.
(cd src && java -cp /usr/share/java/jlha.jar "$here/Level3Lzh.java" ../LEVEL3.LZH short.txt TOOLS/UTIL/GREP.EXE)
(cd src && java -cp /usr/share/java/jlha.jar "$here/Level3Lzh.java" ../DIRS3.LZH DOCS DOCS/README.TXT)

# ARC: three members (arc stores 8.3 names as given).
mkdir arcsrc
cp src/short.txt arcsrc/SHORT.TXT; touch -r src/short.txt arcsrc/SHORT.TXT
cp src/DOCS/README.TXT arcsrc/README.TXT; touch -r src/DOCS/README.TXT arcsrc/README.TXT
cp src/TOOLS/UTIL/GREP.EXE arcsrc/GREP.EXE; touch -r src/TOOLS/UTIL/GREP.EXE arcsrc/GREP.EXE
(cd arcsrc && timeout 20 arc a ../PLAIN.ARC SHORT.TXT README.TXT GREP.EXE </dev/null >/dev/null)

# ZOO, LBR, ARC variants, GIF without tables.
python3 "$here/gen_fixtures.py" . PLAIN.ARC

# GIF: 16 colours; 256 greys; GIF89a with graphic-control and comment
# extensions and a local 2-entry black-and-white table under a 256-colour
# global table.
convert -size 1x16 gradient:red-blue -scale 640x480! +dither -colors 16 COLOR16.GIF
convert -size 1x200 gradient:black-white -scale 320x200! -depth 8 GREY256.GIF
python3 - <<'PY'
lines = ["screen width 4", "screen height 2", "screen colors 256", "screen background 0",
         "pixel aspect byte 0", "", "screen map"]
lines += [f"\trgb {i:03d} {255 - i:03d} 000 is {i}" for i in range(256)]
lines += ["end", "", "graphics control", "\tdisposal mode 0", "\tuser input flag off", "\tdelay 0",
          "\ttransparent index -1", "end", "", "comment", "Made for the archive reader tests", "end", "",
          "image # 1", "image left 0", "image top 0", "image map", "\trgb 000 000 000 is 0",
          "\trgb 255 255 255 is 1", "end", "image bits 4 by 2", "0101", "1010", ""]
open("local.txt", "w").write("\n".join(lines))
PY
gifbuild local.txt > LOCAL.GIF
# An image of 4 x 2 placed at (2, 1) on a logical screen of 9 x 7, under a
# global table of 4 colours.
cat > offset.txt <<'TXT'
screen width 9
screen height 7
screen colors 4
screen background 0
pixel aspect byte 0

screen map
	rgb 000 000 000 is 0
	rgb 255 000 000 is 1
	rgb 000 255 000 is 2
	rgb 000 000 255 is 3
end

image # 1
image left 2
image top 1
image bits 4 by 2
0123
3210
TXT
gifbuild offset.txt > OFFSET.GIF

fixtures="PATHS.ZIP SFX.ZIP=plain.zip LONGCMT.ZIP BIGCMT.ZIP STDIN.ZIP= FORCED64.ZIP=plain64.zip BSD64.ZIP= PATHS.ARJ SET.ARJ SET.A01 SET.A02
  LEVEL0.LZH LEVEL1.LZH LEVEL2.LZH EPOCH.LZH LONG1.LZH= LEVEL3.LZH= DIRS3.LZH DIRS0.LZH DIRS2.LZH PLAIN.ARC METHOD1.ARC CHAIN.ARK AREA.PAK COPY.PKA
  COMMENTS.ZOO EMPTY.ZOO STANDARD.LBR COLOR16.GIF GREY256.GIF LOCAL.GIF OFFSET.GIF NOMAP.GIF"
# No lister here reads the text-date LBR form; it is checked by its layout.
unlisted="TEXTDATE.LBR"
mkdir -p "$out"
for f in $fixtures $unlisted; do cp "${f%%=*}" "$out/${f%%=*}"; done
python3 "$here/expect.py" "$out" $fixtures
