// Disks of other kinds, side by side with the standard tools in the same
// run: an unattended changer run (KVDAUTO=Y, one call of the indexing
// driver) over 1,000 unlabelled floppy images against `mdir -/ -a` over
// the same images, and an ISO 9660 image of 30,000 files in 1,500
// directories indexed against `bsdtar -tvf` listing it.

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
#include "indexing/diskadd.h"
#include "indexing/drive_access.h"
#include "platform/disks.h"

namespace {

/// The scratch folder, removed when the benchmark program ends.
struct scratch {
    std::string path;
    scratch() {
        char tmpl[] = "/tmp/kvisobenchXXXXXX";
        path = mkdtemp(tmpl) ? tmpl : "/tmp/kvisobench";
    }
    ~scratch() { std::system(("rm -rf '" + path + "'").c_str()); }
};
scratch& root() {
    static scratch s;
    return s;
}

bool sh(const std::string& cmd) {
    return std::system(cmd.c_str()) == 0;
}

/// 1,000 copies of one unlabelled 1.44 MB floppy of 20 files in two
/// directories, kept sparse.
const std::string& floppies() {
    static std::string dir = [] {
        const std::string d = root().path + "/floppies";
        const std::string src = root().path + "/fsrc";
        std::string cmd = "mkdir -p '" + d + "' '" + src + "' && cd '" + src + "'";
        for (int i = 0; i < 20; ++i)
            cmd += " && echo file" + std::to_string(i) + " > f" + std::to_string(i) + ".txt";
        cmd +=
            " && mkfs.fat -C '" + d + "/proto' 1440 >/dev/null && MTOOLS_SKIP_CHECK=1 mmd -i '" +
            d + "/proto' ::/SUB && MTOOLS_SKIP_CHECK=1 mcopy -i '" + d +
            "/proto' f1*.txt ::/SUB && MTOOLS_SKIP_CHECK=1 mcopy -i '" + d +
            "/proto' f[02-9].txt :: && cd '" + d +
            "' && for i in $(seq -w 1 1000); do cp --sparse=always proto d$i.img; done && rm proto";
        if (!sh(cmd)) std::fprintf(stderr, "could not make the floppy images\n");
        return d;
    }();
    return dir;
}

/// 30,000 files in 1,500 directories (30 groups of 50; the top and each
/// group hold one file more, so no directory is empty), one ISO image.
const std::string& big_iso() {
    static std::string img = [] {
        const std::string src = root().path + "/isosrc";
        const std::string i = root().path + "/big.iso";
        const std::string cmd =
            "mkdir -p '" + src + "' && cd '" + src +
            "' && touch index.txt && for g in $(seq 0 29); do mkdir -p g$g && touch g$g/index.txt"
            " && for d in $(seq 0 49); do mkdir -p g$g/d$d; "
            "(cd g$g/d$d && touch $(seq -f 'file%g.txt' 0 19)); done; done"
            " && genisoimage -quiet -V BIGCD -o '" +
            i + "' '" + src + "'";
        if (!sh(cmd)) std::fprintf(stderr, "could not make the ISO image\n");
        return i;
    }();
    return img;
}

void fresh_catalogue() {
    catalog_reset();
    settings.max_files = 32000;
    settings.max_subdirs = 16000;
    settings.max_disks = 1100;
    set_limits(5);
    index_abort = false;
    crit_error = 0;
    cur_dir = 0;
}

void BM_UnattendedChangerRun(benchmark::State& state) {
    const std::string pattern = "A=" + floppies() + "/*.img";
    test_console_start(4, 25, 80);
    settings.make_id_entries = 0;
    settings.ask_before_replacing = 0;
    settings.index_drive1 = settings.index_drive2 = 'A';
    setenv("KVDAUTO", "Y", 1);
    for (auto _ : state) {
        state.PauseTiming();
        fresh_catalogue();
        drive_map_load(pattern.c_str());
        state.ResumeTiming();
        diskadd(DISKADD_INDEX);
    }
    unsetenv("KVDAUTO");
    state.counters["disks"] = cat.nv;
    state.counters["records"] = cat.nf;
    if (cat.nv != 1000) state.SkipWithError("not every disk was indexed");
}

void BM_MdirOverTheFloppies(benchmark::State& state) {
    const std::string cmd = "cd '" + floppies() +
                            "' && for f in *.img; do MTOOLS_SKIP_CHECK=1 mdir -/ -a -i $f ::; "
                            "done >/dev/null";
    for (auto _ : state)
        if (!sh(cmd)) state.SkipWithError("mdir failed");
}

void BM_IsoIndex(benchmark::State& state) {
    test_console_start(4, 25, 80);
    settings.make_id_entries = 1;
    drive_map_load(("A=" + big_iso()).c_str());
    for (auto _ : state) {
        state.PauseTiming();
        fresh_catalogue();
        dos_disk_reset();
        state.ResumeTiming();
        crit_on();
        kvdifl("A:\\", 0, 0);
        crit_off();
    }
    state.counters["records"] = cat.nf;
    state.counters["subdirs"] = cat.ns;
    if (cat.nf < 30000) state.SkipWithError("not every file was indexed");
}

void BM_IsoBsdtarList(benchmark::State& state) {
    const std::string cmd = "bsdtar -tvf '" + big_iso() + "' >/dev/null";
    for (auto _ : state)
        if (!sh(cmd)) state.SkipWithError("bsdtar failed");
}

BENCHMARK(BM_UnattendedChangerRun)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MdirOverTheFloppies)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IsoIndex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IsoBsdtarList)->Unit(benchmark::kMillisecond);

} // namespace
