#include "catalog/catalog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "catalog/build_name.h"
#include "catalog/getkvd.h"
#include "config/cnffile.h"
#include "config/settings.h"
#include "console/prompts.h"
#include "console/screen.h"
#include "platform/memory.h"

catalog_rec cat;
bool index_abort;
void (*merge_duplicate_check)();
run_date_rec run_date;

uint16_t run_date_packed() {
    const int y = run_date.year - 80;
    return static_cast<uint16_t>(((y < 0 ? 0 : y) << 9) | (run_date.month << 5) | run_date.day);
}

// The selection list and the subdirectory table are each one block of at
// most 65535 bytes: 2 bytes per file slot, 4 + 2 bytes per subdirectory.
constexpr uint32_t max_file_limit = 32767;
constexpr uint32_t max_subdir_limit = 16383;
// Volume indices have 15 bits (the top bit of file_rec.vol marks a member).
constexpr uint32_t max_disk_limit = 32767;

const char* disk_name_of(uint32_t vol) {
    if (!cat.vols || vol >= cat.nv) return "?";
    return cat.vols[vol].name;
}

void free_catalogue() {
    if (cat.nv != 0) scr_puts("Freeing previously used space...", 1);
    if (cat.subdirs)
        for (uint32_t i = 0; i < cat.ns; ++i) {
            std::free(cat.subdirs[i].path);
            cat.subdirs[i].path = nullptr;
        }
    if (cat.files)
        for (uint32_t i = 0; i < cat.nf; ++i) {
            std::free(cat.files[i].comment);
            std::free(cat.files[i].category);
            cat.files[i].comment = cat.files[i].category = nullptr;
        }
    cat.nv = cat.ns = cat.nf = 0;
    cat.sel_valid = false;
}

void make_root() {
    if (cat.cap_subdirs == 0) return;
    std::free(cat.subdirs[0].path);
    cat.subdirs[0].path = static_cast<char*>(std::malloc(5));
    if (cat.subdirs[0].path) std::memcpy(cat.subdirs[0].path, "Root", 5);
    cat.subdirs[0].vol = 0;
    cat.ns = 1;
}

/// Frees the tables themselves; the capacities become 0.
static void release_tables() {
    free_catalogue();
    std::free(cat.files);
    std::free(cat.sel_list);
    std::free(cat.subdirs);
    std::free(cat.vols);
    cat.files = nullptr;
    cat.sel_list = nullptr;
    cat.subdirs = nullptr;
    cat.vols = nullptr;
    cat.cap_files = cat.cap_subdirs = cat.cap_disks = 0;
    cat.nsel = 0;
}

/// Allocates the tables to the limits; false (nothing allocated) when a block
/// cannot be had or a limit is beyond what the tables can address.
static bool allocate_tables() {
    const uint32_t files = limit_files(), subdirs = limit_subdirs(), disks = limit_disks();
    if (files == 0 || files > max_file_limit || subdirs == 0 || subdirs > max_subdir_limit ||
        disks > max_disk_limit)
        return false;
    file_rec* f = static_cast<file_rec*>(std::calloc(files, sizeof(file_rec)));
    uint32_t* sel = static_cast<uint32_t*>(std::calloc(files, sizeof(uint32_t)));
    subdir_rec* s = static_cast<subdir_rec*>(std::calloc(subdirs, sizeof(subdir_rec)));
    volume_rec* v = static_cast<volume_rec*>(std::calloc(disks ? disks : 1, sizeof(volume_rec)));
    if (!f || !sel || !s || !v) {
        std::free(f);
        std::free(sel);
        std::free(s);
        std::free(v);
        return false;
    }
    cat.files = f;
    cat.sel_list = sel;
    cat.subdirs = s;
    cat.vols = v;
    cat.cap_files = files;
    cat.cap_subdirs = subdirs;
    cat.cap_disks = disks;
    cat.nsel = 0;
    make_root();
    return true;
}

