#include "drives/fat_image.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <unordered_set>

#include "drives/dos_names.h"

namespace {

uint16_t get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
void put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Boot sector and BPB:
//  +11 bytes/sector  +13 sectors/cluster  +14 reserved  +16 FATs
//  +17 root entries  +19 total16  +21 media  +22 FAT size16
//  +32 total32 | FAT12/16: +38 sig 0x29, +43 label[11]
//              | FAT32: +36 FAT size32, +44 root cluster, +50 backup boot,
//              |        +66 sig 0x29, +71 label[11]
constexpr size_t bpb_bytes_per_sector = 11;
constexpr size_t bpb_sectors_per_cluster = 13;
constexpr size_t bpb_reserved = 14;
constexpr size_t bpb_fats = 16;
constexpr size_t bpb_root_entries = 17;
constexpr size_t bpb_total16 = 19;
constexpr size_t bpb_fat_size16 = 22;
constexpr size_t bpb_total32 = 32;
constexpr size_t bpb_fat_size32 = 36;
constexpr size_t bpb_root_cluster = 44;
constexpr size_t bpb_backup_boot = 50;
constexpr size_t bs16_signature = 38;
constexpr size_t bs16_label = 43;
constexpr size_t bs32_signature = 66;
constexpr size_t bs32_label = 71;

// MBR: four 16-byte entries from +446: +4 type, +8 first LBA, +12 sectors.
constexpr size_t mbr_table = 446;

// Directory entry (32 bytes):
//  +0 name[8] ext[3]  +11 attr  +20 cluster hi (FAT32)  +22 time  +24 date
//  +26 cluster lo  +28 size
constexpr size_t dirent_size = 32;
constexpr size_t de_attr = 11;
constexpr size_t de_cluster_hi = 20;
constexpr size_t de_time = 22;
constexpr size_t de_date = 24;
constexpr size_t de_cluster_lo = 26;
constexpr size_t de_size = 28;
constexpr uint8_t attr_long_name = 0x0F;
constexpr size_t max_path_depth = 128;

// Cluster numbers have 28 bits; the top ones are marks.
constexpr uint32_t fat32_max_clusters = 0x0FFFFFF5;
// A directory holds at most 65,536 entries.
constexpr uint64_t max_dir_bytes = 65536 * 32;
// The FAT is read in pieces of this many bytes, a multiple of 3 and of 4 so
// that no entry of any width straddles two pieces; at most so many are kept.
constexpr uint32_t fat_piece_bytes = 49152;
constexpr size_t fat_pieces_kept = 512;
// Directories whose trails a cache holds before it starts afresh.
constexpr size_t dir_cache_limit = 65536;

/// FAT_OK when `n` bytes at `off` can be read into `buf`; a marked sector in
/// the range gives its error, a read past the end or a failed one `fail`.
fat_status read_or(const fat_source& s, uint64_t off, void* buf, size_t n, fat_status fail) {
    if (off > s.size || n > s.size - off) return fail;
    if (s.marks && n > 0) {
        const uint64_t last = (off + n - 1) / s.mark_bytes;
        for (uint64_t i = off / s.mark_bytes; i <= last; ++i) {
            if (s.marks[i] == FAT_MARK_MISSING) return FAT_SECTOR_NOT_FOUND;
            if (s.marks[i] == FAT_MARK_FAULT) return FAT_READ_FAULT;
        }
    }
    if (s.mem) {
        std::memcpy(buf, s.mem + off, n);
        return FAT_OK;
    }
    uint8_t* p = static_cast<uint8_t*>(buf);
    while (n > 0) {
        ssize_t got = pread(s.fd, p, n, static_cast<off_t>(off));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return fail;
        p += got;
        off += static_cast<uint64_t>(got);
        n -= static_cast<size_t>(got);
    }
    return FAT_OK;
}

bool read_at(const fat_source& s, uint64_t off, void* buf, size_t n) {
    return read_or(s, off, buf, n, FAT_READ_FAULT) == FAT_OK;
}

bool write_at(int fd, uint64_t off, const void* buf, size_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(buf);
    while (n > 0) {
        ssize_t put = pwrite(fd, p, n, static_cast<off_t>(off));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        p += put;
        off += static_cast<uint64_t>(put);
        n -= static_cast<size_t>(put);
    }
    return true;
}

bool is_power_of_two(uint32_t v) {
    return v != 0 && (v & (v - 1)) == 0;
}

/// Checks a BPB and fills the geometry; false when it is not one.
bool parse_bpb(const uint8_t* bs, uint64_t base, fat_volume& v) {
    v.base = base;
    v.bytes_per_sector = get16(bs + bpb_bytes_per_sector);
    v.sectors_per_cluster = bs[bpb_sectors_per_cluster];
    v.reserved_sectors = get16(bs + bpb_reserved);
    v.fat_count = bs[bpb_fats];
    v.root_entries = get16(bs + bpb_root_entries);
    uint32_t total16 = get16(bs + bpb_total16);
    v.total_sectors = total16 ? total16 : get32(bs + bpb_total32);
    uint32_t fat16 = get16(bs + bpb_fat_size16);
    v.fat_sectors = fat16 ? fat16 : get32(bs + bpb_fat_size32);
    const uint32_t bps = v.bytes_per_sector;
    if (bps != 512 && bps != 1024 && bps != 2048 && bps != 4096) return false;
    if (!is_power_of_two(v.sectors_per_cluster) || v.sectors_per_cluster > 128) return false;
    if (v.reserved_sectors == 0 || v.fat_count == 0 || v.fat_count > 4) return false;
    if (v.total_sectors == 0 || v.fat_sectors == 0) return false;
    const uint64_t root_sectors =
        (static_cast<uint64_t>(v.root_entries) * dirent_size + bps - 1) / bps;
    const uint64_t first_data =
        v.reserved_sectors + static_cast<uint64_t>(v.fat_count) * v.fat_sectors + root_sectors;
    if (first_data >= v.total_sectors) return false;
    v.root_sector = v.reserved_sectors + v.fat_count * v.fat_sectors;
    v.first_data_sector = static_cast<uint32_t>(first_data);
    v.clusters = static_cast<uint32_t>((v.total_sectors - first_data) / v.sectors_per_cluster);
    if (v.clusters == 0) return false;
    v.bits = v.clusters < 4085 ? 12 : v.clusters < 65525 ? 16 : 32;
    if (v.bits == 32) {
        if (v.root_entries != 0 || fat16 != 0) return false;
        v.root_cluster = get32(bs + bpb_root_cluster);
        v.backup_boot = get16(bs + bpb_backup_boot);
        if (v.backup_boot >= v.reserved_sectors) v.backup_boot = 0;
    } else {
        if (v.root_entries == 0) return false;
        v.root_cluster = 0;
        v.backup_boot = 0;
    }
    // The FAT must have an entry for every cluster; a short FAT limits them,
    // and so does the width of a cluster number.
    const uint64_t fat_bytes = static_cast<uint64_t>(v.fat_sectors) * bps;
    const uint64_t entries =
        v.bits == 12 ? fat_bytes * 2 / 3 : fat_bytes * 8 / static_cast<uint64_t>(v.bits);
    if (entries < 3) return false;
    if (v.clusters > entries - 2) v.clusters = static_cast<uint32_t>(entries - 2);
    if (v.clusters > fat32_max_clusters) v.clusters = fat32_max_clusters;
    const uint64_t used = uint64_t{v.clusters} + 2;
    v.fat_used = v.bits == 12 ? (used * 3 + 1) / 2 : used * static_cast<uint64_t>(v.bits / 8);
    v.fat_offset = base + static_cast<uint64_t>(v.reserved_sectors) * bps;
    return true;
}

bool fat_partition_type(uint8_t t) {
    switch (t) {
    case 0x01:
    case 0x04:
    case 0x06:
    case 0x0B:
    case 0x0C:
    case 0x0E:
    case 0x11:
    case 0x14:
    case 0x16:
    case 0x1B:
    case 0x1C:
    case 0x1E:
        return true;
    default:
        return false;
    }
}

enum piece_status { PIECE_OK, PIECE_UNREADABLE, PIECE_NO_MEMORY };

/// Makes the FAT piece holding byte `off` (within the used part) present.
piece_status load_piece(const fat_volume& v, uint64_t off,
                        std::unordered_map<uint32_t, std::vector<uint8_t>>::iterator* at) {
    if (off >= v.fat_used) return PIECE_UNREADABLE;
    const uint32_t piece = static_cast<uint32_t>(off / fat_piece_bytes);
    auto it = v.fat_pieces.find(piece);
    if (it == v.fat_pieces.end()) {
        if (v.fat_pieces.size() >= fat_pieces_kept) v.fat_pieces.clear();
        const uint64_t start = uint64_t{piece} * fat_piece_bytes;
        const size_t n =
            static_cast<size_t>(std::min<uint64_t>(fat_piece_bytes, v.fat_used - start));
        try {
            std::vector<uint8_t> bytes(n + 1, 0);
            if (!read_at(v.src, v.fat_offset + start, bytes.data(), n)) return PIECE_UNREADABLE;
            it = v.fat_pieces.emplace(piece, std::move(bytes)).first;
        } catch (const std::bad_alloc&) {
            return PIECE_NO_MEMORY;
        }
    }
    *at = it;
    return PIECE_OK;
}

/// The FAT bytes at `off`, read with the rest of their piece when first
/// asked for; null when they cannot be had.
const uint8_t* fat_bytes_at(const fat_volume& v, uint64_t off) {
    std::unordered_map<uint32_t, std::vector<uint8_t>>::iterator it;
    if (load_piece(v, off, &it) != PIECE_OK) return nullptr;
    return it->second.data() + (off - uint64_t{it->first} * fat_piece_bytes);
}

/// The raw 32 bits of a FAT32 entry, its reserved top bits included.
bool fat_raw32(const fat_volume& v, uint32_t n, uint32_t* out) {
    const uint8_t* p = fat_bytes_at(v, 4 * uint64_t{n});
    if (!p) return false;
    *out = get32(p);
    return true;
}

uint32_t end_mark(const fat_volume& v) {
    return v.bits == 12 ? 0xFF8 : v.bits == 16 ? 0xFFF8 : 0x0FFFFFF8;
}

uint64_t cluster_offset(const fat_volume& v, uint32_t cluster) {
    return v.base + (static_cast<uint64_t>(v.first_data_sector) +
                     static_cast<uint64_t>(cluster - 2) * v.sectors_per_cluster) *
                        v.bytes_per_sector;
}

bool in_volume(const fat_volume& v, uint32_t cluster) {
    return cluster >= 2 && cluster - 2 < v.clusters;
}

/// Reads the raw bytes of a directory (the fixed root or a chain).
fat_status dir_bytes(const fat_volume& v, uint32_t cluster, std::vector<uint8_t>& out,
                     uint64_t* start, std::vector<uint32_t>* chain_out) {
    if (cluster == 0 && v.bits != 32) {
        const size_t n = static_cast<size_t>(v.root_entries) * dirent_size;
        out.resize(n);
        *start = v.base + static_cast<uint64_t>(v.root_sector) * v.bytes_per_sector;
        return read_or(v.src, *start, out.data(), n, FAT_SECTOR_NOT_FOUND);
    }
    if (cluster == 0) cluster = v.root_cluster;
    std::vector<uint32_t> chain;
    const uint32_t cb = v.cluster_bytes();
    const uint32_t most = static_cast<uint32_t>(std::max<uint64_t>(1, max_dir_bytes / cb));
    fat_status st = fat_chain(v, cluster, most, chain);
    if (st != FAT_OK) return st;
    out.resize(static_cast<size_t>(chain.size()) * cb);
    for (size_t i = 0; i < chain.size(); ++i)
        if (const fat_status rs = read_or(v.src, cluster_offset(v, chain[i]), out.data() + i * cb,
                                          cb, FAT_SECTOR_NOT_FOUND);
            rs != FAT_OK)
            return rs;
    *start = 0;
    if (chain_out) *chain_out = std::move(chain);
    return FAT_OK;
}

uint64_t entry_offset(const fat_volume& v, uint64_t start, const std::vector<uint32_t>& chain,
                      size_t index) {
    const size_t pos = index * dirent_size;
    if (chain.empty()) return start + pos;
    const uint32_t cb = v.cluster_bytes();
    return cluster_offset(v, chain[pos / cb]) + pos % cb;
}

void put32(uint8_t* p, uint32_t v) {
    put16(p, static_cast<uint16_t>(v));
    put16(p + 2, static_cast<uint16_t>(v >> 16));
}

// FSInfo sector (FAT32): +0 "RRaA", +484 "rrAa", +488 free clusters,
// +492 next free cluster.
constexpr size_t bpb_fsinfo = 48;
constexpr uint32_t fsinfo_lead = 0x41615252;
constexpr uint32_t fsinfo_struct = 0x61417272;

/// Links a zeroed free cluster behind `last` of the FAT32 root in every FAT
/// copy and in the FSInfo counts; `*where` gets the offset of its first entry.
fat_status extend_root(const fat_volume& v, int fd, uint32_t last, uint64_t* where) {
    uint32_t fresh = 0, e = 0;
    for (uint32_t c = 2; c < v.clusters + 2 && !fresh; ++c)
        if (fat_next(v, c, &e) && e == 0) fresh = c;
    if (!fresh) return FAT_DIR_FULL;
    uint32_t fresh_raw, last_raw;
    if (!fat_raw32(v, fresh, &fresh_raw) || !fat_raw32(v, last, &last_raw)) return FAT_READ_FAULT;
    std::vector<uint8_t> zeros(v.cluster_bytes(), 0);
    if (!write_at(fd, cluster_offset(v, fresh), zeros.data(), zeros.size())) return FAT_WRITE_FAULT;
    for (uint32_t k = 0; k < v.fat_count; ++k) {
        const uint64_t fat = v.base + (static_cast<uint64_t>(v.reserved_sectors) +
                                       static_cast<uint64_t>(k) * v.fat_sectors) *
                                          v.bytes_per_sector;
        uint8_t b[4];
        put32(b, (fresh_raw & 0xF0000000) | 0x0FFFFFFF);
        if (!write_at(fd, fat + 4 * uint64_t{fresh}, b, 4)) return FAT_WRITE_FAULT;
        put32(b, (last_raw & 0xF0000000) | fresh);
        if (!write_at(fd, fat + 4 * uint64_t{last}, b, 4)) return FAT_WRITE_FAULT;
    }
    uint8_t bs[512], info[512];
    if (read_at(v.src, v.base, bs, sizeof bs)) {
        const uint32_t sector = get16(bs + bpb_fsinfo);
        const uint64_t at = v.base + static_cast<uint64_t>(sector) * v.bytes_per_sector;
        if (sector > 0 && sector < v.reserved_sectors && read_at(v.src, at, info, sizeof info) &&
            get32(info) == fsinfo_lead && get32(info + 484) == fsinfo_struct) {
            const uint32_t free_count = get32(info + 488);
            if (free_count != 0xFFFFFFFF && free_count > 0) put32(info + 488, free_count - 1);
            put32(info + 492, fresh);
            if (!write_at(fd, at + 488, info + 488, 8)) return FAT_WRITE_FAULT;
        }
    }
    *where = cluster_offset(v, fresh);
    return FAT_OK;
}

} // namespace

