// The ISO 9660 reader against images made by genisoimage and xorriso: the
// names, sizes, hidden bits and dates that dos_find gives, the label, the
// space and the bytes dos_open reads must agree with `isoinfo -l`,
// `isoinfo -d` and what bsdtar lists and extracts, under two time zones.
// Then a table of crafted broken images, each cut at every sector.

#include "drives/iso_image.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>

#include "drives/disks.h"
#include "drives/dos_names.h"
#include "drives/dosfile.h"
#include "testing/test_shell.h"

namespace {

// The answer comes from the exit status of the shell's own `command -v`, so the tool itself is
// never started. The printed path is dropped.
bool have(const char* tool) {
    int rc = 0;
    shell(std::string("command -v ") + tool, &rc);
    return rc == 0;
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in. It has to
// be expanded in the test body itself to leave the test.
#define NEED_TOOLS()                                                                               \
    do {                                                                                           \
        for (const char* t : {"genisoimage", "xorriso", "isoinfo", "bsdtar"})                      \
            if (!have(t)) GTEST_SKIP() << "SKIPPED: " << t << " is not installed";                 \
    } while (0)

/// Sets the time zone of the process for one scope.
struct tz_scope {
    // The earlier value of TZ, meaningful only when `had` is true. An unset TZ and an empty one
    // mean different things to the C library, so an empty string could not stand for "was not
    // set".
    std::string old;
    bool had;
    explicit tz_scope(const char* tz) {
        const char* o = std::getenv("TZ");
        had = o != nullptr;
        // Copied before setenv runs, since the pointer from getenv may no longer be valid once the
        // variable is changed.
        if (had) old = o;
        setenv("TZ", tz, 1);
        // The C library must be told to read TZ again. localtime_r, which bsdtar_dates uses, is
        // not required to look at the variable by itself.
        tzset();
    }
    ~tz_scope() {
        if (had)
            setenv("TZ", old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
};

/// The source tree of every image: 8.3 names, long and many-dotted names,
/// lower case, a hidden file, eight levels of directories below the root,
/// and dates from 1975 (before the DOS epoch) to 2030 with odd seconds.
void make_tree(const std::string& src) {
    // Counting the root, D8 is the ninth directory level, one more than the eight ISO 9660 allows.
    // With -D genisoimage leaves such a tree in place; without it, deep directories are relocated.
    shell("mkdir -p '" + src + "/SUB/DEEP' '" + src + "/D1/D2/D3/D4/D5/D6/D7/D8'");
    struct file {
        const char* path;
        const char* text;
        const char* date;
    } files[] = {
        {"README.TXT", "read me\n", "2001-07-15 13:45:31 UTC"},
        {"SECRET.DAT", "hidden\n", "1999-12-31 23:59:59 UTC"},
        {"OLD.BAS", "10 PRINT\n", "1975-03-01 08:00:00 UTC"},
        {"FUTURE.DOC", "later\n", "2030-01-02 03:04:05 UTC"},
        {"SUB/a_long_file_name.text", "long\n", "1990-06-01 12:00:00 UTC"},
        {"SUB/many.dots.in.name", "dots\n", "1991-02-03 04:05:06 UTC"},
        {"SUB/DEEP/Z.C", "int z;\n", "1988-08-08 08:08:08 UTC"},
        {"SUB/NOEXT", "none\n", "1995-01-01 00:00:01 UTC"},
        {"D1/D2/D3/D4/D5/D6/D7/D8/BOTTOM.TXT", "bottom\n", "2010-10-10 10:10:10 UTC"},
    };
    for (const file& f : files) {
        const std::string p = src + "/" + f.path;
        // The temporary stream is closed at the end of this statement, before touch runs. A write
        // that reached the file later would replace the date just set.
        std::ofstream(p) << f.text;
        shell("touch -d '" + std::string(f.date) + "' '" + p + "'");
    }
    // A file of 5000 bytes that spans three blocks.
    std::string big(5000, 0);
    // 2048 is 89 * 23 + 1, so the letters shift by one from block to block: byte 0 is 'A', byte
    // 2048 is 'B', byte 4096 is 'C'. Blocks read in the wrong order or twice therefore change the
    // contents.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>('A' + i % 23);
    std::ofstream(src + "/BIG.DAT") << big;
    shell("touch -d '2005-05-05 05:05:05 UTC' '" + src + "/BIG.DAT'");
    // 4 * 512 = 2048 bytes, which is the load size of four sectors given in the el_torito recipe.
    shell("dd if=/dev/zero of='" + src + "/boot.img' bs=512 count=4 2>/dev/null");
}

/// One entry as the tools list it: short path, size or <DIR>, hidden bit.
struct want_rec {
    std::string path;
    std::string size;
    bool hidden;
    // Packed DOS date and time. They count only when `dated` is true, which the listing test sets
    // for paths bsdtar extracted as files; directories stay undated.
    uint16_t date = 0, time = 0;
    bool dated = false;
};

// Turns "NOEXT.;1" into "NOEXT". The version has to go first, because the dot of a name without
// extension is the last character only after that.
std::string shown_iso_name(std::string s) {
    const size_t semi = s.rfind(';');
    if (semi != std::string::npos) s.resize(semi);
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

/// `isoinfo -l` of the image (the primary tree), with the ISO names turned
/// into short names per directory; `iso_to_short` maps ISO paths ("SUB/X")
/// to short paths.
std::vector<want_rec> isoinfo_list(const std::string& image,
                                   std::map<std::string, std::string>& iso_to_short) {
    std::istringstream in(shell("isoinfo -l -i '" + image + "'"));
    std::string line, dir;
    // Entries are collected per directory before any short name is made, since make_short_names is
    // given all the names of one directory together.
    std::map<std::string, std::vector<std::pair<std::string, want_rec>>> by_dir;
    while (std::getline(in, line)) {
        if (line.rfind("Directory listing of /", 0) == 0) {
            // The prefix with its slash is 22 characters long, so "/SUB/DEEP/" is kept as
            // "SUB/DEEP" and the root as the empty string. Those are the keys iso_to_short uses.
            dir = line.substr(22);
            if (!dir.empty() && dir.back() == '/') dir.pop_back();
            continue;
        }
        // The bracket closes the extent and flags columns, and the name starts three characters
        // on. Headings and blank lines have no such bracket and are passed over.
        const size_t close = line.find("]  ");
        if (close == std::string::npos) continue;
        std::string name = line.substr(close + 3);
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        if (name == "." || name == "..") continue;
        char mode[16];
        unsigned a, b, c;
        unsigned long long size = 0;
        // Mode, three numbers that are not used, then the size. The width 15 leaves room in `mode`
        // for the terminating zero.
        EXPECT_EQ(std::sscanf(line.c_str(), "%15s %u %u %u %llu", mode, &a, &b, &c, &size), 5)
            << line;
        unsigned extent = 0, flags = 0;
        // The flags are printed in hexadecimal, and bit 0 is the hidden bit of the directory
        // record.
        EXPECT_EQ(std::sscanf(line.c_str() + line.find('['), "[ %u %x]", &extent, &flags), 2);
        want_rec w;
        // isoinfo prints a byte size for a directory too, but the DOS side is shown as <DIR>, so
        // the number is replaced to make both comparable.
        w.size = mode[0] == 'd' ? "<DIR>" : std::to_string(size);
        w.hidden = flags & 1;
        by_dir[dir].push_back({shown_iso_name(name), w});
    }
    // Directories in path order, so a parent's short path is known first.
    std::vector<want_rec> out;
    iso_to_short[""] = "";
    // The map sorts "SUB" before "SUB/DEEP", as a string sorts before any longer one that starts
    // with it. The lookup of the parent below throws if that order is ever lost.
    for (auto& [d, list] : by_dir) {
        std::vector<std::string> names;
        for (auto& e : list)
            names.push_back(e.first);
        const std::vector<std::string> shorts = make_short_names(names);
        const std::string parent = iso_to_short.at(d);
        for (size_t i = 0; i < list.size(); ++i) {
            const std::string iso = d.empty() ? list[i].first : d + "/" + list[i].first;
            // The path is built from the parent's short path, not its ISO path, so a renamed
            // directory carries its new name into all entries below it.
            const std::string sp = parent.empty() ? shorts[i] : parent + "/" + shorts[i];
            iso_to_short[iso] = sp;
            list[i].second.path = sp;
            out.push_back(list[i].second);
        }
    }
    return out;
}

/// Dates of the files as bsdtar extracts them (the primary tree), packed in
/// the current time zone, by ISO path.
std::map<std::string, std::pair<uint16_t, uint16_t>>
bsdtar_dates(const std::string& image, const std::string& dir,
             std::map<std::string, uint64_t>& sizes) {
    // The folder is emptied first so that files of the previous image cannot mix in. Rock Ridge
    // and Joliet are switched off to get the primary names and dates. The extracted files stay
    // there, and the listing test later compares the bytes from dos_open with them.
    shell("rm -rf '" + dir + "' && mkdir -p '" + dir + "' && bsdtar -xf '" + image +
          "' --options 'iso9660:!rockridge,!joliet' -C '" + dir + "'");
    std::istringstream in(shell("cd '" + dir + "' && find . -type f -printf '%P|%s|%T@\\n'"));
    std::map<std::string, std::pair<uint16_t, uint16_t>> out;
    std::string line;
    while (std::getline(in, line)) {
        // The first and the last bar enclose the size, with the path before them and the
        // modification time in seconds after them.
        const size_t a = line.find('|'), b = line.rfind('|');
        const std::string path = line.substr(0, a);
        sizes[path] = std::stoull(line.substr(a + 1, b - a - 1));
        // find prints the time with a fraction, hence the detour through a double; the cast drops
        // the fraction.
        const std::time_t t = static_cast<std::time_t>(std::stod(line.substr(b + 1)));
        std::tm tm{};
        localtime_r(&t, &tm);
        uint16_t date, time;
        // DOS dates begin in 1980. Anything earlier is expected as 1980-01-01 00:00:00, which
        // packs to 0x0021 and 0; OLD.BAS from 1975 takes this branch.
        if (tm.tm_year < 80) {
            date = (1 << 5) | 1;
            time = 0;
        } else {
            // Years since 1980 go in from bit 9, the month from bit 5, the day from bit 0. A local
            // time of 2001-07-15 13:45:31 gives 21, 7 and 15, or 0x2AEF, and the time word is
            // 0x6DAF with 31 seconds stored as 15.
            date = static_cast<uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) |
                                         tm.tm_mday);
            time = static_cast<uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
        }
        out[path] = {date, time};
    }
    return out;
}

/// What the drive shows: every entry, depth first, with dates.
void walk(const std::string& dos_dir, const std::string& shown, std::vector<want_rec>& out,
          int depth = 0) {
    // Stops the recursion if a directory leads back to itself. A failed ASSERT leaves just this
    // call, so the callers go on with their own lists.
    ASSERT_LT(depth, 20);
    std::vector<dos_entry> list;
    const find_status st =
        dos_find((dos_dir + "*.*").c_str(), FA_HIDDEN | FA_SYSTEM | FA_DIREC, list);
    // FIND_NONE is accepted as an empty directory; any other status but FIND_OK is a failure.
    ASSERT_TRUE(st == FIND_OK || st == FIND_NONE) << dos_dir;
    for (const dos_entry& e : list) {
        // Leaves out "." and "..", which would otherwise send the walk back into the same
        // directory or its parent.
        if (e.name[0] == '.') continue;
        want_rec w;
        w.path = shown.empty() ? e.name : shown + "/" + e.name;
        w.size = (e.attr & FA_DIREC) ? "<DIR>" : std::to_string(e.size);
        w.hidden = e.attr & FA_HIDDEN;
        w.date = e.date;
        w.time = e.time;
        out.push_back(w);
        // `dos_dir` has to end in a backslash, because the search pattern is appended to it
        // directly.
        if (e.attr & FA_DIREC) walk(dos_dir + e.name + "\\", w.path, out, depth + 1);
    }
}

std::string line_of(const want_rec& w, bool with_date) {
    char buf[64] = "";
    // Without a date the buffer stays empty, so such entries are compared by path, size and hidden
    // bit alone. Seconds come back doubled: the 15 stored for 31 is printed as 30, and both sides
    // lose the odd second alike.
    if (with_date)
        std::snprintf(buf, sizeof buf, " %04d-%02d-%02d %02d:%02d:%02d", 1980 + (w.date >> 9),
                      (w.date >> 5) & 15, w.date & 31, w.time >> 11, (w.time >> 5) & 63,
                      (w.time & 31) * 2);
    return w.path + " " + w.size + (w.hidden ? " H" : "") + buf;
}

/// The image recipes: each tool and option set that matters to the reader.
struct recipe {
    const char* name;
    // Used as a snprintf format by iso_fixture::make, so it must hold exactly two %s and no other
    // percent sign. The paths arrive already quoted.
    const char* command; ///< %s: output file, then the source folder
} const recipes[] = {
    {"level1", "genisoimage -quiet -D -hidden SECRET.DAT -V LEVEL_ONE -o %s %s"},
    {"level2", "genisoimage -quiet -D -iso-level 2 -hidden SECRET.DAT -V level_two -o %s %s"},
    {"level3_joliet_rr",
     "genisoimage -quiet -D -iso-level 3 -J -R -hidden SECRET.DAT -V LEVEL3JR -o %s %s"},
    {"level4_relaxed", "genisoimage -quiet -D -iso-level 4 -allow-lowercase -V RELAX -o %s %s"},
    {"rr_relocated", "genisoimage -quiet -R -V RELOCATED_DEEP_TREE -o %s %s"},
    {"xorriso_joliet", "xorriso -as mkisofs -quiet -J -V XJOLIET -o %s %s"},
    {"xorriso_level3", "xorriso -as mkisofs -quiet -iso-level 3 -V XLEVEL3 -o %s %s"},
    {"el_torito",
     "genisoimage -quiet -D -b boot.img -no-emul-boot -boot-load-size 4 -V BOOTABLE -o %s %s"},
    {"hybrid",
     "xorriso -as mkisofs -quiet --protective-msdos-label -b boot.img -no-emul-boot -V HYBRID "
     "-o %s %s"},
};

struct iso_fixture : ::testing::Test {
    scratch_dir dir;
    // Loads an empty drive map while `dir` still exists, since the fixture's members are destroyed
    // after TearDown. It also keeps one test's drives from reaching the next.
    void TearDown() override { drive_map_load(""); }
    std::string make(const recipe& r, const char* tz) {
        const std::string src = dir / "src";
        // One source tree serves all the recipes of a test; it is built at the first call and
        // found again later.
        if (access(src.c_str(), F_OK) != 0) make_tree(src);
        const std::string out = dir / (std::string(r.name) + ".iso");
        char cmd[512];
        // The recipe is the format string. A command of 512 bytes or more would be cut short, so
        // long recipes or a long scratch path need a larger buffer.
        std::snprintf(cmd, sizeof cmd, r.command, ("'" + out + "'").c_str(),
                      ("'" + src + "'").c_str());
        int rc = 0;
        // The zone is set for this one command and not for the test process. ISO 9660 directory
        // dates are local times with an offset from GMT, so the zone given here ends up in the
        // image.
        const std::string log = shell(std::string("TZ=") + tz + " " + cmd, &rc);
        EXPECT_EQ(rc, 0) << cmd << "\n" << log;
        return out;
    }
};

TEST_F(iso_fixture, ListingsAgreeWithIsoinfoAndBsdtar) {
    NEED_TOOLS();
    for (const recipe& r : recipes) {
        SCOPED_TRACE(r.name);
        // The image is written in a zone that differs from both reading zones, so a reader that
        // ignored the stored offset would show wrong hours.
        const std::string img = make(r, "EST5EDT");
        // In POSIX notation "JST-9" lies nine hours ahead of UTC. SECRET.DAT, written at
        // 1999-12-31 23:59:59 UTC, must show as 2000-01-01 08:59:58 there, with day, month and
        // year all carried.
        for (const char* tz : {"JST-9", "UTC0"}) {
            SCOPED_TRACE(tz);
            const tz_scope zone(tz);
            std::map<std::string, std::string> iso_to_short;
            std::vector<want_rec> want = isoinfo_list(img, iso_to_short);
            std::map<std::string, uint64_t> sizes;
            const auto dates = bsdtar_dates(img, dir / "x", sizes);
            ASSERT_FALSE(dates.empty());
            // Holds pointers into `dates`, which is const and lives to the end of this zone's
            // pass, so they stay valid.
            std::map<std::string, const std::pair<uint16_t, uint16_t>*> by_short;
            for (auto& [iso, d] : dates) {
                ASSERT_TRUE(iso_to_short.count(iso)) << iso;
                const std::string& short_name = iso_to_short[iso];
                by_short[short_name] = &d;
                // The search result is used without a check for the end. That holds because
                // isoinfo_list enters each short path in `want` and in iso_to_short together, and
                // the assertion above has found the ISO path.
                EXPECT_EQ(std::to_string(sizes[iso]),
                          std::find_if(want.begin(), want.end(), [&](const want_rec& w) {
                              return w.path == short_name;
                          })->size);
            }
            // bsdtar -tvf of the primary tree names the same files and folders.
            {
                std::istringstream tv(
                    shell("bsdtar -tvf '" + img + "' --options 'iso9660:!rockridge,!joliet'"));
                std::vector<std::string> listed, known;
                std::string l;
                while (std::getline(tv, l)) {
                    // Takes the text after the last space as the path, which works because no name
                    // in make_tree contains a space.
                    std::string path = l.substr(l.rfind(' ') + 1);
                    if (path != ".") listed.push_back(path);
                }
                for (auto& [iso, sp] : iso_to_short)
                    if (!iso.empty()) known.push_back(iso);
                // `known` was filled from a std::map and is in order already, so one sort is
                // enough.
                std::sort(listed.begin(), listed.end());
                EXPECT_EQ(listed, known);
            }
            // Maps the image as drive I, which is number 9 in the calls below, counting A as 1.
            drive_map_load(("I=" + img).c_str());
            std::vector<want_rec> got;
            walk("I:\\", "", got);
            std::vector<std::string> got_lines, want_lines;
            for (want_rec& w : want) {
                auto d = by_short.find(w.path);
                // Only regular files come out of bsdtar_dates, so directories keep `dated` false
                // and are compared without a date.
                w.dated = d != by_short.end();
                if (w.dated) std::tie(w.date, w.time) = *d->second;
                want_lines.push_back(line_of(w, w.dated));
            }
            std::map<std::string, bool> dated;
            for (const want_rec& w : want)
                dated[w.path] = w.dated;
            // A path the tools did not list gets false here and prints without a date. It still
            // makes an extra line, so the comparison fails for it.
            for (const want_rec& g : got)
                got_lines.push_back(line_of(g, dated[g.path]));
            // walk goes depth first while isoinfo_list goes directory by directory, so both lists
            // are sorted before they are compared.
            std::sort(got_lines.begin(), got_lines.end());
            std::sort(want_lines.begin(), want_lines.end());
            EXPECT_EQ(got_lines, want_lines);

            // The label is the volume identifier, a long one with its first
            // and last 5 characters; space as isoinfo -d says.
            const std::string info = shell("isoinfo -d -i '" + img + "'");
            const size_t vi = info.find("Volume id: ");
            ASSERT_NE(vi, std::string::npos);
            // Takes the rest of the line after the 11 characters of "Volume id: ".
            std::string vol = info.substr(vi + 11, info.find('\n', vi) - vi - 11);
            char label[12];
            bool found = false;
            std::string whole;
            ASSERT_EQ(dos_label_find(9, label, &found, &whole), DISK_OK);
            ASSERT_TRUE(found);
            EXPECT_EQ(whole, vol);
            char padded[12];
            // Pads to 11 characters and caps at 11. "LEVEL_ONE" becomes "LEVEL_ONE" with two
            // spaces, and "RELOCATED_DEEP_TREE" becomes "RELOC~_TREE".
            std::snprintf(padded, sizeof padded, "%-11.11s",
                          vol.size() > 11
                              ? (vol.substr(0, 5) + "~" + vol.substr(vol.size() - 5)).c_str()
                              : vol.c_str());
            EXPECT_STREQ(label, padded);
            unsigned long blocks = 0, bsize = 0;
            const size_t vs = info.find("Volume size is: ");
            ASSERT_NE(vs, std::string::npos);
            blocks = std::stoul(info.substr(vs + 16));
            const size_t lb = info.find("Logical block size is: ");
            ASSERT_NE(lb, std::string::npos);
            bsize = std::stoul(info.substr(lb + 23));
            dos_space sp{};
            ASSERT_EQ(dos_free_space(9, &sp), DISK_OK);
            // Only the product is compared, so the reader may split the volume into clusters as it
            // likes. It is computed in 64 bits because the byte count could exceed 32.
            EXPECT_EQ(uint64_t{sp.sectors_per_cluster} * sp.bytes_per_sector * sp.total_clusters,
                      uint64_t{blocks} * bsize);
            // A finished ISO image has no room for new files, so the free space is expected to be
            // zero.
            EXPECT_EQ(sp.free_clusters, 0u);

            // Files read through dos_open are the extracted bytes.
            for (const char* f : {"BIG.DAT", "SUB/DEEP/Z.C", "README.TXT"}) {
                const std::string sp_path = iso_to_short.count(f) ? iso_to_short[f] : f;
                std::string dpath = "I:\\" + sp_path;
                std::replace(dpath.begin(), dpath.end(), '/', '\\');
                dos_file* h = dos_open(dpath.c_str());
                ASSERT_NE(h, nullptr) << dpath;
                std::vector<uint8_t> bytes(static_cast<size_t>(dos_size(h)));
                // Odd read sizes cross the block boundaries.
                size_t at = 0;
                while (at < bytes.size()) {
                    // 66 reads of 31 bytes end at 2046, so the 67th covers bytes 2046 to 2076 and
                    // has to join two blocks of BIG.DAT.
                    const long n =
                        dos_read(h, bytes.data() + at, std::min<size_t>(31, bytes.size() - at));
                    // A result of 0 would leave `at` where it is and the loop would never end, so
                    // it is fatal as well as an error.
                    ASSERT_GT(n, 0);
                    at += static_cast<size_t>(n);
                }
                dos_close(h);
                EXPECT_EQ(bytes, load(dir / ("x/" + std::string(f)))) << f;
            }
        }
    }
}

TEST_F(iso_fixture, LabelWriteIsWriteProtectAndImageUnchanged) {
    NEED_TOOLS();
    const std::string img = make(recipes[0], "UTC0");
    const std::vector<uint8_t> before = load(img);
    drive_map_load(("I=" + img).c_str());
    // Static, so that the hook, a lambda without captures, can reach it.
    static int code;
    code = -1;
    dos_crit_hook = [](int c) { code = c; };
    EXPECT_FALSE(dos_label_create(9, "NEWNAME"));
    EXPECT_EQ(code, CRIT_WRITE_PROTECT);
    // Set back before the second call, or the code left by dos_label_create would satisfy the
    // check for dos_label_rename.
    code = -1;
    // The old label is given in its padded form of 11 characters.
    EXPECT_FALSE(dos_label_rename(9, "LEVEL_ONE  ", "NEWNAME"));
    EXPECT_EQ(code, CRIT_WRITE_PROTECT);
    dos_crit_hook = nullptr;
    EXPECT_EQ(load(img), before);
}

} // namespace

// Crafted images: a small genisoimage image patched in one place each.
//   genisoimage -D -V CRAFTED: /A.TXT, /SUB/B.TXT, /SUB/DEEP/C.TXT
namespace {

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    // The last byte is widened before the shift. As a plain int, a byte of 0x80 or more shifted by
    // 24 would not fit.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t{b[at + 3]} << 24);
}
// Writes eight bytes, the way ISO 9660 stores a number in both byte orders: 0x12345678 becomes 78
// 56 34 12 12 34 56 78. It must not be used on a field with a single byte order, where it would
// overwrite the four bytes behind it.
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
        b[at + 7 - i] = static_cast<uint8_t>(v >> (8 * i)); // the big-endian copy
    }
}

