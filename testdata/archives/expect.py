#!/usr/bin/env python3
"""Writes NAME.expect beside each fixture from independent listers:
archives from `lsar -j` (unar), images from `giftext` and `gifbuild -d`
(giflib). Archive lines: one per stored file, directories and deleted
entries left out, as
    M <TAB> stored name <TAB> size <TAB> Y M D h m s <TAB> comment
and, for the archive comment, "A <TAB> comment". Images: "C <TAB> category".
Bytes below 0x20, "%" and DEL are written as %XX.
Usage: expect.py DIR FIXTURE[=SOURCE]..."""
import json
import os
import re
import subprocess
import sys


def esc(text):
    return "".join("%%%02X" % ord(c) if ord(c) < 0x20 or c in "%\x7f" else c for c in text)


def archive_lines(path):
    listing = json.loads(subprocess.run(["lsar", "-j", path], capture_output=True, check=True).stdout)
    lines = []
    props = listing.get("lsarProperties", {})
    if props.get("XADComment"):
        lines.append("A\t" + esc(props["XADComment"]))
    for e in listing.get("lsarContents", []):
        if e.get("XADIsDirectory") or e.get("ZooIsDeleted") or e.get("XADCompressionName") == "-lhd-":
            continue
        stamp = re.match(r"(\d+)-(\d+)-(\d+) (\d+):(\d+):(\d+)", e["XADLastModificationDate"]).groups()
        lines.append("M\t%s\t%d\t%s\t%s" % (esc(e["XADFileName"]), e["XADFileSize"], " ".join(str(int(x)) for x in stamp),
                                         esc(e.get("XADComment", ""))))
    return lines


def gif_lines(path):
    text = subprocess.run(["giftext", path], capture_output=True, text=True).stdout
    size = re.search(r"Image Size - Left = \d+, Top = \d+, Width = (\d+), Height = (\d+)", text)
    dump = subprocess.run(["gifbuild", "-d", path], capture_output=True, text=True).stdout
    maps = {"screen": [], "image": []}
    current = None
    for line in dump.splitlines():
        if line.startswith("screen map"):
            current = "screen"
        elif line.startswith("image map"):
            current = "image"
        elif line.startswith("end"):
            current = None
        elif current and line.strip().startswith("rgb"):
            maps[current].append(tuple(int(v) for v in line.split()[1:4]))
        elif line.startswith("image bits"):
            break
    table = maps["image"] or maps["screen"]
    grey = table and all(r == g == b for r, g, b in table)
    return ["C\t%sx%sx%d%s" % (size.group(1), size.group(2), len(table), ", monochrome" if grey else "")]


def main():
    folder = sys.argv[1]
    for arg in sys.argv[2:]:
        # NAME=SOURCE: list SOURCE for NAME (a self-extracting archive whose
        # offsets lsar cannot follow is listed from the archive it holds), and
        # check the names and sizes against bsdtar; NAME= lists NAME itself
        # and checks it the same way.
        name, sep, source = arg.partition("=")
        path = os.path.join(folder, name)
        if sep:
            lines = archive_lines(source or path)
            listed = subprocess.run(["bsdtar", "-tvf", path], capture_output=True, text=True, check=True).stdout
            # mode, links, owner, group, size, month, day, year or time, name;
            # bsdtar shows a stored backslash as "\\", lsar as "/".
            got = [(f[8].replace("\\\\", "/"), int(f[4])) for f in (l.split(None, 8) for l in listed.splitlines())]
            want = [(l.split("\t")[1], int(l.split("\t")[2])) for l in lines if l.startswith("M")]
            assert got == want, (got, want)
        else:
            lines = gif_lines(path) if name.endswith(".GIF") else archive_lines(path)
        with open(path + ".expect", "w") as out:
            out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
