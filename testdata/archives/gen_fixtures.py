#!/usr/bin/env python3
"""Writes the fixtures that no installed tool creates, from the format
layouts: ZOO archives, LBR libraries, ARC files with a method-1 member and
with the two kinds of end-of-archive comment areas, and a GIF without any
colour table. Usage: gen_fixtures.py OUTDIR [ARC_SOURCE]
ARC_SOURCE is an archive written by `arc` whose members are reused."""
import struct
import sys
import os


def dos_date(y, m, d):
    return ((y - 1980) << 9) | (m << 5) | d


def dos_time(h, mi, s):
    return (h << 11) | (mi << 5) | (s // 2)


# ---------------------------------------------------------------- ZOO
ZOO_TAG = b"\xdc\xa7\xc4\xfd"


def zoo_entry(next_pos, data_pos, date, time, size, deleted, cmt_pos, cmt_len, name):
    e = ZOO_TAG + bytes([1, 0])                       # tag, type 1, stored
    e += struct.pack("<IIHHHII", next_pos, data_pos, date, time, 0, size, size)
    e += bytes([1, 0, 1 if deleted else 0, 0])        # versions, deleted, struc
    e += struct.pack("<IH", cmt_pos, cmt_len)
    e += name.encode().ljust(13, b"\0")[:13]
    assert len(e) == 51
    return e


def make_zoo(members, archive_comment=b""):
    """members: (name, data, date, time, deleted, comment)"""
    header_len = 43
    # Layout: header, then for each member its entry, data, comment; then the
    # archive comment; then the empty end entry.
    out = bytearray(header_len)
    pos = header_len
    entries = []
    for name, data, date, time, deleted, comment in members:
        entry_pos = pos
        data_pos = entry_pos + 51
        cmt_pos = data_pos + len(data) if comment else 0
        pos = data_pos + len(data) + len(comment)
        entries.append((entry_pos, data_pos, name, data, date, time, deleted, cmt_pos, comment))
    acmt_pos = pos if archive_comment else 0
    pos += len(archive_comment)
    end_pos = pos
    for i, (entry_pos, data_pos, name, data, date, time, deleted, cmt_pos, comment) in enumerate(entries):
        nxt = entries[i + 1][0] if i + 1 < len(entries) else end_pos
        out += zoo_entry(nxt, data_pos, date, time, len(data), deleted, cmt_pos, len(comment), name)
        out += data + comment
    out += archive_comment
    out += zoo_entry(0, 0, 0, 0, 0, False, 0, 0, "")
    first = entries[0][0] if entries else end_pos
    head = b"ZOO 2.10 Archive.\x1a\0\0" + ZOO_TAG
    head += struct.pack("<Ii", first, -first) + bytes([2, 0, 1])
    head += struct.pack("<IHH", acmt_pos, len(archive_comment), 0)
    assert len(head) == header_len
    out[0:header_len] = head
    return bytes(out)


# ---------------------------------------------------------------- LBR
def lbr_entry(status, name, ext, index, length, day, time, pad, text_date=None):
    e = bytes([status]) + name.encode().ljust(8)[:8] + ext.encode().ljust(3)[:3]
    e += struct.pack("<HH", index, length)
    if text_date is not None:
        # The text covers offsets 16-31, the pad count's byte included.
        e += text_date.encode().ljust(16)[:16]
    else:
        e += struct.pack("<HHHHHB", 0, day, day, time, time, pad) + b"\0" * 5
    assert len(e) == 32, len(e)
    return e


def make_lbr(members, dir_sectors=1, text_dates=False):
    """members: (status, name, ext, data, day, time) or, for text dates,
    (status, name, ext, data, text)"""
    entries = []
    sector = dir_sectors
    blobs = b""
    for m in members:
        status, name, ext, data = m[:4]
        length = (len(data) + 127) // 128
        pad = length * 128 - len(data)
        if text_dates:
            entries.append(lbr_entry(status, name, ext, sector, length, 0, 0, None, m[4]))
        else:
            entries.append(lbr_entry(status, name, ext, sector, length, m[4], m[5], pad))
        blobs += data.ljust(length * 128, b"\x1a")
        sector += length
    own = lbr_entry(0, "********" if text_dates else "", "DIR" if text_dates else "", 0, dir_sectors, 0, 0, 0,
                    "" if text_dates else None)
    directory = own + b"".join(entries)
    slots = dir_sectors * 4
    while len(directory) < slots * 32:
        directory += b"\xff" + b"\0" * 31
    return directory[: slots * 32] + blobs


# ---------------------------------------------------------------- ARC
def arc_members(raw):
    """Splits an ARC file into (method, header, data) items."""
    items = []
    pos = 0
    while raw[pos] == 0x1A and raw[pos + 1] != 0:
        method = raw[pos + 1]
        hlen = 23 if method == 1 else 27
        header = raw[pos + 2: pos + 2 + hlen]
        csize = struct.unpack_from("<I", header, 13)[0]
        data = raw[pos + 2 + hlen: pos + 2 + hlen + csize]
        items.append((method, header, data))
        pos += 2 + hlen + csize
    return items


def arc_join(items):
    out = b""
    for method, header, data in items:
        out += bytes([0x1A, method]) + header + data
    return out + b"\x1a\x00"


def chain_record(rtype, number, data):
    return bytes([0xFE, rtype]) + struct.pack("<hI", number, len(data)) + data


def pk_block(text):
    return text.encode().ljust(32)[:32]


def gif_without_table(width, height):
    # Header, screen without a global table, one image without a local table,
    # a minimal LZW stream (code size 2: clear, pixel 0, end), trailer.
    g = b"GIF87a" + struct.pack("<HHBBB", width, height, 0x00, 0, 0)
    g += b"," + struct.pack("<HHHHB", 0, 0, width, height, 0x00)
    g += bytes([2, 2, 0x44, 0x01, 0]) + b";"
    return g


def main():
    out = sys.argv[1]
    w = lambda name, data: open(os.path.join(out, name), "wb").write(data)

    d1, t1 = dos_date(1991, 3, 14), dos_time(15, 9, 26)
    d2, t2 = dos_date(2003, 11, 30), dos_time(23, 59, 58)
    w("COMMENTS.ZOO", make_zoo([
        ("readme.txt", b"hello zoo\n", d1, t1, False, b"First  member\tcomment"),
        ("gone.txt", b"deleted data", d1, t1, True, b""),
        ("prog.exe", b"MZ" + bytes(300), d2, t2, False, b""),
        ("last.dat", b"x" * 5, d2, t1, False, b"  "),
    ], b"  The ZOO archive comment  "))
    w("EMPTY.ZOO", make_zoo([]))

    w("STANDARD.LBR", make_lbr([
        (0, "READ", "ME", b"r" * 284, 731, dos_time(10, 20, 30)),
        (0xFE, "DELETED", "TXT", b"d" * 10, 800, 0),
        (0, "Leap", "Day", b"l" * 300, 791, dos_time(0, 0, 0)),
        (0, "OLD", "", b"o" * 128, 1, dos_time(1, 2, 4)),
        (0, "NEXT", "YR", b"n" * 1, 1097, dos_time(12, 0, 0)),
        (0, "FAR", "END", b"f" * 2, 60000, 0),
    ], dir_sectors=2))
    w("TEXTDATE.LBR", make_lbr([
        (0, "NOTES", "TXT", b"n" * 200, "07/04/8612:30:44"),
        (0, "NEW", "DOC", b"d" * 10, "01/02/0309:08:07"),
    ], dir_sectors=1, text_dates=True))

    w("NOMAP.GIF", gif_without_table(6, 3))

    if len(sys.argv) > 2:
        items = arc_members(open(sys.argv[2], "rb").read())
        # Method 1: the stored member's header without its original size.
        stored = next(i for i in items if i[0] == 2)
        method1 = [(1, stored[1][:23], stored[2])] + [i for i in items if i is not stored]
        w("METHOD1.ARC", arc_join(method1))
        base = arc_join(items)
        chain = chain_record(1, 0, b"  The archive  comment ") + chain_record(1, 2, b"Second member\r\nnote")
        chain += chain_record(2, 1, b"not a comment") + chain_record(1, 9, b"no such member")
        chain += chain_record(1, 1, b"\t\t") + chain_record(0, 0, b"")
        w("CHAIN.ARK", base + chain)
        p = len(base)
        header = b"PK\xaa\x55" + struct.pack("<I", p + 32) + b"\0" * 24
        area = header + pk_block("The PAK archive comment") + pk_block("first member") + pk_block(" " * 32)
        area += pk_block("third member") + b"PK\xaa\x55" + b"\0" * 28
        w("AREA.PAK", base + area)
        w("COPY.PKA", base)


if __name__ == "__main__":
    main()