// The first 16 sectors are the system area, so the descriptors start at byte 32768. The tests
// expect the primary one to be the first.
constexpr size_t pvd = 16 * 2048;

/// Byte offset of the record named `name` (";1" included for files) in the
/// directory whose extent is at block `lba`.
size_t record_of(const std::vector<uint8_t>& b, uint32_t lba, const std::string& name) {
    const size_t start = size_t{lba} * 2048;
    for (size_t pos = start; pos < start + 2048 && b[pos];) {
        if (std::string(reinterpret_cast<const char*>(&b[pos + 33]), b[pos + 32]) == name)
            return pos;
        pos += b[pos];
    }
    ADD_FAILURE() << "no record " << name;
    return start;
}
uint32_t root_lba(const std::vector<uint8_t>& b) {
    // The root directory's record is embedded in the descriptor at offset 156, and its block
    // number is at offset 2, as in any directory record.
    return le32(b, pvd + 156 + 2);
}
uint32_t lba_of(const std::vector<uint8_t>& b, size_t rec) {
    return le32(b, rec + 2);
}

/// How a walk over the whole drive ended: the first critical-error code
/// met, -1 for none; `entries` counts what was listed.
int walk_all(const std::string& dos_dir, int depth, int* entries, int* budget) {
    // Shared by all levels of the recursion and by the hook, and reset only at depth 0. Later
    // errors do not replace the first one.
    static int first;
    if (depth == 0) {
        first = -1;
        dos_crit_hook = [](int c) {
            if (first < 0) first = c;
        };
    }
    std::vector<dos_entry> list;
    // Both limits keep looping directories finite: a budget of 200 allows 199 searches, and depth
    // 12 is not searched. The status is not looked at, because errors arrive through the hook, and
    // the walk goes on with what `list` holds.
    if (--*budget > 0 && depth < 12)
        dos_find((dos_dir + "*.*").c_str(), FA_HIDDEN | FA_SYSTEM | FA_DIREC, list);
    for (const dos_entry& e : list) {
        if (e.name[0] == '.') continue;
        ++*entries;
        if (e.attr & FA_DIREC) {
            walk_all(dos_dir + e.name + "\\", depth + 1, entries, budget);
            continue;
        }
        if (dos_file* f = dos_open((dos_dir + e.name).c_str())) {
            char buf[4096];
            // Reads to the end or to the first error, as either gives a value that is not
            // positive. Damage to a file's extent is noticed here and not in the listing.
            while (dos_read(f, buf, sizeof buf) > 0) {
            }
            dos_close(f);
        }
    }
    if (depth == 0) {
        // Label and free space are asked for while the hook is still in place, so an error they
        // raise counts if the walk met none.
        char label[12];
        bool found;
        dos_label_find(9, label, &found);
        dos_space sp;
        dos_free_space(9, &sp);
        dos_crit_hook = nullptr;
    }
    return first;
}

} // namespace