bool fat_next(const fat_volume& v, uint32_t n, uint32_t* next) {
    switch (v.bits) {
    case 12: {
        const uint8_t* p = fat_bytes_at(v, uint64_t{n} + n / 2);
        if (!p) return false;
        const uint32_t w = get16(p);
        *next = (n & 1) ? (w >> 4) : (w & 0xFFF);
        return true;
    }
    case 16: {
        const uint8_t* p = fat_bytes_at(v, 2 * uint64_t{n});
        if (!p) return false;
        *next = get16(p);
        return true;
    }
    default:
        if (!fat_raw32(v, n, next)) return false;
        *next &= 0x0FFFFFFF;
        return true;
    }
}

fat_status fat_mount(const fat_source& src, fat_volume& v) {
    v = fat_volume{};
    v.src = src;
    uint8_t bs[512];
    if (!read_at(src, 0, bs, sizeof bs)) return src.size < 512 ? FAT_BAD_MEDIA : FAT_READ_FAULT;
    if (!parse_bpb(bs, 0, v)) {
        if (bs[510] != 0x55 || bs[511] != 0xAA) return FAT_BAD_MEDIA;
        bool found = false;
        for (int i = 0; i < 4 && !found; ++i) {
            const uint8_t* e = bs + mbr_table + 16 * i;
            const uint32_t lba = get32(e + 8);
            if (!fat_partition_type(e[4]) || lba == 0) continue;
            uint8_t pbs[512];
            const uint64_t base = static_cast<uint64_t>(lba) * 512;
            if (!read_at(src, base, pbs, sizeof pbs)) return FAT_SECTOR_NOT_FOUND;
            found = parse_bpb(pbs, base, v);
            if (!found) return FAT_BAD_MEDIA;
        }
        if (!found) return FAT_BAD_MEDIA;
    }
    // Only the entries the clusters need are read, and only when used.
    if (v.fat_offset > src.size || v.fat_used > src.size - v.fat_offset)
        return FAT_SECTOR_NOT_FOUND;
    if (v.bits == 32 && !in_volume(v, v.root_cluster)) return FAT_BAD_MEDIA;
    // The first piece now: memory that cannot be had for the FAT makes the
    // disk unknown media, as a FAT that cannot be read is a read fault.
    std::unordered_map<uint32_t, std::vector<uint8_t>>::iterator first;
    switch (load_piece(v, 0, &first)) {
    case PIECE_OK:
        return FAT_OK;
    case PIECE_NO_MEMORY:
        return FAT_BAD_MEDIA;
    default:
        return FAT_READ_FAULT;
    }
}

