#pragma once
// The one in-memory catalogue of the run: the volume, subdirectory and file
// tables, their capacities and counts, and the current selection.

#include <cstdint>

/// Bit 15 of file_rec::vol: the record is a member of an archive file.
constexpr uint16_t VOL_MEMBER = 0x8000;

/// One catalogued disk.
struct volume_rec {
    char name[12];   ///< exactly 11 characters, blank-padded, then a zero byte
    uint32_t total;  ///< capacity in bytes
    uint32_t free;   ///< free bytes when indexed
    uint16_t files;  ///< file records made for the disk (.ID entries not counted); 1 for a dummy
    uint16_t subdirs;
    uint16_t date;   ///< packed DOS date of indexing
    char boot;       ///< 'Y', 'N', or '?' for a dummy entry
};

/// One subdirectory. Entry 0 is "Root", vol 0, and stands for the root of
/// every volume.
struct subdir_rec {
    char* path;      ///< from the root, without drive letter; owned
    uint16_t vol;
};

/// One file, archive member or .ID entry.
struct file_rec {
    char name[9];    ///< up to 8 characters; empty for a .ID entry
    char ext[4];     ///< up to 3 characters; "ID" for a .ID entry
    uint16_t date;   ///< packed DOS date
    uint16_t time;   ///< packed DOS time
    uint32_t size;
    uint16_t vol;    ///< bits 0-14 volume index, bit 15 VOL_MEMBER
    uint16_t dir;    ///< subdirectory index; for a member, file index of its archive
    char* comment;   ///< owned, or null
    char* category;  ///< owned, or null
};

/// The catalogue. Tables are allocated once from the limits (cap_files == 0
/// means no tables exist) and reallocated only when the limits change.
struct catalog_rec {
    volume_rec* vols;
    subdir_rec* subdirs;
    file_rec* files;
    uint16_t* sel_list;   ///< cap_files slots of file indices, first nsel valid
    uint16_t nv, ns, nf, nsel;
    uint16_t cap_disks, cap_subdirs, cap_files;
    bool unsaved;         ///< changed since last loaded or saved
    bool sel_valid;       ///< sel_list holds the last selection
};

extern catalog_rec cat;

/// Volume index of a file record (bits 0-14 of vol).
inline uint16_t vol_index(const file_rec& f) { return f.vol & 0x7FFF; }
inline bool is_member(const file_rec& f) { return (f.vol & VOL_MEMBER) != 0; }
inline bool is_id_entry(const file_rec& f) { return f.name[0] == 0 && f.ext[0] == 'I' && f.ext[1] == 'D' && f.ext[2] == 0; }