struct iso_crafted : iso_fixture {
    std::vector<uint8_t> base;
    std::string base_path;
    void SetUp() override {
        // Two tools are enough for these tests, so NEED_TOOLS with its longer list is not used. A
        // skip inside SetUp keeps the test body from running.
        for (const char* t : {"genisoimage", "bsdtar"})
            if (!have(t)) GTEST_SKIP() << "SKIPPED: " << t << " is not installed";
        const std::string src = dir / "small";
        shell("mkdir -p '" + src + "/SUB/DEEP' && echo a > '" + src + "/A.TXT' && echo b > '" +
              src + "/SUB/B.TXT' && echo c > '" + src + "/SUB/DEEP/C.TXT'");
        base_path = dir / "small.iso";
        shell("genisoimage -quiet -D -V CRAFTED -o '" + base_path + "' '" + src + "'");
        base = load(base_path);
        // The patches write to fixed offsets in the descriptor and to the first byte of the one
        // after it, so both must be present.
        ASSERT_GT(base.size(), pvd + 2048);
    }
    // Reuses one file name for all cases, so the map is loaded again after each save to bind the
    // drive to the new contents.
    int run(const std::vector<uint8_t>& bytes, int* entries) {
        const std::string p = dir / "case.iso";
        save(p, bytes);
        drive_map_load(("I=" + p).c_str());
        *entries = 0;
        int budget = 200;
        return walk_all("I:\\", 0, entries, &budget);
    }
};

