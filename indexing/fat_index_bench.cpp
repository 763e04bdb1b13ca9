// Indexing FAT images of three sizes (about 330, 3,300 and 33,000 records:
// 10, 100 and 1,000 directories of 30 files, in groups of 50 directories)
// should cost the same per record: a directory search must not grow with
// the size of the tree. `per_record` is the time per record made.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "catalog/catalog.h"
#include "config/settings.h"
#include "console/test_console.h"
#include "indexing/dirscan.h"
#include "indexing/drive_access.h"
#include "platform/disks.h"

namespace {

/// The scratch folder, removed when the benchmark program ends.
struct scratch {
    std::string path;
    scratch() {
        char tmpl[] = "/tmp/kvfatbenchXXXXXX";
        path = mkdtemp(tmpl) ? tmpl : "/tmp/kvfatbench";
    }
    ~scratch() { std::system(("rm -rf '" + path + "'").c_str()); }
};

const std::string& root() {
    static scratch s;
    return s.path;
}

/// A FAT32 image holding `dirs` directories of 30 files.
std::string tree_image(int dirs) {
    const std::string top = root() + "/t" + std::to_string(dirs);
    const std::string img = top + ".img";
    if (access(img.c_str(), F_OK) == 0) return img;
    // Every directory holds a file, so no "No files found" line scrolls.
    auto touch = [](const std::string& path) {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) close(fd);
    };
    mkdir(top.c_str(), 0755);
    touch(top + "/index.txt");
    for (int d = 0; d < dirs; ++d) {
        const std::string group = top + "/group" + std::to_string(d / 50);
        if (mkdir(group.c_str(), 0755) == 0) touch(group + "/index.txt");
        const std::string dir = group + "/dir" + std::to_string(d);
        mkdir(dir.c_str(), 0755);
        for (int f = 0; f < 30; ++f)
            touch(dir + "/file" + std::to_string(f) + ".txt");
    }
    const std::string cmd = "mkfs.fat -F 32 -n BENCH -C '" + img +
                            "' 262144 >/dev/null && MTOOLS_SKIP_CHECK=1 mcopy -s -i '" + img +
                            "' '" + top + "'/* :: >/dev/null";
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not make %s\n", img.c_str());
    return img;
}

void BM_FatIndexBySize(benchmark::State& state) {
    const std::string img = tree_image(static_cast<int>(state.range(0)));
    test_console_start(4, 25, 80);
    settings.make_id_entries = 1;
    drive_map_load(("A=" + img).c_str());
    unsigned records = 0;
    for (auto _ : state) {
        state.PauseTiming();
        catalog_reset();
        settings.max_files = 32000;
        settings.max_subdirs = 16000;
        settings.max_disks = 10;
        set_limits(5);
        index_abort = false;
        crit_error = 0;
        cur_dir = 0;
        dos_disk_reset();
        state.ResumeTiming();
        crit_on();
        kvdifl("A:\\", 0, 0);
        crit_off();
        records = cat.nf;
    }
    state.counters["records"] = records;
    state.counters["per_record"] = benchmark::Counter(
        records, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_FatIndexBySize)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
