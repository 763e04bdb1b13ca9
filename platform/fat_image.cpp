#include "platform/fat_image.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/dos_names.h"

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

bool read_at(const fat_source& s, uint64_t off, void* buf, size_t n) {
    if (off > s.size || n > s.size - off) return false;
    if (s.mem) {
        std::memcpy(buf, s.mem + off, n);
        return true;
    }
    uint8_t* p = static_cast<uint8_t*>(buf);
    while (n > 0) {
        ssize_t got = pread(s.fd, p, n, static_cast<off_t>(off));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        p += got;
        off += static_cast<uint64_t>(got);
        n -= static_cast<size_t>(got);
    }
    return true;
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
    // The FAT must have an entry for every cluster; a short FAT limits them.
    const uint64_t fat_bytes = static_cast<uint64_t>(v.fat_sectors) * bps;
    const uint64_t entries = v.bits == 12 ? fat_bytes * 2 / 3 : fat_bytes * 8 / v.bits;
    if (entries < 3) return false;
    if (v.clusters > entries - 2) v.clusters = static_cast<uint32_t>(entries - 2);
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

/// The raw FAT entry of a cluster.
uint32_t fat_entry(const fat_volume& v, uint32_t n) {
    const uint8_t* f = v.fat.data();
    switch (v.bits) {
    case 12: {
        uint32_t off = n + n / 2;
        uint32_t w = get16(f + off);
        return (n & 1) ? (w >> 4) : (w & 0xFFF);
    }
    case 16:
        return get16(f + 2 * n);
    default:
        return get32(f + 4 * n) & 0x0FFFFFFF;
    }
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
        if (!read_at(v.src, *start, out.data(), n)) return FAT_SECTOR_NOT_FOUND;
        return FAT_OK;
    }
    if (cluster == 0) cluster = v.root_cluster;
    std::vector<uint32_t> chain;
    fat_status st = fat_chain(v, cluster, 0, chain);
    if (st != FAT_OK) return st;
    const uint32_t cb = v.cluster_bytes();
    out.resize(static_cast<size_t>(chain.size()) * cb);
    for (size_t i = 0; i < chain.size(); ++i)
        if (!read_at(v.src, cluster_offset(v, chain[i]), out.data() + i * cb, cb))
            return FAT_SECTOR_NOT_FOUND;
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
    uint32_t fresh = 0;
    for (uint32_t c = 2; c < v.clusters + 2 && !fresh; ++c)
        if (fat_entry(v, c) == 0) fresh = c;
    if (!fresh) return FAT_DIR_FULL;
    std::vector<uint8_t> zeros(v.cluster_bytes(), 0);
    if (!write_at(fd, cluster_offset(v, fresh), zeros.data(), zeros.size())) return FAT_WRITE_FAULT;
    for (uint32_t k = 0; k < v.fat_count; ++k) {
        const uint64_t fat = v.base + (static_cast<uint64_t>(v.reserved_sectors) +
                                       static_cast<uint64_t>(k) * v.fat_sectors) *
                                          v.bytes_per_sector;
        uint8_t e[4];
        put32(e, (get32(v.fat.data() + 4 * fresh) & 0xF0000000) | 0x0FFFFFFF);
        if (!write_at(fd, fat + 4 * uint64_t{fresh}, e, 4)) return FAT_WRITE_FAULT;
        put32(e, (get32(v.fat.data() + 4 * last) & 0xF0000000) | fresh);
        if (!write_at(fd, fat + 4 * uint64_t{last}, e, 4)) return FAT_WRITE_FAULT;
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
    const uint64_t fat_bytes = static_cast<uint64_t>(v.fat_sectors) * v.bytes_per_sector;
    const uint64_t fat_off =
        v.base + static_cast<uint64_t>(v.reserved_sectors) * v.bytes_per_sector;
    if (fat_off > src.size || fat_bytes > src.size - fat_off) return FAT_SECTOR_NOT_FOUND;
    v.fat.resize(static_cast<size_t>(fat_bytes) + 4);
    if (!read_at(src, fat_off, v.fat.data(), static_cast<size_t>(fat_bytes))) return FAT_READ_FAULT;
    if (v.bits == 32 && !in_volume(v, v.root_cluster)) return FAT_BAD_MEDIA;
    return FAT_OK;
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
        const uint32_t next = fat_entry(v, c);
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

fat_status fat_read_dir(const fat_volume& v, uint32_t cluster, std::vector<fat_dirent>& out) {
    out.clear();
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> chain;
    uint64_t start = 0;
    fat_status st = dir_bytes(v, cluster, bytes, &start, &chain);
    if (st != FAT_OK) return st;
    const size_t count = bytes.size() / dirent_size;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = bytes.data() + i * dirent_size;
        if (e[0] == 0x00) break;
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
        d.offset = entry_offset(v, start, chain, i);
        out.push_back(d);
    }
    return FAT_OK;
}

fat_status fat_find_dir(const fat_volume& v, const std::vector<std::string>& path,
                        uint32_t* cluster) {
    // Deeper than any DOS path can reach: a damaged tree, not a real one.
    if (path.size() > max_path_depth) return FAT_NOT_FOUND;
    uint32_t cur = 0;
    std::vector<uint32_t> seen{v.bits == 32 ? v.root_cluster : 0};
    std::vector<fat_dirent> entries;
    for (const std::string& part : path) {
        fat_status st = fat_read_dir(v, cur, entries);
        if (st != FAT_OK) return st;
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

uint32_t fat_free_clusters(const fat_volume& v) {
    uint32_t n = 0;
    for (uint32_t c = 2; c < v.clusters + 2; ++c)
        if (fat_entry(v, c) == 0) ++n;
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
        if (!read_at(v.src, cluster_offset(v, chain[index]) + within, p, take))
            return FAT_SECTOR_NOT_FOUND;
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
