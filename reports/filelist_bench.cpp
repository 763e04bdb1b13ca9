// "Select/sort/Print" of a full catalogue (32,767 files) to a disk file and
// to an export file, with the operator's answers scripted: all files, sorted
// by disk name and file name, the default blank lines.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "catalog/catalog.h"
#include "config/settings.h"
#include "console/test_console.h"
#include "reports/filelist.h"
#include "reports/output.h"

namespace {

constexpr unsigned full_files = 32767;
constexpr unsigned disks = 300;

void build_full_catalogue() {
    std::memset(&cat, 0, sizeof cat);
    cat.files = static_cast<file_rec*>(std::calloc(full_files, sizeof(file_rec)));
    cat.sel_list = static_cast<uint32_t*>(std::calloc(full_files, sizeof(uint32_t)));
    cat.subdirs = static_cast<subdir_rec*>(std::calloc(disks * 2 + 1, sizeof(subdir_rec)));
    cat.vols = static_cast<volume_rec*>(std::calloc(disks, sizeof(volume_rec)));
    cat.cap_files = full_files;
    cat.cap_subdirs = disks * 2 + 1;
    cat.cap_disks = disks;
    cat.subdirs[0] = {strdup("\\"), 0};
    cat.ns = 1;
    for (unsigned v = 0; v < disks; ++v) {
        volume_rec& vol = cat.vols[v];
        std::snprintf(vol.name, sizeof vol.name, "DISK%-7u", (v * 7919u) % 1000u);
        vol.total = 1457664;
        vol.free = 1000u * v;
        vol.date = static_cast<uint16_t>(((1991 - 1980) << 9) | (3 << 5) | 5);
        vol.boot = 'N';
        cat.subdirs[cat.ns++] = {strdup("\\UTIL"), static_cast<uint16_t>(v)};
        cat.subdirs[cat.ns++] = {strdup("\\GAMES\\ARCADE\\OLD"), static_cast<uint16_t>(v)};
    }
    cat.nv = disks;
    char text[64];
    for (unsigned i = 0; i < full_files; ++i) {
        file_rec& f = cat.files[i];
        const unsigned v = i % disks;
        std::snprintf(f.name, sizeof f.name, "F%05u", (i * 40503u) % 100000u);
        std::snprintf(f.ext, sizeof f.ext, "%s", i % 3 == 0 ? "TXT" : i % 3 == 1 ? "EXE" : "ZIP");
        f.size = i * 37u;
        f.date = static_cast<uint16_t>(((1985 + i % 20 - 1980) << 9) | ((1 + i % 12) << 5) | (1 + i % 28));
        f.time = static_cast<uint16_t>(((i % 24) << 11) | ((i % 60) << 5) | (i % 30));
        f.vol = static_cast<uint16_t>(v);
        f.dir = static_cast<uint16_t>(i % 4 == 0 ? 0 : 1 + 2 * v + (i % 2));
        if (i % 2 == 0) {
            std::snprintf(text, sizeof text, "comment %u, with a comma", i);
            f.comment = strdup(text);
        }
        if (i % 5 == 0) f.category = strdup("category");
    }
    cat.nf = full_files;
}

void run_listing(benchmark::State& state, const char* destination_keys, bool headers) {
    test_console_start();
    output_reset();
    build_full_catalogue();
    char path[] = "/tmp/kvbench-XXXXXX";
    int fd = mkstemp(path);
    if (fd >= 0) close(fd);
    for (auto _ : state) {
        test_keys("\r");      // selection options: all files
        test_keys("3,1\r");   // sort by disk name, then file name
        test_keys(destination_keys);
        test_keys(path);
        test_keys("\rY");     // overwrite the file of the last round
        if (headers) test_keys("\r\r");  // headers Yes, one blank line per disk
        list_files(LIST_PRINT);
        if (test_keys_left() != 0) state.SkipWithError("the key script was not used up");
    }
    std::remove(path);
}

void BM_SelectSortPrintToDiskFile(benchmark::State& state) { run_listing(state, "D", true); }
void BM_SelectSortPrintToExport(benchmark::State& state) { run_listing(state, "E,N", false); }

}  // namespace

BENCHMARK(BM_SelectSortPrintToDiskFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectSortPrintToExport)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
