#pragma once
// The database file, both variants, record by record: the byte layouts, a
// buffered reader over a file or a block of memory, and the writers. The main
// program's loader and saver and the three utilities all go through here.
//
// Standard variant (magic KORVALDA), all integers little-endian:
//
//   "KORVALDA\n"  version "\n"  nv ns nf (16-bit each)
//   nv x volume   name[11] total(4) free(4) files(2) subdirs(2) date(2) boot(1)   = 26
//   ns x subdir   vol(2) path "\n"                     (first record: 0 "Root")
//   nf x file     name[9] ext[4] date(2) time(2) size(4) vol(2) dir(2)          = 25
//                 comment marker [text "\n"]  category marker [text "\n"]
//
// Extended variant (magic KVEXTEND): counts, volume files, subdir vol, file
// vol and dir are 32-bit (volume 28 bytes, file 29 bytes); the member flag is
// bit 31 of the file's vol word instead of bit 15. A marker is ' ' for no text,
// anything else (writers use 'C') for a text line. Release 1 files (version
// text starting with '1') have no category markers.

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct dos_file;

enum db_variant : int { DB_STANDARD, DB_EXTENDED };

constexpr char db_magic_standard[] = "KORVALDA";
constexpr char db_magic_extended[] = "KVEXTEND";
constexpr char db_version[] = "5.13";
/// Texts (paths, comments, categories) hold at most this many characters.
constexpr int db_text_max = 254;
/// Version texts hold at most this many characters.
constexpr int db_version_max = 6;

constexpr size_t db_counts_bytes(db_variant v) {
    return v == DB_STANDARD ? 6 : 12;
}
constexpr size_t db_volume_bytes(db_variant v) {
    return v == DB_STANDARD ? 26 : 28;
}
constexpr size_t db_file_bytes(db_variant v) {
    return v == DB_STANDARD ? 25 : 29;
}
constexpr size_t db_subdir_vol_bytes(db_variant v) {
    return v == DB_STANDARD ? 2 : 4;
}
/// Offset of the counts: the magic line (9 bytes) and the version line.
constexpr size_t db_counts_offset(size_t version_len) {
    return 9 + version_len + 1;
}
/// Offset of the file count, for writers that patch it at the end.
constexpr size_t db_nf_offset(db_variant v, size_t version_len) {
    return db_counts_offset(version_len) + 2 * (v == DB_STANDARD ? 2 : 4);
}

/// A volume record in the widest form of both variants.
struct db_volume {
    char name[12]; ///< 11 bytes as stored, then a zero byte
    uint32_t total;
    uint32_t free;
    uint32_t files;
    uint16_t subdirs;
    uint16_t date;
    char boot;
};

/// The fixed part of a file record in the widest form of both variants.
struct db_file {
    char name[9];
    char ext[4];
    uint16_t date;
    uint16_t time;
    uint32_t size;
    uint32_t vol; ///< volume index without the member flag
    bool member;  ///< bit 15 (standard) or bit 31 (extended) of the vol word
    uint32_t dir;
};

// Little-endian helpers.
inline uint16_t read_le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t read_le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void write_le16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void write_le32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Pure encoders and decoders of the fixed-size parts.
void db_encode_counts(db_variant v, const uint32_t counts[3], uint8_t* out);
void db_decode_counts(db_variant v, const uint8_t* in, uint32_t counts[3]);
void db_encode_volume(db_variant v, const db_volume& rec, uint8_t* out);
void db_decode_volume(db_variant v, const uint8_t* in, db_volume* rec);
void db_encode_file(db_variant v, const db_file& rec, uint8_t* out);
void db_decode_file(db_variant v, const uint8_t* in, db_file* rec);

/// Buffered reader over a file opened with dos_open, or over memory.
struct db_reader {
    dos_file* file;     ///< null for a memory source
    const uint8_t* cur; ///< next unread byte of the current chunk
    const uint8_t* end; ///< end of the current chunk
    bool at_end;        ///< the source has nothing more to give
    bool error;         ///< the source reported a read error
    uint8_t buffer[2048];
};

void db_reader_open(db_reader* r, dos_file* file);
void db_reader_memory(db_reader* r, const void* data, size_t size);

/// Reads up to n bytes; yields the count (below n only at the end).
size_t db_read_some(db_reader* r, void* out, size_t n);
/// Reads exactly n bytes; false when the source ends first.
bool db_read_bytes(db_reader* r, void* out, size_t n);
/// Next byte, or -1 at the end.
int db_read_byte(db_reader* r);

enum db_line_result : int {
    DB_LINE_OK,      ///< a line ended by its line feed
    DB_LINE_EMPTY,   ///< the source ended before any byte
    DB_LINE_PARTIAL, ///< bytes, then the end of the source without a line feed
};
/// Reads a line: keeps at most `max` characters in `out` (max + 1 bytes,
/// terminated), skips the rest up to and including the line feed.
db_line_result db_read_line(db_reader* r, char* out, int max, int* len);

/// The header of a file: magic, version and counts.
struct db_header {
    db_variant variant;
    char version[db_version_max + 1];
    bool release1; ///< version text starts with '1': no category markers
    uint32_t nv, ns, nf;
};

enum db_status : int {
    DB_OK,
    DB_SHORT,        ///< the file ended (or failed) inside an item
    DB_NOT_DATABASE, ///< the first line is neither magic
};

/// Reads the magic line; sets the variant.
db_status db_read_magic(db_reader* r, db_variant* variant);
/// Reads the version line (at most 6 characters kept) and the release 1 flag.
db_status db_read_version(db_reader* r, db_header* h);
db_status db_read_counts(db_reader* r, db_header* h);
/// All three of the above.
db_status db_read_header(db_reader* r, db_header* h);

bool db_read_volume(db_reader* r, db_variant v, db_volume* rec);
/// A subdirectory record: its volume and its path line (db_text_max + 1 bytes).
bool db_read_subdir(db_reader* r, db_variant v, uint32_t* vol, char* path, int* len);
bool db_read_file(db_reader* r, db_variant v, db_file* rec);
/// A marker and, when it announces one, the text line. `present` tells a
/// missing text from an empty one.
bool db_read_text(db_reader* r, bool* present, char* text, int* len);

/// Writes the text (cut at its first line feed and at db_text_max characters)
/// and one line feed: 0, or -1 on a write error.
int write_line(const char* text, std::FILE* file);

bool db_write_header(std::FILE* f, db_variant v, const char* version, const uint32_t counts[3]);
bool db_write_volume(std::FILE* f, db_variant v, const db_volume& rec);
bool db_write_subdir(std::FILE* f, db_variant v, uint32_t vol, const char* path);
bool db_write_file(std::FILE* f, db_variant v, const db_file& rec);
/// A marker and text: ' ' for none, else 'C' and the line.
bool db_write_text(std::FILE* f, const char* text);

// Conversions with the catalogue's records (full widths; the encoders narrow
// to the standard variant's 15-bit volume and 16-bit words).
struct volume_rec;
struct file_rec;
db_volume db_volume_of(const volume_rec& v);
void db_volume_to(const db_volume& d, volume_rec* v);
db_file db_file_of(const file_rec& f);
/// Fills the fixed fields of `f`; comment and category are left alone.
void db_file_to(const db_file& d, file_rec* f);