fat_status fat_chain(const fat_volume& v, uint32_t start, uint32_t limit,
                     std::vector<uint32_t>& out) {
    out.clear();
    if (limit == 0 || limit > v.clusters) limit = v.clusters;
    const uint32_t eoc = end_mark(v);
    uint32_t c = start;
    while (true) {
        // A chain holds every cluster once at most; one more is a loop.
        if (out.size() >= limit) {
            if (limit == v.clusters) return FAT_READ_FAULT;
            break;
        }
        if (!in_volume(v, c)) return FAT_READ_FAULT;
        out.push_back(c);
        uint32_t next;
        if (!fat_next(v, c, &next)) return FAT_READ_FAULT;
        if (next >= eoc) break;
        c = next;
    }
    // A chain cut short by `limit` may still loop inside it.
    if (limit < v.clusters && out.size() > 1) {
        std::vector<uint32_t> sorted = out;
        std::sort(sorted.begin(), sorted.end());
        if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return FAT_READ_FAULT;
    }
    return FAT_OK;
}

namespace {

/// Adds the entries of one piece of a directory (`n` bytes read from image
/// offset `at`); true when its end mark was met.
bool parse_entries(const fat_volume& v, const uint8_t* bytes, size_t n, uint64_t at,
                   std::vector<fat_dirent>& out) {
    for (size_t i = 0; i + dirent_size <= n; i += dirent_size) {
        const uint8_t* e = bytes + i;
        if (e[0] == 0x00) return true;
        if (e[0] == 0xE5) continue;
        if ((e[de_attr] & 0x3F) == attr_long_name) continue;
        fat_dirent d;
        std::memcpy(d.raw, e, 11);
        if (static_cast<uint8_t>(d.raw[0]) == 0x05) d.raw[0] = static_cast<char>(0xE5);
        d.attr = e[de_attr];
        d.time = get16(e + de_time);
        d.date = get16(e + de_date);
        d.size = get32(e + de_size);
        d.cluster = get16(e + de_cluster_lo);
        if (v.bits == 32) d.cluster |= static_cast<uint32_t>(get16(e + de_cluster_hi)) << 16;
        d.offset = at + i;
        out.push_back(d);
    }
    return false;
}

std::string upper_name(const std::string& s) {
    std::string u = s;
    for (char& c : u)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return u;
}

} // namespace

