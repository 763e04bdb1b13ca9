#include "drives/disks.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>

#include "drives/cd_image.h"
#include "drives/dir_drive.h"
#include "drives/disk_archive.h"
#include "drives/dos_names.h"
#include "drives/dosfile.h"
#include "drives/drive_map.h"
#include "drives/fat_image.h"
#include "drives/imd_image.h"
#include "drives/iso_image.h"

void (*dos_crit_hook)(int code) = nullptr;

void dos_crit(int code) {
    if (dos_crit_hook) dos_crit_hook(code);
}

namespace {

/// A mounted image: the descriptor it is read through and the volume.
struct image_rec {
    int fd = -1;
    fat_volume vol;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    struct timespec mtime {};
    fat_dir_cache dirs; ///< directories found, by path
    /// The directory read last (files, then subdirectories, then each file
    /// opened in it come one after another): its cluster, status, entries.
    bool listed_valid = false;
    uint32_t listed_cluster = 0;
    fat_status listed_status = FAT_OK;
    std::vector<fat_dirent> listed;
    bool free_known = false;
    uint32_t free_clusters = 0;
    bool iso = false; ///< an ISO 9660 volume (in iso_vol), else FAT (in vol)
    iso_volume iso_vol;
    int track_fd = -1; ///< the track file a cue sheet names
    /// Not the host file itself (an image inside an archive, an assembled
    /// floppy): never written.
    bool read_only = false;
    size_t member = SIZE_MAX;  ///< the archive entry read, for an image inside an archive
    std::string archive;       ///< and the archive's path
    archive_bytes held;        ///< that entry's bytes
    imd_image imd;             ///< an ImageDisk floppy's assembled sectors
    ~image_rec() {
        if (fd >= 0) close(fd);
        if (track_fd >= 0) close(track_fd);
    }
};

std::shared_ptr<image_rec> mounted[27];
/// Per drive: an image read out of an archive that a disk reset put aside
/// while the archive still holds it in the drive (reading it again would
/// give the same bytes).
std::shared_ptr<image_rec> kept[27];
/// Per drive: the notice not yet shown, and the disk it was made for (so
/// that it is made once).
std::string notices[27];
std::string noticed_disk[27];

int crit_of_iso(iso_status st) {
    switch (st) {
    case ISO_BAD_MEDIA:
        return CRIT_UNKNOWN_MEDIA;
    case ISO_SECTOR_NOT_FOUND:
        return CRIT_SECTOR_NOT_FOUND;
    case ISO_NOT_READY:
        return CRIT_NOT_READY;
    default:
        return CRIT_READ_FAULT;
    }
}

/// Keeps a notice about the disk `path` (the file `st`), once per disk.
void notice_disk(int drive, const std::string& path, const struct stat& st,
                 const std::string& text) {
    const std::string disk = path + "@" + std::to_string(st.st_ino) + ":" +
                             std::to_string(st.st_size) + ":" + std::to_string(st.st_mtime);
    if (noticed_disk[drive] == disk) return;
    noticed_disk[drive] = disk;
    notices[drive] =
        "Drive " + std::string(1, static_cast<char>('@' + drive)) + ": " + path + ": " + text;
}

/// Names what an image that holds no known file system begins with.
void notice_unknown(int drive, const std::string& path, const struct stat& st, int fd) {
    uint8_t head[8];
    const ssize_t got = pread(fd, head, sizeof head, 0);
    std::string what;
    std::vector<archive_image> images;
    // An archive that holds no image is named as such; one that cannot be
    // read as an archive is shown by its first bytes.
    if (got > 0 && archive_probe(head, static_cast<size_t>(got)) &&
        archive_images(path, images, what)) {
        notices[drive] = "Drive " + std::string(1, static_cast<char>('@' + drive)) + ": " + path +
                         ": not a disk image: " + what;
        return;
    }
    char found[64];
    if (got <= 0) {
        std::snprintf(found, sizeof found, "empty");
    } else {
        int n = std::snprintf(found, sizeof found, "begins");
        for (ssize_t i = 0; i < got; ++i)
            n += std::snprintf(found + n, sizeof found - static_cast<size_t>(n), " %02X", head[i]);
    }
    notice_disk(drive, path, st, std::string("not a FAT or ISO 9660 file system (") + found + ")");
}

int crit_of(fat_status st) {
    switch (st) {
    case FAT_BAD_MEDIA:
        return CRIT_UNKNOWN_MEDIA;
    case FAT_SECTOR_NOT_FOUND:
        return CRIT_SECTOR_NOT_FOUND;
    case FAT_WRITE_PROTECT:
        return CRIT_WRITE_PROTECT;
    case FAT_WRITE_FAULT:
        return CRIT_WRITE_FAULT;
    default:
        return CRIT_READ_FAULT;
    }
}

/// A drive path taken apart: "A:\DOS\*.*" is drive 1, dirs {DOS}, last
/// "*.*". A host path ("/tmp/x/*.txt") is drive 0 with `host_dir`.
struct split_path {
    int drive = 0;
    std::vector<std::string> dirs;
    std::string last;
    std::string host_dir;
};

split_path split(const char* path) {
    split_path p;
    p.drive = drive_of(path);
    if (p.drive == 0) {
        std::string s(path);
        size_t slash = s.rfind('/');
        if (slash == std::string::npos) {
            p.host_dir = ".";
            p.last = s;
        } else {
            p.host_dir = slash == 0 ? "/" : s.substr(0, slash);
            p.last = s.substr(slash + 1);
        }
        return p;
    }
    std::vector<std::string> parts;
    std::string cur;
    for (const char* c = path + 2;; ++c) {
        if (*c == '\\' || *c == '/' || *c == 0) {
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
            if (*c == 0) break;
        } else {
            cur += *c;
        }
    }
    if (!parts.empty()) {
        p.last = parts.back();
        parts.pop_back();
    }
    p.dirs = std::move(parts);
    return p;
}

enum disk_kind { KIND_NONE, KIND_DIR, KIND_IMAGE };

constexpr int CRIT_OK = 255;

/// Mounts the image as ISO 9660 when it holds a volume descriptor: CRIT_OK,
/// or the critical-error code; -1 when it is no ISO image.
int mount_iso(image_rec& rec, const fat_source& from) {
    iso_source src;
    src.fd = from.fd;
    src.mem = from.mem;
    src.size = from.size;
    const uint64_t size = from.size;
    // A drive with no medium: an optical drive without a disc, a loop or
    // card-reader device with nothing in it.
    uint8_t probe[1];
    struct stat dev;
    if (size == 0 && from.fd >= 0 &&
        ((fstat(from.fd, &dev) == 0 && S_ISBLK(dev.st_mode)) ||
         (pread(from.fd, probe, 1, 0) < 0 && errno == ENOMEDIUM)))
        return CRIT_NOT_READY;
    if (!iso_probe(src)) return -1;
    rec.iso = true;
    const iso_status st = iso_mount(src, rec.iso_vol);
    return st == ISO_OK ? CRIT_OK : crit_of_iso(st);
}

/// Assembles an ImageDisk floppy held in `src` and points `src` at its
/// sectors: CRIT_OK, or the critical-error code; -1 when it is no such file.
int mount_imd(image_rec& rec, fat_source& src) {
    uint8_t head[4] = {};
    if (src.mem) {
        if (src.size >= 4) std::memcpy(head, src.mem, 4);
    } else if (pread(src.fd, head, sizeof head, 0) != sizeof head) {
        return -1;
    }
    if (!imd_probe(head, sizeof head)) return -1;
    if (src.size > imd_max_file) return CRIT_UNKNOWN_MEDIA;
    std::vector<uint8_t> file;
    const uint8_t* data = src.mem;
    if (!data) {
        file.resize(static_cast<size_t>(src.size));
        size_t done = 0;
        while (done < file.size()) {
            const ssize_t got = pread(src.fd, file.data() + done, file.size() - done,
                                      static_cast<off_t>(done));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return CRIT_READ_FAULT;
            done += static_cast<size_t>(got);
        }
        data = file.data();
    }
    if (imd_decode(data, static_cast<size_t>(src.size), rec.imd) != IMD_OK)
        return CRIT_UNKNOWN_MEDIA;
    rec.read_only = true;
    src = fat_source{};
    src.mem = rec.imd.bytes.data();
    src.size = rec.imd.bytes.size();
    src.marks = rec.imd.marks.data();
    src.mark_bytes = rec.imd.sector_bytes;
    return CRIT_OK;
}

/// Where a host file mapped as a drive lies, so that a cue sheet's track
/// files are found beside it and a missing one is named in a notice.
struct cue_place {
    int drive;
    const std::string& root;
    const struct stat& st;
};

/// Mounts what `src` holds, the content deciding: an ImageDisk floppy (its
/// FAT volume), an ISO 9660 volume, a CD image (a cue sheet or raw sectors,
/// only for a host file: `cue`), a FAT volume. CRIT_OK or the critical-error
/// code; `*unknown` set when no kind fits.
int mount_content(image_rec& rec, fat_source src, bool* unknown, const cue_place* cue = nullptr) {
    *unknown = false;
    if (const int mc = mount_imd(rec, src); mc >= 0 && mc != CRIT_OK) return mc;
    if (const int ic = mount_iso(rec, src); ic >= 0) return ic;
    if (!cue) {
        // An image held in memory or a temporary file (an archive's member):
        // raw CD sectors are read as the ISO image they hold.
        cd_source file, track;
        file.fd = src.mem ? -1 : src.fd;
        file.mem = src.mem;
        file.size = src.size;
        if (cd_probe_raw(file, src.size, track)) {
            rec.iso = true;
            const iso_status is = iso_mount(track, rec.iso_vol);
            return is == ISO_OK ? CRIT_OK : crit_of_iso(is);
        }
    }
    if (cue && src.fd >= 0 && !src.mem) {
        // A cue sheet or a raw image: its data track is read as an ISO image.
        cd_image cd;
        if (const cd_image_status cs = cd_image_open(src.fd, src.size, cue->root, cd);
            cs != CD_IMAGE_NONE) {
            rec.track_fd = cd.own_fd;
            rec.iso = true;
            if (cs == CD_IMAGE_FAILED) {
                notice_disk(cue->drive, cue->root, cue->st, cd.problem);
                return cd.crit;
            }
            const iso_status is = iso_mount(cd.track, rec.iso_vol);
            return is == ISO_OK ? CRIT_OK : crit_of_iso(is);
        }
    }
    const fat_status fs = fat_mount(src, rec.vol);
    if (fs == FAT_OK) return CRIT_OK;
    *unknown = fs == FAT_BAD_MEDIA;
    return crit_of(fs);
}

/// A notice once per disk, as notice_unknown makes it.
void notice_text(int drive, const std::string& disk, const std::string& text) {
    if (noticed_disk[drive] == disk) return;
    noticed_disk[drive] = disk;
    notices[drive] = text;
}

/// True when `m` was mounted from the file that `st` describes, unchanged
/// since.
bool same_file(const image_rec& m, const struct stat& st) {
    return m.dev == st.st_dev && m.ino == st.st_ino && m.size == st.st_size &&
           m.mtime.tv_sec == st.st_mtim.tv_sec && m.mtime.tv_nsec == st.st_mtim.tv_nsec;
}

/// Records in `rec` which file, in which state, it is mounted from.
void note_file(image_rec& rec, const struct stat& st) {
    rec.dev = st.st_dev;
    rec.ino = st.st_ino;
    rec.size = st.st_size;
    rec.mtime = st.st_mtim;
}

/// A fresh image record; null, with unknown media in `*crit`, when there is
/// no memory for it.
std::shared_ptr<image_rec> new_image(int* crit) {
    try {
        return std::make_shared<image_rec>();
    } catch (const std::bad_alloc&) {
        *crit = CRIT_UNKNOWN_MEDIA;
        return nullptr;
    }
}

/// Mounts the image `member` of the archive at `path`: the drive's disk
/// while the archive's changer holds it.
disk_kind archive_disk(int drive, const std::string& path, const archive_image& member,
                       std::shared_ptr<image_rec>& img, int* crit) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return KIND_NONE;
    std::shared_ptr<image_rec>& m = mounted[drive];
    if (!m) m.swap(kept[drive]);
    kept[drive].reset();
    if (m && m->member == member.ordinal && m->archive == path && same_file(*m, st)) {
        img = m;
        return KIND_IMAGE;
    }
    m.reset();
    std::shared_ptr<image_rec> rec = new_image(crit);
    if (!rec) return KIND_NONE;
    note_file(*rec, st);
    rec->member = member.ordinal;
    rec->archive = path;
    rec->read_only = true;
    const std::string disk = path + "@" + std::to_string(member.ordinal) + ":" +
                             std::to_string(st.st_ino) + ":" + std::to_string(st.st_mtime);
    const std::string where =
        "Drive " + std::string(1, static_cast<char>('@' + drive)) + ": " + path + ": " + member.name;
    std::string why;
    if (!archive_read_image(path, member, rec->held, why)) {
        *crit = CRIT_UNKNOWN_MEDIA;
        notice_text(drive, disk, where + ": " + why);
        return KIND_NONE;
    }
    fat_source src;
    src.fd = rec->held.fd;
    src.mem = rec->held.fd >= 0 ? nullptr : rec->held.mem.data();
    src.size = rec->held.size;
    bool unknown = false;
    if (const int c = mount_content(*rec, src, &unknown); c != CRIT_OK) {
        *crit = c;
        if (unknown) notice_text(drive, disk, where + ": not a FAT or ISO 9660 file system");
        return KIND_NONE;
    }
    m = rec;
    img = rec;
    return KIND_IMAGE;
}

