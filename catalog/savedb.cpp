#include "catalog/savedb.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "catalog/build_name.h"
#include "catalog/catalog.h"
#include "catalog/dbfile.h"
#include "config/settings.h"
#include "console/keyboard.h"
#include "console/prompts.h"
#include "console/screen.h"
#include "platform/disks.h"

bool write_catalogue(std::FILE* f) {
    const uint32_t counts[3] = {cat.nv, cat.ns, cat.nf};
    if (!db_write_header(f, DB_STANDARD, db_version, counts)) return false;
    for (uint32_t i = 0; i < cat.nv; ++i)
        if (!db_write_volume(f, DB_STANDARD, db_volume_of(cat.vols[i]))) return false;
    for (uint32_t i = 0; i < cat.ns; ++i)
        if (!db_write_subdir(f, DB_STANDARD, cat.subdirs[i].vol, cat.subdirs[i].path)) return false;
    for (uint32_t i = 0; i < cat.nf; ++i) {
        const file_rec& r = cat.files[i];
        if (!db_write_file(f, DB_STANDARD, db_file_of(r))) return false;
        if (!db_write_text(f, r.comment) || !db_write_text(f, r.category)) return false;
    }
    return true;
}

/// The directory part of a host path, with its separator ("" for none).
static std::string directory_of(const char* name) {
    const char* slash = std::strrchr(name, '/');
    return slash ? std::string(name, static_cast<size_t>(slash - name) + 1) : std::string();
}

bool save_open(db_save* job, const char* name) {
    job->target = name;
    job->tmp = directory_of(name) + ".kvsave.XXXXXX";
    job->file = nullptr;
    const int fd = mkstemp(job->tmp.data());
    if (fd < 0) return false;
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    job->file = fdopen(fd, "wb");
    if (!job->file) {
        close(fd);
        unlink(job->tmp.c_str());
        return false;
    }
    static char buffer[1 << 16];
    std::setvbuf(job->file, buffer, _IOFBF, sizeof buffer);
    return true;
}

save_result save_finish(db_save* job) {
    std::FILE* f = job->file;
    job->file = nullptr;
    if (!write_catalogue(f)) {
        std::fclose(f);
        unlink(job->tmp.c_str());
        return SAVE_WRITE_FAILED;
    }
    const bool flushed = std::fflush(f) == 0 && fsync(fileno(f)) == 0;
    if (std::fclose(f) != 0 || !flushed) {
        unlink(job->tmp.c_str());
        return SAVE_CLOSE_FAILED;
    }
    if (std::rename(job->tmp.c_str(), job->target) != 0) {
        unlink(job->tmp.c_str());
        return SAVE_RENAME_FAILED;
    }
    return SAVE_OK;
}

save_result write_database_file(const char* name) {
    db_save job;
    if (!save_open(&job, name)) return SAVE_OPEN_FAILED;
    return save_finish(&job);
}

/// A file that can be opened for reading; a directory is none (it is
/// neither backed up nor replaced).
static bool file_exists(const char* name) {
    struct stat st;
    if (stat(name, &st) != 0 || S_ISDIR(st.st_mode)) return false;
    std::FILE* f = std::fopen(name, "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

static bool is_directory(const char* name) {
    struct stat st;
    return stat(name, &st) == 0 && S_ISDIR(st.st_mode);
}

/// The host file a database name stands for: a host path as it is; on a
/// directory drive the host file below the drive's root that the DOS name
/// stands for (short names mapped back); empty for a drive that cannot take
/// a new file (an image, an empty drive, a missing directory).
static std::string host_file_name(const char* name) {
    std::string host;
    return drive_host_path(name, host) ? host : std::string();
}

void save_db() {
    scr.work_dirty = true;
    if (no_disks()) return;
    char* name = file_names.db_name;
    scr_puts("Enter/edit output database file name or ESC:\n", 1);
    edit_line(file_name_len, -1, -1, name, ED_MACROS | ED_BEEP);
    if (escaped) return;
    upper_dos_name(name);
    if (check_blank(name)) return;

    char* bak = build_name(".BAK", name, "");
    if (!bak) {
        show_msg("Out of memory in save_db", 0);
        return;
    }
    struct free_on_exit {
        char* p;
        ~free_on_exit() { std::free(p); }
    } bak_owner{bak};

    const bool backups = settings.create_bak_files != 0;
    if (backups && std::strcmp(name, bak) == 0) {
        show_msg("You don't really want to use .BAK as the file extension do you?", 0);
        return;
    }
    if (check_drive(name)) return;
    const std::string host = host_file_name(name), host_bak = host_file_name(bak);
    if (host.empty() || is_directory(host.c_str())) {
        show_msgf(0, "Unable to open file %s for output", name);
        return;
    }

    if (file_exists(host.c_str())) {
        if (backups) {
            if (file_exists(host_bak.c_str())) {
                if (std::remove(host_bak.c_str()) != 0) {
                    show_msg("Unable to erase old .BAK file, new file not saved", 0);
                    return;
                }
                show_msg("Erasing old .BAK file", MSG_QUIET | MSG_NOWAIT);
                scr_newline(1);
            }
            if (std::rename(host.c_str(), host_bak.c_str()) != 0) {
                show_msgf(0, "Unable to rename %s as %s, new file not saved", name, bak);
                return;
            }
            scr_puts("Old file renamed ", 1);
            scr_puts(bak, 1);
            scr_puts("\n", 1);
        } else {
            scr_puts(name, 1);
            scr_puts(" already exists, OK to overwrite it (Y/N)? ", 1);
            if (!yes_no(-1)) {
                show_msg("Database not saved", MSG_QUIET);
                return;
            }
        }
    }

    db_save job;
    if (!save_open(&job, host.c_str())) {
        show_msgf(0, "Unable to open file %s for output", name);
        return;
    }
    scr_puts("\nSaving to file ", 1);
    scr_puts(name, 1);
    scr_puts("...", 1);
    switch (save_finish(&job)) {
    case SAVE_OK:
        scr_puts("\nReady", 1);
        cat.unsaved = false;
        break;
    case SAVE_OPEN_FAILED:
    case SAVE_WRITE_FAILED:
        show_msg("Error writing file", 0);
        break;
    case SAVE_CLOSE_FAILED:
        show_msg("Error closing file", 0);
        break;
    case SAVE_RENAME_FAILED:
        show_msgf(0, "Unable to rename %s as %s, new file not saved", job.tmp.c_str(), name);
        break;
    }
}