// Modes: 0 start-up (defaults, configuration file, tables, database load);
// 2 nothing; 3 after "^G": configuration file, tables, load of its .DIR;
// 4 as 0 without the load (the utilities); 6 as 5 then the statistics;
// 5 and every other value: reallocate when the limits changed.
int set_limits(int mode) {
    if (mode == 2) {
        file_names.db_name_given = false;
        return 0;
    }
    if (mode == 0 || mode == 4) {
        release_tables();
        settings_defaults(false);
    }
    if (mode == 0 || mode == 3 || mode == 4) getconf(1);

    bool changed = mode == 0 || limit_files() != cat.cap_files ||
                   limit_subdirs() != cat.cap_subdirs || limit_disks() != cat.cap_disks;
    if (changed && cat.nv > 0 && mode != 3) {
        show_msg("Size limits cannot be changed with a database in memory.\n"
                 "Do you want to erase data in memory? ",
                 MSG_QUIET | MSG_NOWAIT);
        if (!yes_no(0)) {
            settings.max_files = static_cast<int16_t>(cat.cap_files);
            settings.max_subdirs = static_cast<int16_t>(cat.cap_subdirs);
            settings.max_disks = static_cast<int16_t>(cat.cap_disks);
            changed = false;
        }
    }
    if (changed) {
        release_tables();
        cat.sel_valid = false;
        if (!allocate_tables()) {
            show_msg("Not enough memory.  Do you want to give up and return to DOS? ", MSG_NOWAIT);
            if (yes_no(0)) {
                scr_leave();
                std::exit(1);
            }
            file_names.db_name_given = false;
            return 1;
        }
    }
    if (mode == 6) {
        show_stats();
    } else if (mode == 0) {
        getkvd(0);
    } else if (mode == 3) {
        take_name(file_names.db_name, build_name(".DIR", file_names.cnf_name, ""));
        file_names.db_name_given = true;
        cat.unsaved = false;
        getkvd(0);
    }
    file_names.db_name_given = false;
    return 0;
}

int add_file() {
    if (cat.nf + 1 < cat.cap_files) {
        ++cat.nf;
        return 0;
    }
    show_msgf(0, "Reached limit of %d files", cat.cap_files);
    index_abort = true;
    return 1;
}

int add_subdir() {
    if (cat.ns + 1 < cat.cap_subdirs) {
        ++cat.ns;
        return 0;
    }
    show_msgf(0, "Reached limit of %d subdirectories", cat.cap_subdirs);
    index_abort = true;
    return 1;
}

int room_for_disk() {
    if (cat.nv < cat.cap_disks) return 0;
    show_msgf(0, "Reached limit of %d disks", cat.cap_disks);
    index_abort = true;
    return 1;
}

int find_volume(const char* name, int from) {
    if (from < 0) from = 0;
    for (int i = from; i < cat.nv; ++i)
        if (std::strncmp(cat.vols[i].name, name, 11) == 0) return i;
    return -1;
}

int remove_volume(const char* name, const char* note, int from) {
    const int found = find_volume(name, from);
    if (found < 0) return 1;
    const uint32_t b = static_cast<uint32_t>(found);
    // The file table is renumbered: the selection's indices no longer hold.
    cat.sel_valid = false;
    scr_puts("Volume ", 1);
    scr_puts(cat.vols[b].name, 1);
    scr_puts(" ", 1);
    scr_puts(note ? note : "", 1);

    --cat.nv;
    std::memmove(&cat.vols[b], &cat.vols[b + 1], (cat.nv - b) * sizeof(volume_rec));

    uint32_t c = 0;
    for (uint32_t i = 0; i < cat.nf; ++i) {
        file_rec& f = cat.files[i];
        const uint32_t v = vol_index(f);
        if (v == b) {
            std::free(f.comment);
            std::free(f.category);
            ++c;
            continue;
        }
        if (v > b) {
            f.vol = (f.vol & VOL_MEMBER) | (v - 1);
            if (is_member(f)) f.dir = f.dir >= c ? f.dir - c : 0;
        }
        if (c) cat.files[i - c] = f;
    }
    cat.nf -= c;
    for (uint32_t i = cat.nf; i < cat.nf + c; ++i)
        cat.files[i].comment = cat.files[i].category = nullptr;

    uint32_t dropped = 0, first = 0;
    for (uint32_t i = 1; i < cat.ns; ++i) {
        subdir_rec& s = cat.subdirs[i];
        if (s.vol == b) {
            std::free(s.path);
            if (dropped == 0) first = i;
            ++dropped;
            continue;
        }
        if (s.vol > b) --s.vol;
        if (dropped) cat.subdirs[i - dropped] = s;
    }
    if (dropped) {
        for (uint32_t i = 0; i < cat.nf; ++i) {
            file_rec& f = cat.files[i];
            if (!is_member(f) && f.dir >= first) f.dir -= dropped;
        }
        cat.ns -= dropped;
        for (uint32_t i = cat.ns; i < cat.ns + dropped; ++i)
            cat.subdirs[i].path = nullptr;
    }
    cat.unsaved = true;
    return 0;
}