/// What the drive holds now: a directory (its path in `root`), an image
/// (mounted, in `img`), or nothing ready (`*crit` says why). Unmapped
/// drives are KIND_NONE with `*invalid` set.
disk_kind disk_of(int drive, std::string& root, std::shared_ptr<image_rec>& img, int* crit,
                  bool* invalid) {
    *invalid = false;
    *crit = CRIT_NOT_READY;
    if (!drive_mapped(drive)) {
        *invalid = true;
        return KIND_NONE;
    }
    root = drive_disk_path(drive);
    if (root.empty()) return KIND_NONE;
    std::string archive;
    archive_image member;
    if (drive_archive_image(drive, archive, member)) return archive_disk(drive, archive, member, img, crit);
    struct stat st;
    if (stat(root.c_str(), &st) != 0) return KIND_NONE;
    if (S_ISDIR(st.st_mode)) {
        if (access(root.c_str(), R_OK | X_OK) != 0) return KIND_NONE;
        return KIND_DIR;
    }
    std::shared_ptr<image_rec>& m = mounted[drive];
    if (m && m->member == SIZE_MAX && same_file(*m, st)) {
        img = m;
        return KIND_IMAGE;
    }
    m.reset();
    std::shared_ptr<image_rec> rec = new_image(crit);
    if (!rec) return KIND_NONE;
    // A FIFO or character device mapped as an image would block the open or
    // the reads: only regular files and block devices are disks.
    rec->fd = host_open_read(root.c_str());
    if (rec->fd < 0) return KIND_NONE;
    struct stat fst;
    if (fstat(rec->fd, &fst) != 0) return KIND_NONE;
    note_file(*rec, fst);
    fat_source src;
    src.fd = rec->fd;
    src.size = static_cast<uint64_t>(fst.st_size);
    if (S_ISBLK(fst.st_mode)) {
        // A block device has no file size: ask the device.
        uint64_t bytes = 0;
        if (ioctl(rec->fd, BLKGETSIZE64, &bytes) == 0) src.size = bytes;
    }
    bool unknown = false;
    const cue_place cue{drive, root, fst};
    if (const int c = mount_content(*rec, src, &unknown, &cue); c != CRIT_OK) {
        *crit = c;
        if (unknown) notice_unknown(drive, root, fst, rec->fd);
        return KIND_NONE;
    }
    m = rec;
    img = rec;
    return KIND_IMAGE;
}