TEST_F(iso_crafted, BrokenImagesGiveCriticalErrors) {
    struct patch_case {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything. They find
        // their offsets in the bytes they are given.
        void (*patch)(std::vector<uint8_t>&);
        int crit;    ///< the first critical error, -1 none
        // The intact image has 5: A.TXT, SUB, B.TXT, DEEP and C.TXT. A SUB that cannot be read or
        // is empty leaves 2. A zero length on A.TXT, the first name in the root, hides SUB behind
        // it as well and leaves 0.
        int entries; ///< entries listed, -1 any
    } const cases[] = {
        {"intact", [](std::vector<uint8_t>&) {}, -1, 5},
        {"no descriptor terminator", [](std::vector<uint8_t>& b) { b[pvd + 2048] = 3; }, -1, 5},
        {"descriptors to the end, none primary",
         [](std::vector<uint8_t>& b) {
             // Every whole sector from 16 on becomes a well-formed descriptor of type 3, so the
             // search meets neither a primary descriptor nor a terminator before the image runs
             // out.
             for (size_t s = 16; s * 2048 + 2048 <= b.size(); ++s) {
                 std::memset(&b[s * 2048], 0, 2048);
                 b[s * 2048] = 3;
                 std::memcpy(&b[s * 2048 + 1], "CD001", 5);
             }
         },
         CRIT_UNKNOWN_MEDIA, 0},
        {"no primary descriptor", [](std::vector<uint8_t>& b) { b[pvd] = 2; }, CRIT_UNKNOWN_MEDIA,
         0},
        {"volume space 0", [](std::vector<uint8_t>& b) { put32(b, pvd + 80, 0); },
         CRIT_UNKNOWN_MEDIA, 0},
        {"volume space past the file",
         [](std::vector<uint8_t>& b) { put32(b, pvd + 80, 0x7FFFFFFF); }, -1, 5},
        {"block size 3",
         [](std::vector<uint8_t>& b) {
             // The little-endian half of the logical block size, which is a 16-bit field here, so
             // put32 would be too wide.
             b[pvd + 128] = 3;
             b[pvd + 129] = 0;
         },
         CRIT_UNKNOWN_MEDIA, 0},
        {"root outside the image", [](std::vector<uint8_t>& b) { put32(b, pvd + 158, 0xFFFFFF); },
         CRIT_SECTOR_NOT_FOUND, 0},
        {"subdirectory outside the image",
         [](std::vector<uint8_t>& b) { put32(b, record_of(b, root_lba(b), "SUB") + 2, 0x7FFFFF); },
         CRIT_SECTOR_NOT_FOUND, 2},
        {"subdirectory at itself",
         [](std::vector<uint8_t>& b) {
             // DEEP now points at SUB's own block, giving SUB\DEEP\DEEP without end. The reader
             // must report this as a read fault; how many entries appear before that is left open.
             const size_t sub = record_of(b, root_lba(b), "SUB");
             const size_t deep = record_of(b, lba_of(b, sub), "DEEP");
             put32(b, deep + 2, lba_of(b, sub));
         },
         CRIT_READ_FAULT, -1},
        {"subdirectory at its parent",
         [](std::vector<uint8_t>& b) {
             // The same with a loop of two levels: opening DEEP leads back to the root, which
             // contains SUB again.
             const size_t sub = record_of(b, root_lba(b), "SUB");
             const size_t deep = record_of(b, lba_of(b, sub), "DEEP");
             put32(b, deep + 2, root_lba(b));
         },
         CRIT_READ_FAULT, -1},
        {"directory claiming 3 GB",
         [](std::vector<uint8_t>& b) {
             // Offset 10 is the data length of the record. The extent still starts inside the
             // image but claims to run far past its end.
             put32(b, record_of(b, root_lba(b), "SUB") + 10, 0xC0000000u);
         },
         CRIT_SECTOR_NOT_FOUND, 2},
        {"directory of no bytes",
         [](std::vector<uint8_t>& b) { put32(b, record_of(b, root_lba(b), "SUB") + 10, 0); }, -1,
         2},
        {"file longer than the image",
         [](std::vector<uint8_t>& b) {
             // All 5 entries are still listed, since the directory itself is intact. The error
             // comes when walk_all goes on to the file.
             put32(b, record_of(b, root_lba(b), "A.TXT;1") + 10, 0xFFFFFFF0u);
         },
         CRIT_SECTOR_NOT_FOUND, 5},
        {"record length 0 ends the sector",
         [](std::vector<uint8_t>& b) { b[record_of(b, root_lba(b), "A.TXT;1")] = 0; }, -1, 0},
        {"record length past the sector",
         [](std::vector<uint8_t>& b) {
             // Copies of A.TXT's record up to the sector's end, the last one
             // claiming more bytes than the sector has left.
             const size_t a = record_of(b, root_lba(b), "A.TXT;1");
             const size_t len = b[a];
             const size_t end = (a / 2048 + 1) * 2048;
             size_t pos = a + len;
             // Goes on while at least two records fit, so that after the loop one whole record
             // fits but not two.
             for (; pos + 2 * len <= end; pos += len)
                 std::copy(b.begin() + a, b.begin() + a + len, b.begin() + pos);
             // Left: len .. 2 len - 1 bytes; the whole record fits, its length does not.
             std::copy(b.begin() + a, b.begin() + a + len, b.begin() + pos);
             // One more than the bytes left in the sector. With a record of 40 bytes and 60 left,
             // the length byte becomes 61 although the record's real contents fit.
             b[pos] = static_cast<uint8_t>(end - pos + 1);
         },
         CRIT_READ_FAULT, -1},
        {"record shorter than its name",
         [](std::vector<uint8_t>& b) { b[record_of(b, root_lba(b), "A.TXT;1")] = 34; },
         CRIT_READ_FAULT, -1},
        {"name length 0",
         [](std::vector<uint8_t>& b) { b[record_of(b, root_lba(b), "A.TXT;1") + 32] = 0; },
         CRIT_READ_FAULT, -1},
        {"name length 255",
         [](std::vector<uint8_t>& b) { b[record_of(b, root_lba(b), "A.TXT;1") + 32] = 255; },
         CRIT_READ_FAULT, -1},
        {"associated file left out",
         [](std::vector<uint8_t>& b) { b[record_of(b, root_lba(b), "A.TXT;1") + 25] |= 0x04; },
         -1, 4},
        {"path table that lies",
         [](std::vector<uint8_t>& b) {
             // The expected result equals that of the intact image, so the reader has to find
             // directories through their records and must not depend on the path table.
             put32(b, pvd + 132, 0x7FFFFFF0u); // path table size
             b[pvd + 140] = 0xFF;              // its location (little-endian copy)
             b[pvd + 141] = 0xFF;
         },
         -1, 5},
    };
    for (const patch_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh copy, so patches do not add up.
        std::vector<uint8_t> b = base;
        c.patch(b);
        int entries = 0;
        EXPECT_EQ(run(b, &entries), c.crit);
        if (c.entries >= 0) {
            EXPECT_EQ(entries, c.entries);
        }
    }
}

