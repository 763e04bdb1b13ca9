#!/usr/bin/env python3
"""Writes the seed databases of the dbfile fuzz target into fuzz/seeds/dbfile/."""
import os
import struct

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "seeds", "dbfile")


def text(t):
    return b" " if t is None else b"C" + t.encode() + b"\n"


def database(vols, subdirs, files, version="5.13", release1=False, extended=False):
    """Member flags are given as 0x8000; the extended variant moves them to bit 31."""
    w = "I" if extended else "H"
    out = (b"KVEXTEND\n" if extended else b"KORVALDA\n") + version.encode() + b"\n"
    out += struct.pack("<" + 3 * w, len(vols), len(subdirs) + 1, len(files))
    for name, files_n, subdirs_n in vols:
        out += name.ljust(11).encode() + struct.pack("<II" + w + "HHc", 1457664, 1024, files_n, subdirs_n, 0x1C21, b"N")
    out += struct.pack("<" + w, 0) + b"Root\n"
    for path, vol in subdirs:
        out += struct.pack("<" + w, vol) + path.encode() + b"\n"
    for name, ext, vol, dir_, comment, category in files:
        if extended and vol & 0x8000:
            vol = (vol & 0x7FFF) | 0x80000000
        out += name.encode().ljust(9, b"\0") + ext.encode().ljust(4, b"\0")
        out += struct.pack("<HHI" + 2 * w, 0x1C21, 0x6000, 1234, vol, dir_)
        out += text(comment)
        if not release1:
            out += text(category)
    return out


def main():
    os.makedirs(OUT, exist_ok=True)
    vols = [("FIRST", 4, 1), ("SECOND", 3, 1)]
    subdirs = [("\\DOS", 0), ("\\GAMES", 1)]
    files = [
        ("", "ID", 0, 0, "the first disk", "system"),
        ("COMMAND", "COM", 0, 0, None, None),
        ("FORMAT", "COM", 0, 1, "", None),
        ("GAMES", "ZIP", 1, 2, "archive", "games"),
        ("TETRIS", "EXE", 1 | 0x8000, 3, "member", None),
        ("README", "", 1, 0, None, "docs"),
    ]
    seeds = {
        "sample.dir": database(vols, subdirs, files),
        "release1.dir": database(vols, subdirs, files, version="1.20", release1=True),
        "empty.dir": database([], [], []),
        "extended.dir": database(vols, subdirs, files, extended=True),
        "damaged_member.dir": database(vols, subdirs, files[:4] + [("BAD", "", 0 | 0x8000, 9, None, None)]),
    }
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
