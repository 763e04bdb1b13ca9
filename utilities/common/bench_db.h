#pragma once
// Benchmark helpers of the utilities: an extended database of 2,000,000 file
// records written straight to a file (20,000 disks, 40,000 subdirectories,
// every fourth file with a comment, every tenth a member of an archive),
// the same copy done by cp, and the peak resident size of the process.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "catalog/dbfile.h"

extern char** environ;

namespace bench_db {

constexpr uint32_t disks = 20000, subdirs = 40000, files = 2000000;

inline std::string& folder_name() {
    static std::string dir;
    return dir;
}
/// A scratch folder for the files, removed with its files at exit.
inline std::string folder() {
    std::string& dir = folder_name();
    if (dir.empty()) {
        char tmpl[] = "/tmp/kvutilbenchXXXXXX";
        if (!mkdtemp(tmpl)) return "/tmp";
        dir = tmpl;
        std::atexit([] {
            for (const char* f : {"BIG.DIR", "SMALL.DIR", "CP.DIR", "OUT.DIR", "ONE.DIR", "TWO.DIR", "MERGED.DIR"})
                unlink((folder_name() + "/" + f).c_str());
            rmdir(folder_name().c_str());
        });
    }
    return dir;
}

/// The path of the big database, made on first use.
inline const std::string& big() {
    static std::string path;
    if (!path.empty()) return path;
    path = folder() + "/BIG.DIR";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    const uint32_t counts[3] = {disks, subdirs + 1, files};
    db_write_header(f, DB_EXTENDED, db_version, counts);
    for (uint32_t v = 0; v < disks; ++v) {
        db_volume vol{};
        std::snprintf(vol.name, sizeof vol.name, "DISK%07u", v);
        vol.total = 1457664;
        vol.free = v;
        vol.files = files / disks;
        vol.subdirs = 2;
        vol.boot = 'N';
        db_write_volume(f, DB_EXTENDED, vol);
    }
    db_write_subdir(f, DB_EXTENDED, 0, "Root");
    for (uint32_t s = 0; s < subdirs; ++s) {
        char path_text[40];
        std::snprintf(path_text, sizeof path_text, "\\DIR%u\\SUB", s);
        db_write_subdir(f, DB_EXTENDED, s / 2, path_text);
    }
    const std::string comment(30, 'c');
    uint32_t last_archive = 0;
    for (uint32_t i = 0; i < files; ++i) {
        db_file r{};
        std::snprintf(r.name, sizeof r.name, "F%07u", i % 10000000);
        std::strcpy(r.ext, "EXT");
        r.size = i;
        r.vol = i / (files / disks);
        const uint32_t in_disk = i % (files / disks);
        if (in_disk % 10 == 5) {
            r.member = true;
            r.dir = last_archive;
        } else {
            r.dir = in_disk % 3 == 0 ? 0 : 1 + r.vol * 2 + in_disk % 2;
            last_archive = i;
        }
        db_write_file(f, DB_EXTENDED, r);
        db_write_text(f, i % 4 == 0 ? comment.c_str() : nullptr);
        db_write_text(f, i % 8 == 0 ? "CATEGORY" : nullptr);
    }
    std::fclose(f);
    return path;
}

inline int64_t size_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    return static_cast<int64_t>(in.tellg());
}

/// cp of `from` to `to`, as a whole process.
inline bool cp(const std::string& from, const std::string& to) {
    const char* argv[] = {"cp", from.c_str(), to.c_str(), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, "cp", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return false;
    int st = 0;
    waitpid(pid, &st, 0);
    return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

inline void BM_cp(benchmark::State& state) {
    const std::string& in = big();
    for (auto _ : state)
        if (!cp(in, folder() + "/CP.DIR")) state.SkipWithError("cp failed");
    state.SetBytesProcessed(state.iterations() * size_of(in));
}

/// User and system seconds of this process so far.
inline std::pair<double, double> cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return {u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6, u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6};
}

/// Peak resident size of this process in megabytes (VmHWM).
inline double peak_mb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return -1;
}

} // namespace bench_db
