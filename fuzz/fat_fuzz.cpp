// The FAT reader on arbitrary bytes: mount, walk every directory to a
// bounded depth, read each file and the label. Must never crash or hang.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/fat_image.h"

static void walk(const fat_volume& v, uint32_t cluster, int depth, int* budget) {
    std::vector<fat_dirent> entries;
    if (--*budget < 0 || fat_read_dir(v, cluster, entries) != FAT_OK) return;
    fat_dir_loops(v, cluster, entries);
    for (const fat_dirent& d : entries) {
        if (d.raw[0] == '.') continue;
        if (d.attr & 0x10) {
            if (depth < 8) walk(v, d.cluster, depth + 1, budget);
            continue;
        }
        std::vector<uint32_t> chain;
        const uint32_t cb = v.cluster_bytes();
        const uint32_t need = static_cast<uint32_t>((uint64_t{d.size} + cb - 1) / cb);
        if (need == 0 || fat_chain(v, d.cluster, need, chain) != FAT_OK) continue;
        uint8_t buf[64];
        const uint64_t last = d.size > sizeof buf ? d.size - sizeof buf : 0;
        fat_read_file(v, chain, 0, buf, std::min<size_t>(sizeof buf, d.size));
        fat_read_file(v, chain, last, buf, std::min<size_t>(sizeof buf, d.size));
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fat_source src;
    src.mem = data;
    src.size = size;
    fat_volume v;
    if (fat_mount(src, v) != FAT_OK) return 0;
    char label[12];
    fat_label(v, label);
    fat_free_clusters(v);
    int budget = 256;
    walk(v, 0, 0, &budget);
    uint32_t cl;
    fat_find_dir(v, {"A", "B", ".."}, &cl);
    return 0;
}
