#pragma once
// Test helpers: the floppy fixtures of testdata/floppy, made once per test
// program by their script (mkfs.fat, mcopy, the ImageDisk converter, zip,
// 7z, gzip), and mdir's listing of a FAT image in the line form the tests
// compare with.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "drives/disks.h"
#include "testing/test_shell.h"

/// The folder holding the fixtures; empty (with the reason in `why`) when
/// a tool is missing.
inline const std::string& floppy_fixtures(std::string* why = nullptr) {
    static scratch_dir dir;
    static std::string made, failure;
    static bool tried = false;
    if (!tried) {
        tried = true;
        for (const char* tool : {"python3", "mkfs.fat", "mcopy", "mshowfat", "mdir", "zip", "gzip"})
            if (shell(std::string("command -v ") + tool).empty()) failure += std::string(" ") + tool;
        if (failure.empty()) {
            int rc = 0;
            const std::string out =
                shell("bash '" KV_SOURCE_DIR "/testdata/floppy/make_floppy_fixtures.sh' '" +
                          dir.path + "'",
                      &rc);
            if (rc == 0)
                made = dir.path;
            else
                failure = " the fixture script failed: " + out;
        } else {
            failure = " missing tools:" + failure;
        }
    }
    if (why) *why = failure;
    return made;
}

#define NEED_FLOPPY_FIXTURES(dir)                                                                 \
    std::string fixtures_why_;                                                                     \
    const std::string& dir = floppy_fixtures(&fixtures_why_);                                      \
    if (dir.empty()) GTEST_SKIP() << "SKIPPED: floppy fixtures not made:" << fixtures_why_

inline std::string floppy_upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

/// One line per entry: "DIR|NAME|SIZE|YYYY-MM-DD|H:MM".
inline std::string floppy_entry_line(const std::string& dir, const dos_entry& e) {
    char line[128];
    std::snprintf(line, sizeof line, "%s|%s|%s|%04d-%02d-%02d|%d:%02d", dir.c_str(), e.name,
                  (e.attr & FA_DIREC) ? "<DIR>" : std::to_string(e.size).c_str(),
                  1980 + (e.date >> 9), (e.date >> 5) & 15, e.date & 31, e.time >> 11,
                  (e.time >> 5) & 63);
    return line;
}

/// Every entry of drive A:, depth first (bounded).
inline void floppy_walk(const std::string& dos_dir, const std::string& shown,
                        std::vector<std::string>& out, int depth = 0) {
    if (depth > 8) return;
    std::vector<dos_entry> list;
    dos_find((dos_dir + "*.*").c_str(), FA_HIDDEN | FA_SYSTEM | FA_DIREC, list);
    for (const dos_entry& e : list)
        out.push_back(floppy_entry_line(shown, e));
    for (const dos_entry& e : list)
        if ((e.attr & FA_DIREC) && e.name[0] != '.')
            floppy_walk(dos_dir + e.name + "\\",
                        shown == "/" ? "/" + std::string(e.name) : shown + "/" + e.name, out,
                        depth + 1);
}

/// A file or folder line of `mdir -/ -a`: name and extension without their
/// padding, the size column ("<DIR>" for a folder), the date as shown and
/// the time.
struct mdir_line {
    std::string name, ext, size, date;
    int hour = 0, minute = 0;
};

/// A folder of that listing, named as mdir names it ("/", "/DOCS"), with
/// its lines.
struct mdir_dir {
    std::string path;
    std::vector<mdir_line> lines;
};

/// `mdir -/ -a` of a FAT image ("image@@offset" for a partition), folder by
/// folder in its order; `free`, when given, gets its "bytes free".
inline std::vector<mdir_dir> floppy_mdir_listing(const std::string& image,
                                                 uint64_t* free = nullptr) {
    std::istringstream in(shell("mdir -i '" + image + "' -/ -a ::"));
    std::vector<mdir_dir> out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("Directory for ::", 0) == 0) {
            std::string dir = line.substr(16);
            if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
            out.push_back({dir, {}});
            continue;
        }
        if (free && line.find("bytes free") != std::string::npos) {
            std::string digits;
            for (char c : line)
                if (std::isdigit(static_cast<unsigned char>(c))) digits += c;
            *free = std::stoull(digits);
            continue;
        }
        if (out.empty() || line.size() < 13 || line[0] == ' ' || line.rfind("Total", 0) == 0)
            continue;
        mdir_line l;
        l.name = line.substr(0, 8);
        l.ext = line.substr(9, 3);
        while (!l.name.empty() && l.name.back() == ' ')
            l.name.pop_back();
        while (!l.ext.empty() && l.ext.back() == ' ')
            l.ext.pop_back();
        std::istringstream rest(line.substr(12));
        std::string time;
        rest >> l.size >> l.date >> time;
        std::sscanf(time.c_str(), "%d:%d", &l.hour, &l.minute);
        out.back().lines.push_back(l);
    }
    return out;
}

/// mdir -/ -a of a FAT image in the same line form as floppy_entry_line;
/// `free`, when given, gets its bytes free.
inline std::vector<std::string> floppy_mdir(const std::string& image, uint64_t* free = nullptr) {
    std::vector<std::string> out;
    for (const mdir_dir& d : floppy_mdir_listing(image, free))
        for (const mdir_line& l : d.lines) {
            char buf[160];
            std::snprintf(
                buf, sizeof buf, "%s|%s|%s|%s|%d:%02d", floppy_upper(d.path).c_str(),
                (floppy_upper(l.name) + (l.ext.empty() ? "" : "." + floppy_upper(l.ext))).c_str(),
                l.size.c_str(), l.date.c_str(), l.hour, l.minute);
            out.push_back(buf);
        }
    return out;
}

/// The label mdir shows for a FAT image ("" when it has none).
inline std::string floppy_mdir_label(const std::string& image) {
    const std::string out = shell("mdir -i '" + image + "' ::");
    const size_t at = out.find("Volume in drive : is ");
    if (at == std::string::npos) return "";
    std::string label = out.substr(at + 21, out.find('\n', at) - at - 21);
    while (!label.empty() && label.back() == ' ')
        label.pop_back();
    return label;
}

/// Drive A:'s label, trailing blanks cut ("" when none).
inline std::string floppy_label() {
    char label[12];
    bool found = false;
    if (dos_label_find(1, label, &found) != DISK_OK || !found) return "";
    std::string s(label);
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}