/// The disk in a drive, resolved for one operation.
struct disk_ref {
    disk_kind kind;
    std::string root;
    std::shared_ptr<image_rec> img;
};

/// Resolves a drive: an unmapped letter is DISK_INVALID_DRIVE; a disk that
/// cannot be reached records its critical error and is DISK_CRIT.
disk_status find_disk(int drive, disk_ref& d) {
    int crit;
    bool invalid;
    d.kind = disk_of(drive, d.root, d.img, &crit, &invalid);
    if (invalid) return DISK_INVALID_DRIVE;
    if (d.kind == KIND_NONE) {
        dos_crit(crit);
        return DISK_CRIT;
    }
    return DISK_OK;
}

/// The entries of the image directory `dirs` (partial ones with their error,
/// see fat_read_dir); FAT_NOT_FOUND when the path does not lead to one.
fat_status image_dir(image_rec& img, const std::vector<std::string>& dirs, uint32_t* at,
                     const std::vector<fat_dirent>** out) {
    static const std::vector<fat_dirent> none;
    *out = &none;
    uint32_t cluster = 0;
    const fat_status st = fat_find_dir(img.vol, dirs, &cluster, &img.dirs);
    *at = cluster;
    if (st != FAT_OK) return st;
    if (!img.listed_valid || img.listed_cluster != cluster) {
        img.listed_valid = true;
        img.listed_cluster = cluster;
        img.listed_status = fat_read_dir(img.vol, cluster, img.listed);
    }
    *out = &img.listed;
    return img.listed_status;
}