TEST_F(iso_crafted, CutAtEverySectorNeverReadsOutside) {
    // Each cut, also half way into a sector: a listing or a critical error.
    for (size_t cut = 0; cut <= base.size(); cut += 1024) {
        SCOPED_TRACE(cut);
        std::vector<uint8_t> b(base.begin(), base.begin() + static_cast<long>(cut));
        int entries = 0;
        const int crit = run(b, &entries);
        // Below 34816 bytes the primary descriptor is missing or incomplete, so an error is
        // required. Beyond that, a cut may fall behind everything the walk reads, and then -1 is a
        // right answer too.
        if (cut < pvd + 2048)
            EXPECT_NE(crit, -1);
        else
            EXPECT_TRUE(crit == -1 || crit == CRIT_SECTOR_NOT_FOUND || crit == CRIT_READ_FAULT ||
                        crit == CRIT_UNKNOWN_MEDIA)
                << crit;
    }
    // The whole image, read after all the cut ones under the same file name, must again give no
    // error.
    int entries = 0;
    EXPECT_EQ(run(base, &entries), -1);
}

TEST_F(iso_crafted, FileOfTwoExtentsIsOneFile) {
    // BIG.DAT of two blocks is split into two records, the first marked
    // "more extents follow"; bsdtar must read it as one file of the sum.
    const std::string src = dir / "two";
    std::string data(4096, 0);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7 + i / 2048);
    shell("mkdir -p '" + src + "'");
    std::ofstream(src + "/BIG.DAT") << data;
    std::ofstream(src + "/ZZ.TXT") << "after\n";
    const std::string img = dir / "two.iso";
    shell("genisoimage -quiet -V TWO -o '" + img + "' '" + src + "'");
    std::vector<uint8_t> b = load(img);
    const size_t rec = record_of(b, root_lba(b), "BIG.DAT;1");
    const size_t len = b[rec];
    std::vector<uint8_t> first(b.begin() + static_cast<long>(rec),
                               b.begin() + static_cast<long>(rec + len));
    std::vector<uint8_t> second = first;
    // Each record now claims one block of 2048 bytes. The second points one block further on and
    // keeps the flag clear, which marks it as the last extent.
    put32(first, 10, 2048);
    first[25] |= 0x80;
    put32(second, 2, lba_of(b, rec) + 1);
    put32(second, 10, 2048);
    std::copy(first.begin(), first.end(), b.begin() + static_cast<long>(rec));
    // The new record is inserted right behind the first, and the same number of bytes is removed
    // at the sector's end. That keeps all later blocks at their offsets. The bytes pushed over the
    // end must be unused fill, which holds for a directory as short as this one.
    const size_t sector_end = (rec / 2048 + 1) * 2048;
    b.insert(b.begin() + static_cast<long>(rec + len), second.begin(), second.end());
    b.erase(b.begin() + static_cast<long>(sector_end),
            b.begin() + static_cast<long>(sector_end + len));
    const std::string two = dir / "two_extents.iso";
    save(two, b);
    const std::string listing = shell("bsdtar -tvf '" + two + "' --options 'iso9660:!rockridge'");
    // First makes sure that an independent reader accepts the crafted image as one file of 2 *
    // 2048 bytes and still finds the record behind it. Otherwise a failure below would say nothing
    // about dos_find.
    ASSERT_NE(listing.find(" 4096 "), std::string::npos) << listing;
    ASSERT_NE(listing.find("ZZ.TXT"), std::string::npos) << listing;
    shell("mkdir -p '" + dir.path + "/tx' && bsdtar -xf '" + two + "' -C '" + dir.path + "/tx'");
    ASSERT_EQ(load(dir / "tx/BIG.DAT").size(), 4096u);

    drive_map_load(("I=" + two).c_str());
    std::vector<dos_entry> list;
    ASSERT_EQ(dos_find("I:\\*.*", 0, list), FIND_OK);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_STREQ(list[0].name, "BIG.DAT");
    EXPECT_EQ(list[0].size, 4096u);
    EXPECT_STREQ(list[1].name, "ZZ.TXT");
    dos_file* f = dos_open("I:\\BIG.DAT");
    ASSERT_NE(f, nullptr);
    std::vector<uint8_t> got(4096);
    size_t at = 0;
    while (at < got.size()) {
        // Reads of 1000 bytes: the third covers bytes 2000 to 2999 and has to pass from the first
        // extent to the second at 2048.
        const long n = dos_read(f, got.data() + at, std::min<size_t>(1000, got.size() - at));
        ASSERT_GT(n, 0);
        at += static_cast<size_t>(n);
    }
    dos_close(f);
    EXPECT_EQ(got, load(dir / "tx/BIG.DAT"));
}