fat_status fat_read_dir(const fat_volume& v, uint32_t cluster, std::vector<fat_dirent>& out) {
    out.clear();
    try {
        if (cluster == 0 && v.bits != 32) {
            // The fixed root, a sector at a time so that a bad sector keeps
            // the entries before it.
            const uint64_t start =
                v.base + static_cast<uint64_t>(v.root_sector) * v.bytes_per_sector;
            const uint64_t total = static_cast<uint64_t>(v.root_entries) * dirent_size;
            std::vector<uint8_t> sector(v.bytes_per_sector);
            for (uint64_t done = 0; done < total; done += v.bytes_per_sector) {
                const size_t n =
                    static_cast<size_t>(std::min<uint64_t>(v.bytes_per_sector, total - done));
                if (const fat_status rs =
                        read_or(v.src, start + done, sector.data(), n, FAT_SECTOR_NOT_FOUND);
                    rs != FAT_OK)
                    return rs;
                if (parse_entries(v, sector.data(), n, start + done, out)) break;
            }
            return FAT_OK;
        }
        if (cluster == 0) cluster = v.root_cluster;
        const uint32_t cb = v.cluster_bytes();
        const uint64_t most = std::max<uint64_t>(1, max_dir_bytes / cb);
        const uint32_t eoc = end_mark(v);
        std::vector<uint8_t> bytes(cb);
        std::unordered_set<uint32_t> seen;
        for (uint32_t c = cluster;;) {
            // Each cluster once: one seen before is a loop; more than a
            // directory can hold is damage too.
            if (!in_volume(v, c) || seen.size() >= most || !seen.insert(c).second)
                return FAT_READ_FAULT;
            const uint64_t at = cluster_offset(v, c);
            if (const fat_status rs = read_or(v.src, at, bytes.data(), cb, FAT_SECTOR_NOT_FOUND);
                rs != FAT_OK)
                return rs;
            if (parse_entries(v, bytes.data(), cb, at, out)) return FAT_OK;
            uint32_t next;
            if (!fat_next(v, c, &next)) return FAT_READ_FAULT;
            if (next >= eoc) return FAT_OK;
            c = next;
        }
    } catch (const std::bad_alloc&) {
        return FAT_READ_FAULT;
    }
}