void drop_records(unsigned nf0, unsigned ns0) {
    for (unsigned i = nf0; i < cat.nf; ++i) {
        std::free(cat.files[i].comment);
        std::free(cat.files[i].category);
        cat.files[i].comment = cat.files[i].category = nullptr;
    }
    for (unsigned i = ns0 < 1 ? 1 : ns0; i < cat.ns; ++i) {
        std::free(cat.subdirs[i].path);
        cat.subdirs[i].path = nullptr;
    }
    if (nf0 < cat.nf) cat.nf = nf0;
    if (ns0 >= 1 && ns0 < cat.ns) cat.ns = ns0;
}

void show_stats() {
    scr_clrlines(scr.menu_end_row, scr.rows - 1);
    scr_goto(0, scr.menu_end_row, 1);
    scr.msg_row = scr.menu_end_row;
    scr.work_dirty = true;
    char text[msg_buf_size];
    std::snprintf(
        text, sizeof text,
        "%10d  files          (%d max)\n%10d  subdirectories (%d max)\n"
        "%10d  disks          (%d max)\n%10ld  bytes of (contiguous) memory remaining.\n\n"
        "Current database name: %s",
        cat.nf, cat.cap_files, cat.ns, cat.cap_subdirs, cat.nv, cat.cap_disks,
        static_cast<long>(available_memory()), file_names.db_name);
    scr_puts(text, 1);
}

int no_disks() {
    if (cat.nv != 0) return 0;
    show_msg("No disks in database", MSG_NOWAIT);
    return 1;
}

int no_files() {
    if (cat.nf != 0) return 0;
    show_msg("No files in database", MSG_NOWAIT);
    return 1;
}

const char* catalog_fault(bool order) {
    if (cat.cap_files == 0) return cat.nv || cat.ns || cat.nf ? "counts without tables" : nullptr;
    if (cat.nv > cat.cap_disks || cat.ns > cat.cap_subdirs || cat.nf > cat.cap_files)
        return "count above capacity";
    if (cat.ns < 1) return "no root entry";
    if (!cat.subdirs[0].path) return "root entry without a path";
    for (uint32_t i = 1; i < cat.ns; ++i) {
        if (!cat.subdirs[i].path) return "subdirectory without a path";
        if (cat.subdirs[i].vol >= cat.nv) return "subdirectory volume out of range";
        if (order && i > 1 && cat.subdirs[i].vol < cat.subdirs[i - 1].vol)
            return "subdirectories out of volume order";
    }
    for (uint32_t i = 0; i < cat.nf; ++i) {
        const file_rec& f = cat.files[i];
        const uint32_t v = vol_index(f);
        if (v >= cat.nv) return "file volume out of range";
        if (order && i > 0 && v < vol_index(cat.files[i - 1]))
            return "file runs out of volume order";
        if (is_member(f)) {
            if (f.dir >= i) return "member's archive not before it";
            const file_rec& a = cat.files[f.dir];
            if (is_member(a) || vol_index(a) != v)
                return "member's archive is a member or on another volume";
        } else {
            if (f.dir >= cat.ns) return "subdirectory index out of range";
            if (order && f.dir > 0 && cat.subdirs[f.dir].vol != v)
                return "subdirectory on another volume";
        }
    }
    return nullptr;
}

void catalog_assert() {
#ifndef NDEBUG
    if (const char* fault = catalog_fault(false)) {
        std::fprintf(stderr, "catalogue invariant broken: %s\n", fault);
        std::abort();
    }
#endif
}

void catalog_reset() {
    release_tables();
    cat = catalog_rec{};
    index_abort = false;
}