bool want_entry(uint8_t attr, int mask, const char pat[11], const char raw[11]) {
    if (mask & FA_LABEL) {
        if (!(attr & FA_LABEL) || (attr & FA_DIREC)) return false;
    } else {
        if (attr & FA_LABEL) return false;
        if (attr & ~mask & (FA_HIDDEN | FA_SYSTEM | FA_DIREC)) return false;
    }
    return fcb_match(pat, raw);
}

void add_host_entries(const std::vector<host_entry>& list, int mask, const char pat[11],
                      std::vector<dos_entry>& out) {
    if (mask & FA_LABEL) return;
    char raw[11];
    for (const host_entry& h : list) {
        if (h.dos.name[0] == '.') {
            // Dot names have no 8.3 form; match them on the rest.
            to_fcb(h.dos.name + 1, raw);
        } else {
            to_fcb(h.dos.name, raw);
        }
        if (want_entry(h.dos.attr, mask, pat, raw)) out.push_back(h.dos);
    }
}

/// dos_find on an ISO 9660 image: the label in the root with mask 0x08,
/// "." and ".." in subdirectories; the entries read before damage come with
/// the error.
find_status iso_find(image_rec& img, const split_path& p, int mask, const char pat[11],
                     std::vector<dos_entry>& out) {
    char raw[11];
    if (mask & FA_LABEL) {
        dos_entry e{};
        if (p.dirs.empty() && iso_label(img.iso_vol, e.name)) {
            e.attr = FA_LABEL;
            out.push_back(e);
        }
        return out.empty() ? FIND_NONE : FIND_OK;
    }
    const std::vector<iso_dirent>* entries = nullptr;
    iso_dir_ref ref;
    iso_status st = iso_list(img.iso_vol, p.dirs, &entries, &ref);
    if (st == ISO_NOT_FOUND) return FIND_NO_PATH;
    if (st == ISO_OK && (mask & FA_DIREC) && iso_dir_loops(ref, *entries)) st = ISO_READ_FAULT;
    if (!p.dirs.empty() && (mask & FA_DIREC))
        for (const char* dot : {".", ".."}) {
            dos_entry e{};
            std::snprintf(e.name, sizeof e.name, "%s", dot);
            e.attr = FA_DIREC | FA_RDONLY | FA_ARCH;
            to_fcb(dot, raw);
            if (fcb_match(pat, raw)) out.push_back(e);
        }
    for (const iso_dirent& d : *entries) {
        to_fcb(d.dos, raw);
        if (!want_entry(d.attr, mask, pat, raw)) continue;
        dos_entry e{};
        std::memcpy(e.name, d.dos, sizeof e.name);
        e.attr = d.attr;
        e.time = d.time;
        e.date = d.date;
        e.size = d.size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(d.size);
        out.push_back(e);
    }
    if (st != ISO_OK) {
        dos_crit(crit_of_iso(st));
        return FIND_CRIT;
    }
    return out.empty() ? FIND_NONE : FIND_OK;
}