// Sizes and block numbers of 65,536 and more (every byte of a 32-bit field
// counts): a file of 200,000 bytes moved to block 65,552 of a sparse image
// whose volume space is patched to 65,652 blocks.
TEST_F(iso_crafted, FieldsBeyondSixteenBits) {
    const std::string src = dir / "wide";
    std::string data(200000, 0);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 13 + i / 65536);
    shell("mkdir -p '" + src + "'");
    std::ofstream(src + "/BIG.DAT") << data;
    const std::string made = dir / "wide_made.iso";
    shell("genisoimage -quiet -D -V WIDE -o '" + made + "' '" + src + "'");
    std::vector<uint8_t> b = load(made);
    const size_t rec = record_of(b, root_lba(b), "BIG.DAT;1");
    ASSERT_EQ(le32(b, rec + 10), 200000u);
    // 0x10010 cut to 16 bits would be block 16, a valid block with other contents, so a lost upper
    // half cannot go unnoticed. The file needs 98 blocks, which fit in the 100 added.
    constexpr uint32_t far_block = 0x10010, volume_blocks = far_block + 100;
    put32(b, rec + 2, far_block);
    put32(b, pvd + 80, volume_blocks);
    const std::string img = dir / "wide.iso";
    save(img, b);
    const int fd = open(img.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    // Writing at byte 134,250,496 extends the file and leaves a hole before it, so the image takes
    // little disk space where the file system supports that.
    ASSERT_EQ(pwrite(fd, data.data(), data.size(), off_t{far_block} * 2048),
              static_cast<ssize_t>(data.size()));
    // Extends the file to the full 65,652 blocks, so the patched volume space does not run past
    // the end.
    ASSERT_EQ(ftruncate(fd, off_t{volume_blocks} * 2048), 0);
    iso_source source;
    // This test calls the reader directly and not through a mapped drive. The descriptor belongs
    // to the test and is closed after the last read.
    source.fd = fd;
    source.size = uint64_t{volume_blocks} * 2048;
    iso_volume v;
    ASSERT_EQ(iso_mount(source, v), ISO_OK);
    EXPECT_EQ(v.volume_blocks, volume_blocks);
    std::vector<iso_dirent> entries;
    ASSERT_EQ(iso_read_dir(v, v.root, entries), ISO_OK);
    // Just the one file: iso_read_dir does not hand out the records for the directory itself and
    // its parent.
    ASSERT_EQ(entries.size(), 1u);
    const iso_dirent& big = entries[0];
    EXPECT_EQ(big.name, "BIG.DAT");
    EXPECT_EQ(big.size, 200000u);
    ASSERT_EQ(big.extents.size(), 1u);
    // Extents are given in bytes, not blocks.
    EXPECT_EQ(big.extents[0].offset, uint64_t{far_block} * 2048);
    std::string got(data.size(), 0);
    ASSERT_EQ(iso_read_file(v, big, 0, got.data(), got.size()), ISO_OK);
    EXPECT_TRUE(got == data);
    close(fd);
}