fat_status fat_find_dir(const fat_volume& v, const std::vector<std::string>& path,
                        uint32_t* cluster, fat_dir_cache* cache) {
    // Deeper than any DOS path can reach: a damaged tree, not a real one.
    if (path.size() > max_path_depth) return FAT_NOT_FOUND;
    uint32_t cur = 0;
    std::vector<uint32_t> seen{v.bits == 32 ? v.root_cluster : 0};
    std::vector<fat_dirent> entries;
    // Paths with "." or ".." are walked from the root, never cached.
    bool cacheable = cache != nullptr;
    for (const std::string& part : path)
        if (part == "." || part == "..") cacheable = false;
    // keys[i]: the first i parts upper-cased, joined by a zero byte, which
    // no name holds (a damaged name may hold a backslash).
    std::vector<std::string> keys;
    const std::string sep(1, '\0');
    size_t from = 0;
    if (cacheable) {
        keys.resize(path.size() + 1);
        for (size_t i = 0; i < path.size(); ++i)
            keys[i + 1] = (i ? keys[i] + sep : std::string()) + upper_name(path[i]);
        for (size_t i = path.size(); i > 0; --i) {
            auto hit = cache->trails.find(keys[i]);
            if (hit == cache->trails.end()) continue;
            seen = hit->second;
            const uint32_t last = seen.back();
            cur = (v.bits == 32 && last == v.root_cluster) ? 0 : last;
            from = i;
            break;
        }
    }
    for (size_t k = from; k < path.size(); ++k) {
        const std::string& part = path[k];
        fat_status st = fat_read_dir(v, cur, entries);
        if (st != FAT_OK) return st;
        if (cacheable) {
            // Every subdirectory read here is found without this read next time.
            if (cache->trails.size() + entries.size() > dir_cache_limit) cache->trails.clear();
            for (const fat_dirent& d : entries) {
                if (!(d.attr & 0x10) || (d.attr & 0x08) || d.raw[0] == '.') continue;
                uint32_t next = d.cluster;
                if (v.bits == 32 && next == 0) next = v.root_cluster;
                if (std::find(seen.begin(), seen.end(), next) != seen.end()) continue;
                char name[13];
                from_fcb(d.raw, name);
                std::vector<uint32_t> trail = seen;
                trail.push_back(next);
                cache->trails.emplace((k ? keys[k] + sep : std::string()) + upper_name(name),
                                      std::move(trail));
            }
        }
        bool found = false;
        for (const fat_dirent& d : entries) {
            if (!(d.attr & 0x10) || (d.attr & 0x08)) continue;
            char name[13];
            from_fcb(d.raw, name);
            if (!same_dos_name(name, part.c_str())) continue;
            uint32_t next = d.cluster;
            if (v.bits == 32 && next == 0) next = v.root_cluster;
            if (part != "." && part != "..") {
                // A directory on its own path: the tree is damaged.
                for (uint32_t s : seen)
                    if (s == next) return FAT_READ_FAULT;
            }
            seen.push_back(next);
            cur = (v.bits == 32 && next == v.root_cluster) ? 0 : next;
            found = true;
            break;
        }
        if (!found) return FAT_NOT_FOUND;
    }
    *cluster = cur;
    return FAT_OK;
}