uint16_t now_date(uint16_t* time) {
    uint16_t date;
    dos_date_time(static_cast<int64_t>(std::time(nullptr)), &date, time);
    return date;
}

} // namespace

int drive_of(const char* path) {
    if (!path) return 0;
    const unsigned char c = static_cast<unsigned char>(path[0]);
    if (((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && path[1] == ':') return c & 0x1F;
    return 0;
}

int dos_current_drive() {
    return 0;
}

std::string drive_notice(int drive) {
    if (drive < 1 || drive > 26) return std::string();
    std::string text;
    text.swap(notices[drive]);
    return text;
}

void dos_disk_reset() {
    dir_drive_reset();
    for (int drive = 0; drive < 27; ++drive) {
        std::shared_ptr<image_rec>& m = mounted[drive];
        kept[drive].reset();
        std::string archive;
        archive_image member;
        if (m && m->member != SIZE_MAX && drive_archive_image(drive, archive, member) &&
            archive == m->archive && member.ordinal == m->member) {
            // Only its caches are forgotten.
            m->dirs = fat_dir_cache{};
            m->listed_valid = false;
            m->free_known = false;
            kept[drive] = m;
        }
        m.reset();
    }
}

find_status dos_find(const char* pattern, int mask, std::vector<dos_entry>& out) {
    out.clear();
    split_path p = split(pattern);
    char pat[11];
    pattern_fcb(p.last.empty() ? "*.*" : p.last.c_str(), pat);
    if (p.drive == 0) {
        const std::vector<host_entry>* list = nullptr;
        if (const find_status ls = dir_list(p.host_dir, &list); ls != FIND_OK) return ls;
        add_host_entries(*list, mask, pat, out);
        return out.empty() ? FIND_NONE : FIND_OK;
    }
    disk_ref d;
    const disk_status ds = find_disk(p.drive, d);
    if (ds == DISK_INVALID_DRIVE) return FIND_INVALID_DRIVE;
    if (ds != DISK_OK) return FIND_CRIT;
    const disk_kind kind = d.kind;
    const std::string& root = d.root;
    const std::shared_ptr<image_rec>& img = d.img;
    if (kind == KIND_DIR) {
        if (mask & FA_LABEL) {
            std::string label;
            if (p.dirs.empty() && dir_label(root, label)) {
                dos_entry e{};
                std::snprintf(e.name, sizeof e.name, "%-11.11s", short_label(label).c_str());
                e.attr = FA_LABEL;
                out.push_back(e);
            }
            return out.empty() ? FIND_NONE : FIND_OK;
        }
        std::string host;
        bool is_dir = false;
        if (!dir_resolve(root, p.dirs, host, &is_dir) || !is_dir) return FIND_NO_PATH;
        const std::vector<host_entry>* list = nullptr;
        if (const find_status ls = dir_list(host, &list); ls != FIND_OK) {
            if (!p.dirs.empty()) return ls;
            dos_crit(CRIT_NOT_READY);
            return FIND_CRIT;
        }
        add_host_entries(*list, mask, pat, out);
        return out.empty() ? FIND_NONE : FIND_OK;
    }
    if (img->iso) return iso_find(*img, p, mask, pat, out);
    uint32_t cluster = 0;
    const std::vector<fat_dirent>* entries = nullptr;
    const fat_status st = image_dir(*img, p.dirs, &cluster, &entries);
    if (st == FAT_NOT_FOUND) return FIND_NO_PATH;
    // Subdirectories that lead back up the tree are damage, not directories:
    // the search gives none of the directory's entries.
    if (st == FAT_OK && (mask & FA_DIREC) && fat_dir_loops(img->vol, cluster, *entries)) {
        dos_crit(crit_of(FAT_READ_FAULT));
        return FIND_CRIT;
    }
    // A directory whose later cluster fails gives the entries read before
    // it, then the error: the caller keeps what was readable.
    for (const fat_dirent& de : *entries) {
        if (!want_entry(de.attr, mask, pat, de.raw)) continue;
        dos_entry e{};
        if (de.attr & FA_LABEL) {
            std::memcpy(e.name, de.raw, 11);
            e.name[11] = 0;
        } else {
            from_fcb(de.raw, e.name);
        }
        e.attr = de.attr;
        e.time = de.time;
        e.date = de.date;
        e.size = de.size;
        out.push_back(e);
    }
    if (st != FAT_OK) {
        dos_crit(crit_of(st));
        return FIND_CRIT;
    }
    return out.empty() ? FIND_NONE : FIND_OK;
}

disk_status dos_free_space(int drive, dos_space* out) {
    if (drive == 0) {
        if (dir_space(".", out)) return DISK_OK;
        dos_crit(CRIT_NOT_READY);
        return DISK_CRIT;
    }
    disk_ref d;
    if (const disk_status ds = find_disk(drive, d); ds != DISK_OK) return ds;
    const disk_kind kind = d.kind;
    const std::string& root = d.root;
    const std::shared_ptr<image_rec>& img = d.img;
    if (kind == KIND_DIR) {
        if (dir_space(root, out)) return DISK_OK;
        dos_crit(CRIT_NOT_READY);
        return DISK_CRIT;
    }
    if (img->iso) {
        out->sectors_per_cluster = 1;
        out->bytes_per_sector = img->iso_vol.block_size;
        out->total_clusters = img->iso_vol.volume_blocks;
        out->free_clusters = 0;
        return DISK_OK;
    }
    const fat_volume& v = img->vol;
    const uint64_t cluster = v.cluster_bytes();
    const uint64_t cap = 0xFFFFFFFFull / cluster;
    out->sectors_per_cluster = v.sectors_per_cluster;
    out->bytes_per_sector = v.bytes_per_sector;
    out->total_clusters = static_cast<uint32_t>(std::min<uint64_t>(v.clusters, cap));
    if (!img->free_known) {
        img->free_clusters = fat_free_clusters(v);
        img->free_known = true;
    }
    out->free_clusters = static_cast<uint32_t>(std::min<uint64_t>(img->free_clusters, cap));
    return DISK_OK;
}

disk_status dos_label_find(int drive, char label[12], bool* found, std::string* whole) {
    *found = false;
    if (whole) whole->clear();
    disk_ref d;
    if (const disk_status ds = find_disk(drive, d); ds != DISK_OK) return ds;
    const disk_kind kind = d.kind;
    const std::string& root = d.root;
    const std::shared_ptr<image_rec>& img = d.img;
    if (kind == KIND_DIR) {
        std::string text;
        if (dir_label(root, text)) {
            std::snprintf(label, 12, "%-11.11s", short_label(text).c_str());
            if (whole) *whole = text;
            *found = true;
        }
        return DISK_OK;
    }
    if (img->iso) {
        *found = iso_label(img->iso_vol, label);
        if (*found && whole) *whole = img->iso_vol.label;
        return DISK_OK;
    }
    fat_status st = fat_label(img->vol, label);
    if (st == FAT_OK) {
        *found = true;
        if (whole) *whole = short_label(std::string(label, 11));
    } else if (st != FAT_NOT_FOUND) {
        dos_crit(crit_of(st));
        return DISK_CRIT;
    }
    return DISK_OK;
}

static bool write_label(int drive, const char* name) {
    char padded[12];
    std::snprintf(padded, sizeof padded, "%-11.11s", name);
    disk_ref d;
    if (find_disk(drive, d) != DISK_OK) return false;
    const disk_kind kind = d.kind;
    const std::string& root = d.root;
    const std::shared_ptr<image_rec>& img = d.img;
    int crit;
    if (kind == KIND_DIR) {
        if (dir_write_label(root, padded, &crit)) return true;
        dos_crit(crit);
        return false;
    }
    if (img->iso || img->read_only) {
        dos_crit(CRIT_WRITE_PROTECT);
        return false;
    }
    int fd = open(root.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        dos_crit(errno == EACCES || errno == EROFS || errno == EPERM ? CRIT_WRITE_PROTECT
                                                                     : CRIT_WRITE_FAULT);
        return false;
    }
    // Written only when it is still the image that was read.
    struct stat wst;
    if (fstat(fd, &wst) != 0 || wst.st_dev != img->dev || wst.st_ino != img->ino ||
        !(S_ISREG(wst.st_mode) || S_ISBLK(wst.st_mode))) {
        close(fd);
        mounted[drive].reset();
        dos_crit(CRIT_NOT_READY);
        return false;
    }
    uint16_t time;
    uint16_t date = now_date(&time);
    fat_status st = fat_write_label(img->vol, fd, padded, date, time);
    close(fd);
    // Another letter (or a changer) may hold the same image: every mount is
    // read afresh, whatever the clock's grain made of the file's time.
    dos_disk_reset();
    if (st == FAT_OK) return true;
    if (st != FAT_DIR_FULL) dos_crit(crit_of(st));
    return false;
}

bool dos_label_create(int drive, const char* name) {
    return write_label(drive, name);
}

bool dos_label_rename(int drive, const char* old, const char* name) {
    char label[12];
    bool found = false;
    if (dos_label_find(drive, label, &found) != DISK_OK || !found) return false;
    (void)old;
    return write_label(drive, name);
}

bool drive_host_path(const char* path, std::string& host) {
    split_path p = split(path);
    if (p.drive == 0) {
        host = path;
        return true;
    }
    std::string root;
    std::shared_ptr<image_rec> img;
    int crit;
    bool invalid;
    if (p.last.empty() || disk_of(p.drive, root, img, &crit, &invalid) != KIND_DIR) return false;
    bool is_dir = false;
    if (!dir_resolve(root, p.dirs, host, &is_dir) || !is_dir) return false;
    const std::vector<host_entry>* list = nullptr;
    std::string name = p.last;
    if (dir_list(host, &list) == FIND_OK)
        for (const host_entry& h : *list)
            if (same_dos_name(h.dos.name, p.last.c_str())) {
                if (h.dos.attr & FA_DIREC) return false;
                name = h.host;
                break;
            }
    host += (host.empty() || host.back() == '/') ? "" : "/";
    host += name;
    return true;
}

// Files on drives, for dos_open.
namespace {

struct drive_handle {
    int fd = -1;
    std::shared_ptr<image_rec> img;
    std::vector<uint32_t> chain;
    iso_dirent iso_file{}; ///< the file on an ISO image (img->iso)
    uint64_t size = 0;
    uint64_t pos = 0;
};

void* iso_open(const std::shared_ptr<image_rec>& img, const split_path& p) {
    const std::vector<iso_dirent>* entries = nullptr;
    const iso_status st = iso_list(img->iso_vol, p.dirs, &entries);
    for (const iso_dirent& d : *entries) {
        if ((d.attr & FA_DIREC) || !same_dos_name(d.dos, p.last.c_str())) continue;
        auto* h = new drive_handle;
        h->img = img;
        h->iso_file = d;
        h->size = d.size;
        return h;
    }
    if (st != ISO_OK && st != ISO_NOT_FOUND) dos_crit(crit_of_iso(st));
    return nullptr;
}

void* drive_open(const char* path) {
    split_path p = split(path);
    if (p.last.empty() || p.drive == 0) return nullptr;
    disk_ref d;
    if (find_disk(p.drive, d) != DISK_OK) return nullptr;
    const disk_kind kind = d.kind;
    const std::string& root = d.root;
    const std::shared_ptr<image_rec>& img = d.img;
    if (kind == KIND_DIR) {
        std::vector<std::string> parts = p.dirs;
        parts.push_back(p.last);
        std::string host;
        bool is_dir = true;
        if (!dir_resolve(root, parts, host, &is_dir) || is_dir) return nullptr;
        int fd = host_open_read(host.c_str());
        if (fd < 0) return nullptr;
        struct stat st;
        if (fstat(fd, &st) != 0) {
            close(fd);
            return nullptr;
        }
        auto* h = new drive_handle;
        h->fd = fd;
        h->size = static_cast<uint64_t>(st.st_size);
        return h;
    }
    if (img->iso) return iso_open(img, p);
    uint32_t cluster = 0;
    const std::vector<fat_dirent>* entries = nullptr;
    fat_status st = image_dir(*img, p.dirs, &cluster, &entries);
    if (st == FAT_NOT_FOUND) return nullptr;
    if (st != FAT_OK) {
        dos_crit(crit_of(st));
        return nullptr;
    }
    for (const fat_dirent& de : *entries) {
        if (de.attr & (FA_DIREC | FA_LABEL)) continue;
        char name[13];
        from_fcb(de.raw, name);
        if (!same_dos_name(name, p.last.c_str())) continue;
        auto* h = new drive_handle;
        h->img = img;
        h->size = de.size;
        if (de.size > 0) {
            const uint32_t cb = img->vol.cluster_bytes();
            const uint64_t need = (static_cast<uint64_t>(de.size) + cb - 1) / cb;
            st = fat_chain(img->vol, de.cluster, static_cast<uint32_t>(need), h->chain);
            if (st == FAT_OK && h->chain.size() < need) st = FAT_READ_FAULT;
            if (st != FAT_OK) {
                delete h;
                dos_crit(crit_of(st));
                return nullptr;
            }
        }
        return h;
    }
    return nullptr;
}

long drive_read(void* handle, void* buf, size_t n) {
    auto* h = static_cast<drive_handle*>(handle);
    if (h->pos >= h->size) return 0;
    if (n > h->size - h->pos) n = static_cast<size_t>(h->size - h->pos);
    if (h->fd >= 0) {
        ssize_t got;
        do
            got = pread(h->fd, buf, n, static_cast<off_t>(h->pos));
        while (got < 0 && errno == EINTR);
        if (got < 0) {
            dos_crit(CRIT_READ_FAULT);
            return -1;
        }
        h->pos += static_cast<uint64_t>(got);
        return static_cast<long>(got);
    }
    if (h->img->iso) {
        const iso_status is = iso_read_file(h->img->iso_vol, h->iso_file, h->pos, buf, n);
        if (is != ISO_OK) {
            dos_crit(crit_of_iso(is));
            return -1;
        }
        h->pos += n;
        return static_cast<long>(n);
    }
    fat_status st = fat_read_file(h->img->vol, h->chain, h->pos, buf, n);
    if (st != FAT_OK) {
        dos_crit(crit_of(st));
        return -1;
    }
    h->pos += n;
    return static_cast<long>(n);
}

bool drive_seek(void* handle, int64_t offset) {
    auto* h = static_cast<drive_handle*>(handle);
    if (offset < 0 || static_cast<uint64_t>(offset) > h->size) return false;
    h->pos = static_cast<uint64_t>(offset);
    return true;
}

int64_t drive_size(void* handle) {
    return static_cast<int64_t>(static_cast<drive_handle*>(handle)->size);
}

void drive_close(void* handle) {
    auto* h = static_cast<drive_handle*>(handle);
    if (h->fd >= 0) close(h->fd);
    delete h;
}

constexpr dos_file_ops drive_ops = {
    .open = drive_open,
    .read = drive_read,
    .seek = drive_seek,
    .size = drive_size,
    .close = drive_close,
};

/// Installs the drive layer under dos_open before main runs.
struct install_ops {
    install_ops() { drive_file_ops = &drive_ops; }
} install_ops_now;

} // namespace