TEST_F(iso_crafted, ImageOfNoKnownFileSystemIsNamedOnce) {
    const std::string p = dir / "junk.img";
    save(p, std::vector<uint8_t>{'P', 'K', 3, 4, 0, 0, 0, 0, 9, 9});
    drive_map_load(("I=" + p).c_str());
    static int code;
    code = -1;
    dos_crit_hook = [](int c) { code = c; };
    dos_space sp;
    EXPECT_EQ(dos_free_space(9, &sp), DISK_CRIT);
    EXPECT_EQ(code, CRIT_UNKNOWN_MEDIA);
    // The notice quotes the first 8 of the 10 bytes in hexadecimal. Fetching it also clears it, so
    // the next call returns an empty string.
    EXPECT_EQ(drive_notice(9), "Drive I: " + p +
                                   ": not a FAT or ISO 9660 file system (begins 50 4B 03 04 00 "
                                   "00 00 00)");
    EXPECT_EQ(drive_notice(9), "");
    // After the reset the disk is tried again and fails again, but the same disk must not produce
    // a second notice.
    dos_disk_reset();
    EXPECT_EQ(dos_free_space(9, &sp), DISK_CRIT);
    EXPECT_EQ(drive_notice(9), "") << "made once per disk";
    dos_crit_hook = nullptr;
    // A hybrid image's MBR does not make it a FAT disk; an ISO is no notice.
    drive_map_load(("I=" + base_path).c_str());
    EXPECT_EQ(dos_free_space(9, &sp), DISK_OK);
    EXPECT_EQ(drive_notice(9), "");
}

/// A loop device over an image file for one scope; empty when none can be
/// had (not root, no loop support).
struct loop_device {
    std::string dev;
    loop_device(const std::string& image, bool read_only) {
        int rc = 0;
        std::string out = shell(
            "losetup -f --show " + std::string(read_only ? "-r " : "") + "'" + image + "'", &rc);
        // The newline printed by losetup has to go before the name can be passed to stat.
        while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
            out.pop_back();
        struct stat st;
        // Set only when losetup succeeded and named a real block device, so the destructor never
        // detaches something this object did not attach.
        if (rc == 0 && stat(out.c_str(), &st) == 0 && S_ISBLK(st.st_mode)) dev = out;
    }
    ~loop_device() {
        if (!dev.empty()) shell("losetup -d '" + dev + "'");
    }
};