bool fat_dir_loops(const fat_volume& v, uint32_t cluster, const std::vector<fat_dirent>& entries) {
    const uint32_t root = v.bits == 32 ? v.root_cluster : 0;
    const uint32_t self = cluster == 0 ? root : cluster;
    uint32_t parent = self;
    for (const fat_dirent& d : entries)
        if ((d.attr & 0x10) && std::memcmp(d.raw, "..         ", 11) == 0)
            parent = d.cluster == 0 ? root : d.cluster;
    for (const fat_dirent& d : entries) {
        if (!(d.attr & 0x10) || (d.attr & 0x08)) continue;
        if (std::memcmp(d.raw, ".          ", 11) == 0 || std::memcmp(d.raw, "..         ", 11) == 0)
            continue;
        const uint32_t to = d.cluster == 0 ? root : d.cluster;
        if (to == self || to == parent || to == root) return true;
    }
    return false;
}

namespace {

/// Where the data of an image file lies, asked of the file system: a
/// source in memory, a device or a file system that does not tell has no
/// holes.
struct image_holes {
    int fd = -1;
    uint64_t file_size = 0;
    uint64_t data_at = 0; ///< the first data at or after `asked` (the file's size: none)
    uint64_t asked = 0;
    bool known = false;

    explicit image_holes(const fat_source& s) {
        struct stat st;
        if (s.mem || s.fd < 0 || fstat(s.fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
        fd = s.fd;
        file_size = static_cast<uint64_t>(st.st_size);
    }
    /// True when the bytes from `from` to `to` are inside the file and hold
    /// no data.
    bool all_hole(uint64_t from, uint64_t to) {
        if (fd < 0 || to > file_size || from >= to) return false;
        if (!known || from < asked || data_at < from) {
            const off_t d = lseek(fd, static_cast<off_t>(from), SEEK_DATA);
            if (d < 0 && errno != ENXIO) {
                fd = -1; // no answer: every piece is read
                return false;
            }
            asked = from;
            data_at = d < 0 ? file_size : static_cast<uint64_t>(d);
            known = true;
        }
        return data_at >= to;
    }
};

} // namespace

uint32_t fat_free_clusters(const fat_volume& v) {
    uint32_t n = 0;
    uint32_t e;
    if (v.bits != 32) {
        for (uint32_t c = 2; c < v.clusters + 2; ++c)
            if (fat_next(v, c, &e) && e == 0) ++n;
        return n;
    }
    // FAT32 may have 268 million entries: counted a piece at a time. A
    // piece in a hole of a sparse image file reads as zeros, all free, and
    // is counted without being read.
    const uint64_t end = (uint64_t{v.clusters} + 2) * 4;
    image_holes holes(v.src);
    for (uint64_t off = 8; off < end;) {
        const uint64_t piece_end =
            std::min<uint64_t>(end, (off / fat_piece_bytes + 1) * fat_piece_bytes);
        if (!v.fat_pieces.count(static_cast<uint32_t>(off / fat_piece_bytes)) &&
            holes.all_hole(v.fat_offset + off, v.fat_offset + piece_end)) {
            n += static_cast<uint32_t>((piece_end - off + 3) / 4);
            off = piece_end;
            continue;
        }
        const uint8_t* p = fat_bytes_at(v, off);
        if (p)
            for (uint64_t i = 0; i < piece_end - off; i += 4)
                if ((get32(p + i) & 0x0FFFFFFF) == 0) ++n;
        off = piece_end;
    }
    return n;
}

fat_status fat_read_file(const fat_volume& v, const std::vector<uint32_t>& chain, uint64_t offset,
                         void* buf, size_t n) {
    const uint32_t cb = v.cluster_bytes();
    uint8_t* p = static_cast<uint8_t*>(buf);
    while (n > 0) {
        const uint64_t index = offset / cb;
        if (index >= chain.size()) return FAT_READ_FAULT;
        const uint32_t within = static_cast<uint32_t>(offset % cb);
        const size_t take = std::min<size_t>(n, cb - within);
        if (const fat_status rs = read_or(v.src, cluster_offset(v, chain[index]) + within, p,
                                          take, FAT_SECTOR_NOT_FOUND);
            rs != FAT_OK)
            return rs;
        p += take;
        offset += take;
        n -= take;
    }
    return FAT_OK;
}

fat_status fat_label(const fat_volume& v, char out[12]) {
    std::vector<fat_dirent> entries;
    fat_status st = fat_read_dir(v, 0, entries);
    if (st != FAT_OK) return st;
    for (const fat_dirent& d : entries) {
        if ((d.attr & 0x08) && !(d.attr & 0x10)) {
            std::memcpy(out, d.raw, 11);
            out[11] = 0;
            return FAT_OK;
        }
    }
    return FAT_NOT_FOUND;
}

fat_status fat_write_label(const fat_volume& v, int fd, const char name[11], uint16_t date,
                           uint16_t time) {
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> chain;
    uint64_t start = 0;
    fat_status st = dir_bytes(v, 0, bytes, &start, &chain);
    if (st != FAT_OK) return st;
    const size_t count = bytes.size() / dirent_size;
    size_t slot = count;
    size_t free_slot = count;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = bytes.data() + i * dirent_size;
        if (e[0] == 0x00) {
            if (free_slot == count) free_slot = i;
            break;
        }
        if (e[0] == 0xE5) {
            if (free_slot == count) free_slot = i;
            continue;
        }
        const uint8_t a = e[de_attr];
        if ((a & 0x3F) == attr_long_name) continue;
        if ((a & 0x08) && !(a & 0x10)) {
            slot = i;
            break;
        }
    }
    uint8_t entry[dirent_size];
    uint64_t where = 0;
    if (slot < count) {
        std::memcpy(entry, bytes.data() + slot * dirent_size, dirent_size);
        where = entry_offset(v, start, chain, slot);
    } else {
        std::memset(entry, 0, sizeof entry);
        entry[de_attr] = 0x08;
        if (free_slot < count) {
            where = entry_offset(v, start, chain, free_slot);
        } else {
            // A full FAT12/16 root cannot grow; a FAT32 root gets one more cluster.
            if (v.bits != 32 || chain.empty()) return FAT_DIR_FULL;
            fat_status grown = extend_root(v, fd, chain.back(), &where);
            if (grown != FAT_OK) return grown;
        }
    }
    std::memcpy(entry, name, 11);
    if (static_cast<uint8_t>(entry[0]) == 0xE5) entry[0] = 0x05;
    put16(entry + de_time, time);
    put16(entry + de_date, date);
    if (!write_at(fd, where, entry, dirent_size)) return FAT_WRITE_FAULT;

    // The boot sector keeps a copy of the label behind an extended signature.
    const size_t sig = v.bits == 32 ? bs32_signature : bs16_signature;
    const size_t lab = v.bits == 32 ? bs32_label : bs16_label;
    uint8_t bs[512];
    if (!read_at(v.src, v.base, bs, sizeof bs)) return FAT_READ_FAULT;
    if (bs[sig] == 0x29) {
        std::memcpy(bs + lab, name, 11);
        if (!write_at(fd, v.base + lab, bs + lab, 11)) return FAT_WRITE_FAULT;
        if (v.backup_boot) {
            const uint64_t bk = v.base + static_cast<uint64_t>(v.backup_boot) * v.bytes_per_sector;
            uint8_t bk_sig = 0;
            if (read_at(v.src, bk + sig, &bk_sig, 1) && bk_sig == 0x29 &&
                !write_at(fd, bk + lab, name, 11))
                return FAT_WRITE_FAULT;
        }
    }
    if (fsync(fd) != 0 && errno != EINVAL) return FAT_WRITE_FAULT;
    return FAT_OK;
}