TEST_F(iso_crafted, BlockDevicesReadLikeTheirImages) {
    for (const char* t : {"losetup", "mkfs.fat", "mcopy", "mlabel"})
        if (!have(t)) GTEST_SKIP() << "SKIPPED: " << t << " is not installed";
    {
        loop_device cd(base_path, true);
        // Only a missing first device skips the test; once one could be had, failing to get the
        // second is an error.
        if (cd.dev.empty()) GTEST_SKIP() << "SKIPPED: no loop device can be set up (needs root)";
        int from_file = 0, from_device = 0;
        EXPECT_EQ(run(base, &from_file), -1);
        drive_map_load(("I=" + cd.dev).c_str());
        // walk_all is called directly, because run would write an image file and map that instead
        // of the device.
        int budget = 200;
        EXPECT_EQ(walk_all("I:\\", 0, &from_device, &budget), -1);
        EXPECT_EQ(from_device, from_file);
        char label[12];
        bool found = false;
        ASSERT_EQ(dos_label_find(9, label, &found), DISK_OK);
        EXPECT_STREQ(label, "CRAFTED    ");
        EXPECT_FALSE(dos_label_create(9, "OTHER"));
        EXPECT_FALSE(eject_disk(9)) << "a loop device has no tray";
    }
    // A FAT file system on a block device: read, and its label written.
    const std::string fat = dir / "fat.img";
    shell("mkfs.fat -n STICK -C '" + fat + "' 1440 >/dev/null && echo hi > '" + dir.path +
          "/hi.txt' && mcopy -i '" + fat + "' '" + dir.path + "/hi.txt' ::");
    {
        loop_device stick(fat, false);
        // mkfs.fat and mcopy have built the image before it is attached, so the device shows a
        // finished file system.
        ASSERT_FALSE(stick.dev.empty());
        drive_map_load(("F=" + stick.dev).c_str());
        std::vector<dos_entry> list;
        ASSERT_EQ(dos_find("F:\\*.*", 0, list), FIND_OK);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_STREQ(list[0].name, "HI.TXT");
        EXPECT_TRUE(dos_label_rename(6, "STICK      ", "RENAMED"));
        // The drive is unmapped and the caches flushed before the device is detached at the end of
        // this scope. mlabel then reads the image file itself, so the new label must have reached
        // it by then.
        drive_map_load("");
        shell("sync");
    }
    EXPECT_NE(shell("mlabel -i '" + fat + "' -s ::").find("RENAMED"), std::string::npos);

    // A device with nothing in it is a drive that is not ready.
    std::string free_dev = shell("losetup -f");
    while (!free_dev.empty() && free_dev.back() == '\n')
        free_dev.pop_back();
    struct stat st;
    if (stat(free_dev.c_str(), &st) == 0 && S_ISBLK(st.st_mode)) {
        drive_map_load(("E=" + free_dev).c_str());
        static int code;
        code = -1;
        dos_crit_hook = [](int c) { code = c; };
        dos_space sp;
        EXPECT_EQ(dos_free_space(5, &sp), DISK_CRIT);
        // An empty drive is reported as not ready and not as unknown media, and it leaves no
        // notice.
        EXPECT_EQ(code, CRIT_NOT_READY);
        EXPECT_EQ(drive_notice(5), "");
        dos_crit_hook = nullptr;
    } else {
        ADD_FAILURE() << "no free loop device to try an empty drive on: " << free_dev;
    }
}

// Identifiers no mastering tool should write: a "/", a "\" or control
// bytes. Each entry gets a short name of its own and the rest of the disk
// is read.
TEST_F(iso_crafted, IdentifiersWithSlashesOrControlBytesGetShortNames) {
    std::vector<uint8_t> b = base;
    const size_t a = record_of(b, root_lba(b), "A.TXT;1");
    const size_t sub = record_of(b, root_lba(b), "SUB");
    const size_t sub_lba = lba_of(b, sub);
    // Found before any name is changed, since record_of looks for the original identifiers.
    const size_t bt = record_of(b, static_cast<uint32_t>(sub_lba), "B.TXT;1");
    // The new identifiers have the same lengths as the old ones, 7 and 3 bytes, so the length
    // fields and the records behind them stay right.
    std::memcpy(&b[a + 33], "/\\.TX;1", 7);
    std::memcpy(&b[sub + 33], "S/B", 3);
    std::memcpy(&b[bt + 33], "\x01\x1f.TX;1", 7);
    int entries = 0;
    EXPECT_EQ(run(b, &entries), -1);
    EXPECT_EQ(entries, 5);
    std::vector<dos_entry> list;
    ASSERT_EQ(dos_find("I:\\*.*", FA_DIREC, list), FIND_OK);
    std::vector<std::string> names;
    for (const dos_entry& e : list)
        names.push_back(e.name);
    // Each unusable byte becomes an underscore and the name gets a number: "S/B" turns into
    // "S_B~1". The root shows no "." or "..", unlike the subdirectory below.
    EXPECT_EQ(names, (std::vector<std::string>{"__~1.TX", "S_B~1"}));
    ASSERT_EQ(dos_find("I:\\S_B~1\\*.*", FA_DIREC, list), FIND_OK);
    names.clear();
    for (const dos_entry& e : list)
        names.push_back(e.name);
    // "__~1.TX" appears here and in the root as well, because short names have to be unique within
    // one directory only.
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "__~1.TX", "DEEP"}));
    dos_file* f = dos_open("I:\\S_B~1\\__~1.TX");
    ASSERT_NE(f, nullptr);
    char text[8] = {};
    // The file holds "b" and a newline. The buffer is zeroed beforehand, so the two bytes form a
    // terminated string.
    EXPECT_EQ(dos_read(f, text, sizeof text), 2);
    EXPECT_STREQ(text, "b\n");
    dos_close(f);

    // Two identifiers that are one name in upper case: the second gets a
    // generated name.
    b = base;
    // A.TXT's record is shortened to the name "sub", while its record length stays the same, so
    // the next record is still found. The file comes first in the directory and keeps the plain
    // name; the directory SUB has to give way and becomes "SUB~1".
    b[a + 32] = 3;
    std::memcpy(&b[a + 33], "sub", 3);
    save(dir / "case.iso", b);
    drive_map_load(("I=" + dir / "case.iso").c_str());
    ASSERT_EQ(dos_find("I:\\*.*", FA_DIREC, list), FIND_OK);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_STREQ(list[0].name, "SUB");
    EXPECT_FALSE(list[0].attr & FA_DIREC);
    EXPECT_STREQ(list[1].name, "SUB~1");
    EXPECT_TRUE(list[1].attr & FA_DIREC);
}
