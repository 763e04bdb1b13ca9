// The indexing driver over FAT images made by mkfs.fat and mtools and over
// host directories, through the headless console with scripted keys.

#include "indexing/diskadd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "app/database.h"
#include "catalog/catalog.h"
#include "catalog/dbfile.h"
#include "catalog/savedb.h"
#include "catalog/test_catalog.h"
#include "config/settings.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "drives/disks.h"
#include "drives/dosfile.h"
#include "drives/fat_image.h"
#include "indexing/dirscan.h"
#include "indexing/drive_access.h"
#include "testing/test_console.h"
#include "testing/test_floppy.h"
#include "testing/test_shell.h"

namespace {

std::string upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

/// A record as "DIR|NAME|EXT|size|yyyy-mm-dd|h:mm".
std::string rec_line(const file_rec& f) {
    char buf[200];
    const char* dir = f.dir < cat.ns ? cat.subdirs[f.dir].path : "?";
    std::snprintf(buf, sizeof buf, "%s|%s|%s|%u|%04d-%02d-%02d|%d:%02d", dir, f.name, f.ext, f.size,
                  f.date ? 1980 + (f.date >> 9) : 0, (f.date >> 5) & 15, f.date & 31, f.time >> 11,
                  (f.time >> 5) & 63);
    return buf;
}

std::vector<std::string> records(unsigned from = 0, unsigned to = 0xFFFF) {
    std::vector<std::string> out;
    for (unsigned i = from; i < cat.nf && i < to; ++i)
        out.push_back(rec_line(cat.files[i]));
    return out;
}

/// What indexing must record, from mdir -/ -a: the disk's .ID entry, then
/// per directory in mdir's order its .ID entry (not for the root) and its
/// files. `skip` leaves out names (hidden files with the setting off).
std::vector<std::string> expected_from_mdir(const std::string& image,
                                            const std::set<std::string>& skip = {}) {
    std::vector<std::string> out{"Root||ID|0|0000-00-00|0:00"};
    for (const mdir_dir& d : floppy_mdir_listing(image)) {
        std::string dir = upper(d.path);
        for (char& c : dir)
            if (c == '/') c = '\\';
        if (dir == "\\")
            dir = "Root";
        else
            out.push_back(dir + "||ID|0|0000-00-00|0:00");
        for (const mdir_line& l : d.lines) {
            if (l.size == "<DIR>" || skip.count(upper(l.name))) continue;
            char buf[200];
            std::snprintf(buf, sizeof buf, "%s|%s|%s|%s|%s|%d:%02d", dir.c_str(),
                          upper(l.name).c_str(), upper(l.ext).c_str(), l.size.c_str(),
                          l.date.c_str(), l.hour, l.minute);
            out.push_back(buf);
        }
    }
    return out;
}

struct Indexing : ::testing::Test {
    scratch_dir tmp;

    void SetUp() override {
        test_console_start(4, 25, 80);
        test_catalog::tables(3000, 600, 300);
        run_date = {126, 12, 23};
        settings.make_id_entries = 1;
        settings.ask_before_replacing = 0;
        settings.index_hidden_files = 1;
        index_abort = false;
        crit_error = 0;
    }
    void TearDown() override {
        EXPECT_EQ(test_script_overruns(), 0) << test_screen();
        EXPECT_EQ(catalog_fault(), nullptr);
        EXPECT_EQ(dos_crit_hook, nullptr);  // every way out removes the hook
    }

    /// An image with a label (none when empty) and a tree of files.
    std::string image(const std::string& name, const std::string& label,
                      const std::string& mkfs = "") {
        const std::string img = tmp / name;
        const std::string i = "-i '" + img + "' ";
        int rc = 0;
        std::string out =
            shell("cd '" + tmp.path + "' && mkfs.fat " + mkfs +
                      (label.empty() ? "" : " -n '" + label + "'") + " -C '" + img +
                      "' 1440 && printf 'hello\\n' > readme.txt"
                      " && touch -d '2021-03-04 05:06:08' readme.txt && printf 'cmd' > command.com"
                      " && head -c 3000 /dev/urandom > data.bin && touch -d '1999-12-31 23:59:58' "
                      "data.bin"
                      " && printf 'h' > hidden.dat && printf 'nb' > backed.up && printf 'x' > "
                      "'Long Name.txt'"
                      " && mmd " +
                      i + "::/DOCS ::/DOCS/OLD ::/EMPTY && mcopy -m " + i +
                      "readme.txt data.bin hidden.dat 'Long Name.txt' :: && mcopy -m " + i +
                      "readme.txt command.com ::/DOCS/ && mcopy -m " + i +
                      "data.bin backed.up ::/DOCS/OLD/"
                      " && mattrib " +
                      i + "+h ::/hidden.dat && mattrib " + i + "-a ::/DOCS/OLD/backed.up",
                  &rc);
        EXPECT_EQ(rc, 0) << out;
        return img;
    }
    void map(const std::string& spec) { drive_map_load(spec.c_str()); }
    const volume_rec& vol(int i) { return cat.vols[i]; }
};

TEST_F(Indexing, RecordsWhatMdirShowsInScanOrder) {
    const std::string img = image("a.img", "WORKDISK");
    map("A=" + img);
    // Space reads the disk, then "x" ends the loop at the next prompt.
    test_keys(" x");
    diskadd(DISKADD_INDEX);
    ASSERT_EQ(cat.nv, 1) << test_screen();
    EXPECT_EQ(records(), expected_from_mdir(img));
    const volume_rec& v = vol(0);
    EXPECT_STREQ(v.name, "WORKDISK   ");
    EXPECT_EQ(v.total, 2847u * 512);
    std::string mdir = shell("mdir -i '" + img + "' ::");
    std::string digits;
    for (char c : mdir.substr(mdir.find("bytes free") - 20, 20))
        if (std::isdigit(static_cast<unsigned char>(c))) digits += c;
    EXPECT_EQ(v.free, std::stoul(digits));
    EXPECT_EQ(v.files, 8); // 4 in the root, 2 in DOCS, 2 in OLD; .ID entries not counted
    EXPECT_EQ(v.subdirs, 3);
    EXPECT_EQ(v.boot, 'Y');
    EXPECT_EQ(v.date, ((126 - 80) << 9) | (12 << 5) | 23);
    EXPECT_TRUE(cat.unsaved);
    const std::string screen = test_screen();
    EXPECT_NE(screen.find("Volume name: WORKDISK"), std::string::npos) << screen;
    EXPECT_NE(screen.find("No files found in A:\\EMPTY\\*.*"), std::string::npos) << screen;

    // The catalogue saves and loads unchanged.
    const std::vector<std::string> before = records();
    const volume_rec saved = vol(0);
    const std::string db = tmp / "KORVALDA.DIR";
    ASSERT_EQ(write_database_file(db.c_str()), SAVE_OK);
    test_catalog::tables(3000, 600, 300);
    dos_file* f = dos_open(db.c_str());
    ASSERT_NE(f, nullptr);
    db_reader r;
    db_reader_open(&r, f);
    EXPECT_EQ(load_database(&r, false), LOAD_OK);
    dos_close(f);
    EXPECT_EQ(records(), before);
    ASSERT_EQ(cat.nv, 1);
    EXPECT_STREQ(vol(0).name, saved.name);
    EXPECT_EQ(vol(0).total, saved.total);
    EXPECT_EQ(vol(0).free, saved.free);
    EXPECT_EQ(vol(0).files, saved.files);
    EXPECT_EQ(vol(0).subdirs, saved.subdirs);
    EXPECT_EQ(vol(0).date, saved.date);
    EXPECT_EQ(vol(0).boot, saved.boot);
}

TEST_F(Indexing, ChangerWalksAFolderOfImagesUntilTheDriveIsEmpty) {
    image("d1.img", "DISK1");
    image("d2.img", "DISK2");
    image("d3.img", "DISK3");
    map("A=" + tmp.path + "/d*.img");
    test_keys("    N"); // three disks, a fourth space meets the empty drive, N gives up
    diskadd(DISKADD_INDEX);
    ASSERT_EQ(cat.nv, 3) << test_screen();
    EXPECT_STREQ(vol(0).name, "DISK1      ");
    EXPECT_STREQ(vol(1).name, "DISK2      ");
    EXPECT_STREQ(vol(2).name, "DISK3      ");
    EXPECT_NE(test_screen().find("Error reading drive A:, is disk properly inserted?"),
              std::string::npos);
    EXPECT_EQ(test_keys_left(), 0);
}

// A changer never sticks: a skipped unlabelled disk and an unreadable image
// given up at the retry question are ejected, so the good disk behind them
// is reached; a run that starts on the emptied changer walks it again from
// the first match, an image added meanwhile included.
TEST_F(Indexing, ChangerMovesPastSkippedAndUnreadableDisks) {
    image("a_nolabel.img", "");
    shell("head -c 20000 /dev/zero > '" + tmp / "b_unreadable.img" + "'");
    image("c_good.img", "GOOD");
    map("A=" + tmp.path + "/*.img");
    test_keys(" ");
    test_key(KEY_ENTER); // no label: skipped
    diskadd(DISKADD_INDEX);
    EXPECT_EQ(cat.nv, 0);
    EXPECT_EQ(drive_disk_path(1), tmp / "b_unreadable.img");
    test_keys("  N"); // the unreadable image: its notice, then N at the retry question
    diskadd(DISKADD_INDEX);
    EXPECT_EQ(cat.nv, 0);
    EXPECT_NE(test_screen().find("Error reading drive A:, is disk properly inserted?"),
              std::string::npos)
        << test_screen();
    EXPECT_NE(test_screen().find("b_unreadable.img: not a FAT or ISO 9660 file system"),
              std::string::npos)
        << test_screen();
    EXPECT_EQ(drive_disk_path(1), tmp / "c_good.img");
    test_keys("  N"); // the good disk, then the empty drive
    diskadd(DISKADD_INDEX);
    ASSERT_EQ(cat.nv, 1) << test_screen();
    EXPECT_STREQ(vol(0).name, "GOOD       ");
    EXPECT_EQ(drive_disk_path(1), "");
    image("0_new.img", "NEWDISK");
    test_keys(" x"); // reloaded: the new first match is in the drive
    diskadd(DISKADD_INDEX);
    ASSERT_EQ(cat.nv, 2) << test_screen();
    EXPECT_STREQ(vol(1).name, "NEWDISK    ");
    EXPECT_EQ(drive_disk_path(1), tmp / "a_nolabel.img");
    // Listing ("^D list directory") leaves the disk where it is.
    test_key(KEY_ENTER);
    diskadd(DISKADD_LIST);
    EXPECT_EQ(drive_disk_path(1), tmp / "a_nolabel.img");
    EXPECT_EQ(test_keys_left(), 0);
}

// No to replacing a catalogued disk ejects it; a single image (no changer)
// stays as it is.
TEST_F(Indexing, ChangerMovesPastAReplacementRefused) {
    settings.ask_before_replacing = 1;
    image("d1.img", "SAME");
    image("d2.img", "SAME");
    image("d3.img", "OTHER");
    map("A=" + tmp.path + "/d*.img");
    test_keys("  N"); // d1 added, d2: replace? No
    diskadd(DISKADD_INDEX);
    ASSERT_EQ(cat.nv, 1) << test_screen();
    EXPECT_EQ(drive_disk_path(1), tmp / "d3.img");
    test_keys(" x");
    diskadd(DISKADD_INDEX);
    ASSERT_EQ(cat.nv, 2);
    EXPECT_STREQ(vol(1).name, "OTHER      ");
    map("A=" + tmp / "d1.img");
    test_keys(" N");
    diskadd(DISKADD_INDEX);
    EXPECT_EQ(drive_disk_path(1), tmp / "d1.img");
    EXPECT_EQ(test_keys_left(), 0);
}

TEST_F(Indexing, ReplacementCarriesCommentsOver) {
    const std::string img = image("k.img", "KEEP");
    map("A=" + img);
    test_keys(" x");
    diskadd(DISKADD_INDEX);
    ASSERT_EQ(cat.nv, 1);
    test_catalog::add_volume("OTHER"); // a disk after it, so the replaced one moves to the end
    for (unsigned i = 0; i < cat.nf; ++i) {
        file_rec& f = cat.files[i];
        const std::string line = rec_line(f);
        if (line.rfind("\\DOCS|README|TXT", 0) == 0) f.comment = test_catalog::dup("docs readme");
        if (line.rfind("Root||ID", 0) == 0) f.comment = test_catalog::dup("the disk itself");
        if (line.rfind("\\DOCS\\OLD|DATA|BIN", 0) == 0) f.category = test_catalog::dup("RANDOM");
        if (line.rfind("Root|README|TXT", 0) == 0) f.comment = test_catalog::dup("root readme");
    }
    // README.TXT in DOCS gets a new size; the root README.TXT moves into a subdirectory.
    shell("cd '" + tmp.path + "' && printf 'a longer text\\n' > readme.txt && mcopy -o -i '" + img +
          "' readme.txt ::/DOCS/ && mdel -i '" + img + "' ::/readme.txt && mcopy -i '" + img +
          "' readme.txt ::/EMPTY/");
    settings.ask_before_replacing = 1;
    test_keys(" N"); // refused: nothing changes
    diskadd(DISKADD_INDEX);
    EXPECT_EQ(cat.nv, 2);
    EXPECT_STREQ(vol(0).name, "KEEP       ");
    test_keys(" Yx");
    diskadd(DISKADD_INDEX);
    ASSERT_EQ(cat.nv, 2) << test_screen();
    EXPECT_STREQ(vol(0).name, "OTHER      ");
    EXPECT_STREQ(vol(1).name, "KEEP       ");
    EXPECT_NE(test_screen().find("Volume KEEP        replaced"), std::string::npos)
        << test_screen();
    std::map<std::string, std::string> comments, categories;
    for (unsigned i = 0; i < cat.nf; ++i) {
        const file_rec& f = cat.files[i];
        EXPECT_EQ(vol_index(f), 1);
        std::string key = std::string(cat.subdirs[f.dir].path) + "|" + f.name + "." + f.ext;
        if (f.comment) comments[key] = f.comment;
        if (f.category) categories[key] = f.category;
    }
    EXPECT_EQ(comments["\\DOCS|README.TXT"], "docs readme"); // same place, new size: kept
    EXPECT_EQ(comments["Root|.ID"], "the disk itself");
    EXPECT_EQ(comments.count("\\EMPTY|README.TXT"), 0u); // another directory: not kept
    EXPECT_EQ(categories["\\DOCS\\OLD|DATA.BIN"], "RANDOM");
    EXPECT_EQ(comments.size(), 2u);
}

TEST_F(Indexing, CarryingOverIntoAndOutOfArchives) {
    using test_catalog::add_dir;
    using test_catalog::add_rec;
    test_catalog::add_volume("OLD");
    const int d0 = add_dir("\\DOCS", 0);
    const int oz = add_rec("OLD", "ZIP", 0, d0);
    struct {
        const char* name;
        int old_member; // 1: the old record is a member of OLD.ZIP
        int new_member; // 1: the new one is a member of the new disk's archive
        bool same_size_date;
        const char* want; // the comment the new record ends up with
    } cases[] = {
        {"README", 0, 0, false, "README"},    // same place, new size: kept
        {"INTO", 0, 1, true, "INTO"},         // into an archive, unchanged: kept
        {"INTOCHG", 0, 1, false, nullptr},    // into an archive, changed: lost
        {"OUTOF", 1, 0, true, "OUTOF"},       // out of an archive, unchanged: kept
        {"OUTOFCHG", 1, 0, false, nullptr},   // out of an archive, changed: lost
        {"OTHERARC", 1, 1, true, nullptr},    // member of an archive of another name: lost
    };
    for (const auto& c : cases) {
        const int o = add_rec(c.name, "TXT", 0, d0, c.name, nullptr, c.old_member ? oz : -1);
        cat.files[o].size = 100;
        cat.files[o].date = 0x2000;
    }
    add_rec("", "ID", 0, 0, "disk comment", "DISKCAT");
    const unsigned nf0 = cat.nf;
    test_catalog::add_volume("OLD");
    const int d1 = add_dir("\\DOCS", 1);
    const int nz = add_rec("NEW", "ZIP", 1, d1);
    for (const auto& c : cases) {
        const int n = add_rec(c.name, "TXT", 1, d1, nullptr, nullptr, c.new_member ? nz : -1);
        cat.files[n].size = c.same_size_date ? 100 : 101;
        cat.files[n].date = 0x2000;
    }
    const int id = add_rec("", "ID", 1, 0, "own comment", "AUTO");
    ASSERT_EQ(carry_comments(0, nf0), 0);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const file_rec& f = cat.files[nz + 1 + i];
        if (cases[i].want)
            EXPECT_STREQ(f.comment, cases[i].want) << f.name;
        else
            EXPECT_EQ(f.comment, nullptr) << f.name;
    }
    // A comment already there stays; the old category replaces the automatic one.
    EXPECT_STREQ(cat.files[id].comment, "own comment");
    EXPECT_STREQ(cat.files[id].category, "DISKCAT");
    EXPECT_EQ(cat.files[nz].comment, nullptr);
}

// Names that recur on one disk: each new record takes the comments of the
// old records of its own place only. Where several old records match one new
// record, the first old comment stays and the last old category wins.
TEST_F(Indexing, CarryingOverMatchesRecurringNamesByPlace) {
    using test_catalog::add_dir;
    using test_catalog::add_rec;
    struct rec {
        const char* dir;
        const char* archive; // the archive (in dir) the record is a member of, or null
        const char* name;
        uint32_t size;
        const char* comment;  // old: its comment; new: the one it must end with
        const char* category; // the same for the category
    };
    // Archives are the records named *.ZIP below; members follow them.
    const rec olds[] = {
        {"\\A", nullptr, "README.TXT", 1, "readme a", nullptr},
        {"\\B", nullptr, "README.TXT", 2, "readme b", "B"},
        {"\\A", nullptr, "X.ZIP", 3, nullptr, nullptr},
        {"\\A", "X.ZIP", "FILE_ID.DIZ", 4, "diz x", "X"},
        {"\\A", "X.ZIP", "DOC.TXT", 5, "doc member", "MEMBER"},
        {"\\A", nullptr, "Y.ZIP", 6, nullptr, nullptr},
        {"\\A", "Y.ZIP", "FILE_ID.DIZ", 7, "diz y", nullptr},
        {"\\B", nullptr, "X.ZIP", 8, nullptr, nullptr},
        {"\\B", "X.ZIP", "FILE_ID.DIZ", 9, "diz bx", nullptr},
        {"\\A", nullptr, "DOC.TXT", 5, "doc plain", "PLAIN"},
    };
    const rec news[] = {
        {"\\A", nullptr, "X.ZIP", 30, nullptr, nullptr},
        {"\\A", "X.ZIP", "FILE_ID.DIZ", 40, "diz x", "X"},       // same archive, new size
        {"\\A", "X.ZIP", "DOC.TXT", 5, "doc member", "PLAIN"},   // also the plain one, unchanged
        {"\\B", nullptr, "README.TXT", 20, "readme b", "B"},
        {"\\A\\SUB", nullptr, "README.TXT", 1, nullptr, nullptr}, // a place the old disk lacks
        {"\\A", nullptr, "README.TXT", 10, "readme a", nullptr},
        {"\\A", nullptr, "Y.ZIP", 60, nullptr, nullptr},
        {"\\A", "Y.ZIP", "FILE_ID.DIZ", 70, "diz y", nullptr},
        {"\\A", nullptr, "Z.ZIP", 61, nullptr, nullptr},
        {"\\A", "Z.ZIP", "FILE_ID.DIZ", 7, nullptr, nullptr},      // no archive of that name before
        {"\\B", nullptr, "X.ZIP", 80, nullptr, nullptr},
        {"\\B", "X.ZIP", "FILE_ID.DIZ", 90, "diz bx", nullptr},
        {"\\A", nullptr, "DOC.TXT", 5, "doc member", "PLAIN"},    // the member moved out, unchanged
        {"\\A", nullptr, "FILE_ID.DIZ", 4, "diz x", "X"},         // out of X.ZIP, unchanged
    };
    const auto add = [&](const rec* recs, size_t count, int vol) {
        std::map<std::string, int> dirs, archives;
        for (size_t i = 0; i < count; ++i) {
            const rec& r = recs[i];
            if (!dirs.count(r.dir)) dirs[r.dir] = add_dir(r.dir, vol);
            const std::string full = r.name;
            const size_t dot = full.find('.');
            const std::string name = full.substr(0, dot), ext = full.substr(dot + 1);
            const int arc = r.archive ? archives.at(std::string(r.dir) + "|" + r.archive) : -1;
            const bool is_old = recs == olds;
            const int n = add_rec(name.c_str(), ext.c_str(), vol, dirs[r.dir], is_old ? r.comment : nullptr,
                                  is_old ? r.category : nullptr, arc);
            cat.files[n].size = r.size;
            cat.files[n].date = 0x2000;
            if (ext == "ZIP") archives[std::string(r.dir) + "|" + r.name] = n;
        }
    };
    test_catalog::add_volume("OLD");
    add(olds, std::size(olds), 0);
    const unsigned nf0 = cat.nf;
    test_catalog::add_volume("OLD");
    add(news, std::size(news), 1);
    ASSERT_EQ(carry_comments(0, nf0), 0);
    for (size_t i = 0; i < std::size(news); ++i) {
        const file_rec& f = cat.files[nf0 + i];
        const std::string where = std::string(news[i].dir) + " " + (news[i].archive ? news[i].archive : "") + " " +
                                  news[i].name;
        EXPECT_STREQ(f.comment ? f.comment : "(none)", news[i].comment ? news[i].comment : "(none)") << where;
        EXPECT_STREQ(f.category ? f.category : "(none)", news[i].category ? news[i].category : "(none)") << where;
    }
}

TEST_F(Indexing, SickDiskKeepsTheOldCopy) {
    const std::string img = image("s.img", "ABC");
    map("A=" + img);
    test_keys(" x");
    diskadd(DISKADD_INDEX);
    ASSERT_EQ(cat.nv, 1);
    const unsigned old_nf = cat.nf;
    // Cut the image behind the root directory: the subdirectories are gone.
    ASSERT_EQ(truncate(img.c_str(), 33 * 512), 0);
    cat.unsaved = false; // as after a save
    test_keys(" k");
    diskadd(DISKADD_INDEX);
    ASSERT_EQ(cat.nv, 2) << test_screen();
    EXPECT_TRUE(cat.unsaved); // the kept half disk is new data
    EXPECT_STREQ(vol(0).name, "ABC        ");
    EXPECT_STREQ(vol(1).name, "Sick Disk  ");
    EXPECT_GT(cat.nf, old_nf); // the root's files were read before the error
    EXPECT_EQ(vol(1).files, 4);
    const std::string screen = test_screen();
    EXPECT_NE(screen.find("Sector not found error reading disk."), std::string::npos) << screen;
    EXPECT_NE(screen.find("Any previous indexing of this disk has been preserved."),
              std::string::npos);
    EXPECT_EQ(dos_crit_hook, nullptr); // the hook is off again
}

TEST_F(Indexing, SickDiskKeepsTheFilesBeforeABadClusterOfADirectory) {
    // MANY holds 40 files in three 512-byte clusters; its first cluster's
    // FAT entry is made to point outside the volume, so the second cannot
    // be read.
    const std::string img = tmp / "m.img";
    int rc = 0;
    shell(
        "cd '" + tmp.path + "' && mkfs.fat -n BAD -C m.img 1440 && mmd -i m.img ::/MANY && " +
            "for i in $(seq -w 1 40); do echo $i > F$i.TXT; done && mcopy -i m.img F*.TXT ::/MANY",
        &rc);
    ASSERT_EQ(rc, 0);
    {
        const int fd = open(img.c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        fat_source src;
        src.fd = fd;
        src.size = 1440 * 1024;
        fat_volume v;
        uint32_t many = 0;
        ASSERT_EQ(fat_mount(src, v), FAT_OK);
        ASSERT_EQ(fat_find_dir(v, {"MANY"}, &many), FAT_OK);
        for (uint32_t k = 0; k < v.fat_count; ++k) {
            const off_t at =
                (v.reserved_sectors + k * v.fat_sectors) * v.bytes_per_sector + many + many / 2;
            uint8_t w[2];
            ASSERT_EQ(pread(fd, w, 2, at), 2);
            if (many & 1) {
                w[0] = static_cast<uint8_t>((w[0] & 0x0F) | 0x00);
                w[1] = 0xF0;
            } else {
                w[0] = 0x00;
                w[1] = static_cast<uint8_t>((w[1] & 0xF0) | 0x0F);
            }
            ASSERT_EQ(pwrite(fd, w, 2, at), 2);
        }
        close(fd);
    }
    map("A=" + img);
    test_keys(" k");
    diskadd(DISKADD_INDEX);
    ASSERT_EQ(cat.nv, 1) << test_screen();
    EXPECT_STREQ(vol(0).name, "Sick Disk  ");
    // The disk's .ID, MANY's .ID and F01 .. F14 of the first cluster.
    const std::vector<std::string> recs = records();
    ASSERT_EQ(recs.size(), 16u) << test_screen();
    EXPECT_EQ(recs[2].substr(0, 16), "\\MANY|F01|TXT|3|");
    EXPECT_EQ(recs[15].substr(0, 16), "\\MANY|F14|TXT|3|");
    const std::string screen = test_screen();
    EXPECT_NE(screen.find("Read fault error reading disk."), std::string::npos) << screen;
    EXPECT_EQ(screen.find("No files found in A:\\MANY"), std::string::npos) << screen;
}

TEST_F(Indexing, ADirectoryWhoseFirstClusterFailsIsNoEmptyDirectory) {
    // MANY's entry in the root points outside the volume: nothing of it can
    // be read, which is a disk error, not "No files found".
    const std::string img = tmp / "f.img";
    int rc = 0;
    shell("cd '" + tmp.path + "' && mkfs.fat -n BAD -C f.img 1440 && mmd -i f.img ::/MANY && " +
              "echo 1 > F1.TXT && mcopy -i f.img F1.TXT ::/MANY",
          &rc);
    ASSERT_EQ(rc, 0);
    {
        const int fd = open(img.c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        fat_source src;
        src.fd = fd;
        src.size = 1440 * 1024;
        fat_volume v;
        ASSERT_EQ(fat_mount(src, v), FAT_OK);
        std::vector<fat_dirent> root;
        ASSERT_EQ(fat_read_dir(v, 0, root), FAT_OK);
        ASSERT_EQ(root.size(), 2u); // the label and MANY
        const uint8_t outside[2] = {0xF0, 0x0F};
        ASSERT_EQ(pwrite(fd, outside, 2, static_cast<off_t>(root[1].offset + 26)), 2);
        close(fd);
    }
    map("A=" + img);
    test_keys(" k");
    diskadd(DISKADD_INDEX);
    ASSERT_EQ(cat.nv, 1) << test_screen();
    EXPECT_STREQ(vol(0).name, "Sick Disk  ");
    EXPECT_EQ(records().size(), 2u) << "the disk's and MANY's .ID entries\n" << test_screen();
    const std::string screen = test_screen();
    EXPECT_NE(screen.find("Read fault error reading disk."), std::string::npos) << screen;
    EXPECT_EQ(screen.find("No files found in A:\\MANY"), std::string::npos) << screen;
}

TEST_F(Indexing, ADirectoryThatLeadsBackUpIsDamageNotAnEmptySubdirectory) {
    const std::string img = image("o.img", "LOOPED");
    // DOCS\OLD is made to point at DOCS itself.
    {
        const int fd = open(img.c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        fat_source src;
        src.fd = fd;
        src.size = static_cast<uint64_t>(lseek(fd, 0, SEEK_END));
        fat_volume fv;
        ASSERT_EQ(fat_mount(src, fv), FAT_OK);
        uint32_t docs = 0;
        ASSERT_EQ(fat_find_dir(fv, {"DOCS"}, &docs), FAT_OK);
        std::vector<fat_dirent> list;
        ASSERT_EQ(fat_read_dir(fv, docs, list), FAT_OK);
        bool patched = false;
        for (const fat_dirent& d : list)
            if (std::memcmp(d.raw, "OLD        ", 11) == 0) {
                const uint8_t lo[2] = {static_cast<uint8_t>(docs), static_cast<uint8_t>(docs >> 8)};
                patched = pwrite(fd, lo, 2, static_cast<off_t>(d.offset + 26)) == 2;
            }
        close(fd);
        ASSERT_TRUE(patched);
    }
    map("A=" + img);
    test_keys(" k"); // the sick-disk message waits
    diskadd(DISKADD_INDEX);
    ASSERT_EQ(cat.nv, 1) << test_screen();
    EXPECT_STREQ(vol(0).name, "Sick Disk  ");
    const std::string screen = test_screen();
    EXPECT_NE(screen.find("Read fault error reading disk."), std::string::npos) << screen;
    EXPECT_EQ(screen.find("A:\\DOCS\\OLD"), std::string::npos) << screen;
    for (unsigned i = 1; i < cat.ns; ++i)
        EXPECT_STRNE(cat.subdirs[i].path, "\\DOCS\\OLD");
    bool docs_files = false;
    for (const std::string& r : records())
        docs_files |= r.rfind("\\DOCS|README|TXT", 0) == 0;
    EXPECT_TRUE(docs_files); // the files of DOCS were read before its subdirectories
}

TEST_F(Indexing, HiddenAndBackedUpFilters) {
    const std::string img = image("h.img", "FILTERS");
    map("A=" + img);
    settings.index_hidden_files = 0;
    test_keys(" x");
    diskadd(DISKADD_INDEX);
    EXPECT_EQ(records(), expected_from_mdir(img, {"HIDDEN"}));
    cat.nv = 0;
    test_catalog::tables(3000, 600, 300);
    settings.index_hidden_files = 1;
    settings.ignore_backed_up = 1;
    // A root file whose archive attribute is clear is left out as well.
    shell("mattrib -i '" + img + "' -a ::/data.bin");
    test_keys(" x");
    diskadd(DISKADD_INDEX);
    // mmd makes directories without the archive bit: none is entered.
    std::vector<std::string> want = {"Root||ID|0|0000-00-00|0:00"};
    for (const std::string& l : expected_from_mdir(img))
        if (l.rfind("Root|", 0) == 0 && l != want[0] && l.rfind("Root|DATA|", 0) != 0)
            want.push_back(l);
    EXPECT_EQ(records(), want);
    EXPECT_EQ(vol(0).subdirs, 0);
}

TEST_F(Indexing, FileLimitReachedMidDirectory) {
    const std::string img = image("l.img", "LIMITS");
    map("A=" + img);
    test_catalog::tables(5, 600, 300);
    test_keys(" kx"); // read; the limit message waits for a key; the next prompt ends
    diskadd(DISKADD_INDEX);
    ASSERT_EQ(cat.nv, 1);
    EXPECT_EQ(cat.nf, 4);
    EXPECT_EQ(vol(0).files, 3);
    EXPECT_EQ(vol(0).subdirs, 0);
    const std::string screen = test_screen();
    const size_t first = screen.find("Reached limit of 5 files");
    ASSERT_NE(first, std::string::npos) << screen;
    EXPECT_EQ(screen.find("Reached limit of 5 files", first + 1), std::string::npos);
}

/// A directory drive whose tree prints 31 "No files found" lines at the
/// default 25 rows, so that indexing it pauses once with "--More--": the
/// empty root, D01 to D30 empty, D31 holding LAST.TXT.
static std::string pausing_tree(const scratch_dir& host) {
    std::string cmd = "cd '" + host.path + "' && printf 'PAUSING\\n' > .kvdlabel";
    for (int i = 1; i <= 31; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "D%02d", i);
        cmd += std::string(" && mkdir ") + name;
    }
    shell(cmd + " && printf 'x' > D31/LAST.TXT");
    return host.path;
}

static bool recorded(const char* name) {
    for (unsigned i = 0; i < cat.nf; ++i)
        if (!std::strcmp(cat.files[i].name, name)) return true;
    return false;
}

TEST_F(Indexing, CtrlCAtAPauseStopsTheSearchesButListedSubdirectoriesGetEntries) {
    scratch_dir host;
    map("A=" + pausing_tree(host));
    test_keys(" ");
    test_key(KEY_CTRL_C); // at the "--More--" pause
    test_keys("x");
    diskadd(DISKADD_INDEX);
    ASSERT_EQ(cat.nv, 1) << test_screen(); // counted with what was read
    EXPECT_FALSE(recorded("LAST"));
    EXPECT_EQ(cat.ns, 32); // every subdirectory of the root was listed before the pause
    EXPECT_STREQ(cat.subdirs[31].path, "\\D31");
    EXPECT_NE(test_screen().find("No files found in A:\\D31\\*.*"), std::string::npos)
        << test_screen();
    ctrlc_hit = 0;

    // A Ctrl-C left from before the disk does not stop its reading.
    test_catalog::tables(3000, 600, 300);
    ctrlc_hit = 1;
    test_keys(" kx");
    diskadd(DISKADD_INDEX);
    ASSERT_EQ(cat.nv, 1);
    EXPECT_TRUE(recorded("LAST"));
}

TEST_F(Indexing, WithKvdautoTheIndexingOutputRunsOnWithoutMorePauses) {
    // A tree whose "No files found" lines fill the screen: unattended, the
    // pause passes by itself (a key read here would run the script out).
    scratch_dir host, chg;
    shell("cp -a '" + pausing_tree(host) + "' '" + chg.path + "/d1'");
    struct {
        const char* what;
        std::string drive;
        const char* keys;
    } rows[] = {
        {"changer", chg.path + "/d*", ""},
        {"directory drive", chg.path + "/d1", " x"},
    };
    test_console_start(METHOD_DOS); // everything shown is in the stream
    setenv("KVDAUTO", "Y", 1);
    for (const auto& r : rows) {
        test_catalog::tables(3000, 600, 300);
        map("A=" + r.drive);
        test_keys(r.keys);
        test_stream_clear();
        diskadd(DISKADD_INDEX);
        EXPECT_EQ(test_stream_text().find("--More--"), std::string::npos) << r.what;
        EXPECT_EQ(test_script_overruns(), 0) << r.what;
        ASSERT_EQ(cat.nv, 1) << r.what << test_screen();
        EXPECT_TRUE(recorded("LAST")) << r.what;
        EXPECT_EQ(cat.ns, 32) << r.what;
        EXPECT_EQ(test_keys_left(), 0) << r.what;
    }
    // A listing the operator asked for still waits when the screen is full
    // (40 names: one pause).
    scratch_dir flat;
    std::string cmd = "cd '" + flat.path + "'";
    for (int i = 0; i < 40; ++i)
        cmd += " && touch f" + std::to_string(i);
    shell(cmd);
    map("A=" + flat.path);
    scr_clear(TO_SCREEN);
    test_keys("k");
    test_stream_clear();
    diskadd(DISKADD_LIST);
    unsetenv("KVDAUTO");
    EXPECT_NE(test_stream_text().find("--More--"), std::string::npos) << test_stream_text();
    EXPECT_EQ(test_keys_left(), 0);
    EXPECT_NE(test_stream_text().find("  F39"), std::string::npos) << test_stream_text();
}

TEST_F(Indexing, AReadingCutShortDoesNotReplaceTheOldCopy) {
    scratch_dir host;
    const std::string tree = pausing_tree(host);
    const std::string img = image("p.img", "PARTLY");
    struct {
        const char* what;
        std::string drive;
        int files, subdirs;   // table sizes
        const char* first;    // keys of the complete first reading
        std::vector<uint16_t> again; // keys of the reading that is cut short
        const char* shown;
        int mode = DISKADD_INDEX;
    } rows[] = {
        // 12 records and 3 subdirectories: the second reading needs 12 more.
        {"file limit", img, 20, 600, " x", {' ', 'k'}, "Reached limit of 20 files"},
        {"subdirectory limit", img, 3000, 5, " x", {' ', 'k'}, "Reached limit of 5 subdirectories"},
        {"Ctrl-C", tree, 3000, 600, " kx", {' ', KEY_CTRL_C}, nullptr},
        {"dummy entry's tree", img, 3000, 5, " x", {' ', 'k'}, "Reached limit of 5 subdirectories",
         DISKADD_DUMMY},
    };
    settings.dummy_subdir_tree = 1;
    for (const auto& r : rows) {
        test_catalog::tables(r.files, r.subdirs, 300);
        map("A=" + r.drive);
        test_keys(r.first);
        diskadd(r.mode);
        ASSERT_EQ(cat.nv, 1) << r.what << test_screen();
        const std::vector<std::string> before = records();
        const unsigned ns = cat.ns;
        const volume_rec v = vol(0);
        cat.unsaved = false;
        scr_clear(TO_SCREEN);
        for (uint16_t k : r.again)
            test_key(k);
        diskadd(r.mode);
        ctrlc_hit = 0;
        const std::string screen = test_screen();
        if (r.shown) {
            EXPECT_NE(screen.find(r.shown), std::string::npos) << r.what << screen;
        }
        const std::string name(v.name);
        EXPECT_NE(screen.find("Volume " + name + " not replaced, disk only partly read"),
                  std::string::npos)
            << r.what << screen;
        EXPECT_EQ(screen.find(name + " replaced"), std::string::npos) << r.what;
        ASSERT_EQ(cat.nv, 1) << r.what;
        EXPECT_EQ(records(), before) << r.what;
        EXPECT_EQ(cat.ns, ns) << r.what;
        EXPECT_EQ(vol(0).files, v.files) << r.what;
        EXPECT_FALSE(cat.unsaved) << r.what;
        EXPECT_EQ(test_keys_left(), 0) << r.what; // the loop ended
    }
}

TEST_F(Indexing, ANewDiskReadInPartIsKeptAndSaysSo) {
    scratch_dir host;
    const std::string tree = pausing_tree(host);
    const std::string img = image("n.img", "NEWDISK");
    struct {
        const char* what;
        std::string drive;
        int files, subdirs;
        std::vector<uint16_t> keys;
        const char* shown; // null: the disk was read whole and nothing is said
        int mode = DISKADD_INDEX;
    } rows[] = {
        // The limit is told again when the next disk would be asked for.
        {"file limit", img, 8, 600, {' ', 'k', 'k'}, "Volume NEWDISK     only partly read"},
        {"subdirectory limit",
         img,
         3000,
         2,
         {' ', 'k', 'x'},
         "Volume NEWDISK     only partly read"},
        {"Ctrl-C",
         tree,
         3000,
         600,
         {' ', KEY_CTRL_C, 'x'},
         "Volume PAUSING     only partly read (Ctrl-C)"},
        {"dummy entry's tree",
         img,
         3000,
         2,
         {' ', 'k', 'x'},
         "Volume NEWDISK     only partly read",
         DISKADD_DUMMY},
        {"whole disk", img, 3000, 600, {' ', 'x'}, nullptr},
        {"whole tree", tree, 3000, 600, {' ', 'k', 'x'}, nullptr},
    };
    settings.dummy_subdir_tree = 1;
    for (const auto& r : rows) {
        test_catalog::tables(r.files, r.subdirs, 300);
        map("A=" + r.drive);
        scr_clear(TO_SCREEN);
        for (uint16_t k : r.keys)
            test_key(k);
        diskadd(r.mode);
        ctrlc_hit = 0;
        const std::string screen = test_screen();
        ASSERT_EQ(cat.nv, 1) << r.what << screen; // kept with what was read
        if (r.shown) {
            EXPECT_NE(screen.find(r.shown), std::string::npos) << r.what << screen;
            if (!std::strstr(r.shown, "Ctrl-C")) {
                EXPECT_EQ(screen.find("(Ctrl-C)"), std::string::npos) << r.what << screen;
            }
        } else {
            EXPECT_EQ(screen.find("partly read"), std::string::npos) << r.what << screen;
        }
        EXPECT_EQ(test_keys_left(), 0) << r.what;
        EXPECT_EQ(test_script_overruns(), 0) << r.what;
    }
}

TEST_F(Indexing, FullTablesEndTheLoopBeforeTheDiskIsAskedFor) {
    struct {
        int files, disks;
        int fill; // records put in the file table first
        const char* shown;
    } rows[] = {
        {10, 300, 10, "Reached limit of 10 files"}, // a loaded database filled the table
        {3000, 1, 0, "Reached limit of 1 disks"},
    };
    for (const auto& r : rows) {
        test_catalog::tables(r.files, 600, r.disks);
        test_catalog::add_volume("LOADED");
        for (int i = 0; i < r.fill; ++i)
            test_catalog::add_rec("F", "X", 0, 0);
        index_abort = false;
        scr_clear(TO_SCREEN);
        test_keys("k"); // the message waits for a key; no disk is asked for
        diskadd(DISKADD_INDEX);
        EXPECT_NE(test_screen().find(r.shown), std::string::npos) << test_screen();
        EXPECT_EQ(test_screen().find("Hit space bar"), std::string::npos) << test_screen();
        EXPECT_TRUE(index_abort);
        EXPECT_EQ(cat.nv, 1);
        EXPECT_EQ(cat.nf, r.fill);
        EXPECT_EQ(test_keys_left(), 0);
    }
}

TEST_F(Indexing, AskBeforeReplacingDefaultsToYes) {
    map("A=" + image("r.img", "ASKED"));
    test_keys(" x");
    diskadd(DISKADD_INDEX);
    ASSERT_EQ(cat.nv, 1);
    settings.ask_before_replacing = 1;
    test_key(' ');
    test_key(KEY_ENTER); // the default answer
    test_keys("x");
    diskadd(DISKADD_INDEX);
    EXPECT_NE(test_screen().find("This volume is already in the database, replace it? "),
              std::string::npos);
    EXPECT_NE(test_screen().find("Volume ASKED       replaced"), std::string::npos)
        << test_screen();
    EXPECT_EQ(cat.nv, 1);
    EXPECT_EQ(test_keys_left(), 0);
}

TEST_F(Indexing, EscOrAnEmptyNameAfterE) {
    const std::string img = image("q.img", "");
    map("A=" + img);
    struct {
        const char* what;
        uint16_t after_e;
        bool asked_again; // back to "Hit space bar" for the same drive
    } rows[] = {
        {"Esc", KEY_ESC, false},
        {"empty name", KEY_ENTER, true},
    };
    for (const auto& r : rows) {
        scr_clear(TO_SCREEN);
        test_keys(" E");
        test_key(r.after_e);
        if (r.asked_again) test_keys("x");
        diskadd(DISKADD_INDEX);
        const std::string screen = test_screen();
        const size_t name_question = screen.find("Enter name for this disk:");
        ASSERT_NE(name_question, std::string::npos) << r.what << screen;
        EXPECT_EQ(screen.find("Hit space bar", name_question) != std::string::npos, r.asked_again)
            << r.what << screen;
        EXPECT_EQ(cat.nv, 0) << r.what;
        EXPECT_EQ(cat.nf, 0) << r.what;
        EXPECT_EQ(test_keys_left(), 0) << r.what;
    }
}

TEST_F(Indexing, UnlabelledDiskQuestion) {
    const std::string img = image("n.img", "");
    map("A=" + img);
    test_key(' ');
    test_key(KEY_ENTER); // skip: the loop ends, nothing is added
    diskadd(DISKADD_INDEX);
    EXPECT_EQ(cat.nv, 0);
    EXPECT_EQ(cat.nf, 0);
    test_keys(" EHANDNAME\rx");
    diskadd(DISKADD_INDEX);
    ASSERT_EQ(cat.nv, 1) << test_screen();
    EXPECT_STREQ(vol(0).name, "HANDNAME   ");
    EXPECT_NE(test_screen().find("Name used but not written to disk"), std::string::npos);
    EXPECT_EQ(shell("mlabel -i '" + img + "' -s ::").find("HANDNAME"), std::string::npos);
    test_keys(" Lnewlab\rx");
    diskadd(DISKADD_INDEX);
    ASSERT_EQ(cat.nv, 2) << test_screen();
    EXPECT_STREQ(vol(1).name, "NEWLAB     ");
    EXPECT_NE(shell("mlabel -i '" + img + "' -s ::").find("NEWLAB"), std::string::npos);
    int rc = 0;
    shell("fsck.fat -n '" + img + "'", &rc);
    EXPECT_EQ(rc, 0);
    // D lists the disk and asks again; nothing is added.
    shell("mlabel -c -i '" + img + "' ::");
    scr_clear(TO_SCREEN);
    test_keys(" D");
    test_key(KEY_ENTER);
    diskadd(DISKADD_INDEX);
    EXPECT_EQ(cat.nv, 2);
    EXPECT_EQ(test_keys_left(), 0);
    EXPECT_NE(test_screen().find("A:\\EMPTY\\*.*"), std::string::npos) << test_screen();
}

TEST_F(Indexing, DrivesAlternateFromTheFirst) {
    map("A=" + image("a.img", "ONA") + ";B=" + image("b.img", "ONB"));
    settings.index_drive2 = 'B';
    test_keys("  x");
    diskadd(DISKADD_INDEX);
    ASSERT_EQ(cat.nv, 2);
    EXPECT_STREQ(vol(0).name, "ONA        ");
    EXPECT_STREQ(vol(1).name, "ONB        ");
    EXPECT_NE(test_screen().find("read next disk from drive B"), std::string::npos);

    // A listing with "D" does not flip the toggle: the next disk still comes from A:.
    map("A=" + image("u.img", "") + ";B=" + tmp.path + "/b.img");
    scr_clear(TO_SCREEN); // the listing fits on the screen: no "--More--"
    test_keys(" D EhandA\r x");
    diskadd(DISKADD_INDEX);
    ASSERT_EQ(cat.nv, 3) << test_screen(); // ONB read again replaces the first copy
    EXPECT_STREQ(vol(1).name, "HANDA      ");
    EXPECT_STREQ(vol(2).name, "ONB        ");
    EXPECT_EQ(test_keys_left(), 0);
}

TEST_F(Indexing, DummyEntries) {
    map("A=" + image("y.img", "DUMMY"));
    settings.make_id_entries = 0;
    diskadd(DISKADD_DUMMY);
    EXPECT_NE(test_screen().find("Must enable .ID entries to make dummy entries"),
              std::string::npos);
    EXPECT_EQ(cat.nv, 0);
    settings.make_id_entries = 1;
    settings.dummy_subdir_tree = 1;
    test_keys(" x");
    diskadd(DISKADD_DUMMY);
    ASSERT_EQ(cat.nv, 1);
    EXPECT_EQ(vol(0).files, 1);
    EXPECT_EQ(vol(0).boot, '?');
    EXPECT_EQ(vol(0).subdirs, 3);
    std::vector<std::string> want = {"Root||ID|0|0000-00-00|0:00", "\\DOCS||ID|0|0000-00-00|0:00",
                                     "\\DOCS\\OLD||ID|0|0000-00-00|0:00",
                                     "\\EMPTY||ID|0|0000-00-00|0:00"};
    EXPECT_EQ(records(), want);

    // Without the tree: the disk's own .ID entry only.
    settings.dummy_subdir_tree = 0;
    test_keys(" x");
    diskadd(DISKADD_DUMMY);
    ASSERT_EQ(cat.nv, 1); // the same name replaced the first dummy entry
    EXPECT_EQ(vol(0).files, 1);
    EXPECT_EQ(vol(0).subdirs, 0);
    EXPECT_EQ(vol(0).boot, '?');
    EXPECT_EQ(records(), std::vector<std::string>{"Root||ID|0|0000-00-00|0:00"});
    EXPECT_EQ(cat.ns, 1);
}

TEST_F(Indexing, EmptyDiskReportsItsRootOnce) {
    const std::string img = tmp / "e.img";
    shell("mkfs.fat -n BLANK -C '" + img + "' 360");
    map("A=" + img);
    settings.make_id_entries = 0;
    settings.auto_comment = 1;
    scr_clear(TO_SCREEN);
    test_keys(" x");
    diskadd(DISKADD_INDEX);
    settings.auto_comment = 0;
    ASSERT_EQ(cat.nv, 1) << test_screen();
    EXPECT_EQ(cat.nf, 0);
    EXPECT_NE(test_screen().find("No files for auto-commenting"), std::string::npos);
    EXPECT_EQ(vol(0).files, 0);
    EXPECT_EQ(vol(0).subdirs, 0);
    EXPECT_EQ(vol(0).boot, 'N');
    const std::string screen = test_screen();
    const size_t at = screen.find("No files found in A:\\*.*\n");
    ASSERT_NE(at, std::string::npos) << screen;
    EXPECT_EQ(screen.find("No files found", at + 1), std::string::npos) << screen;
}

TEST_F(Indexing, AutoCommentGetsTheNewDisksRecords) {
    map("A=" + image("c.img", "COMMENTS"));
    settings.auto_comment = 1;
    // Without the comment editor the step only fills the list.
    test_keys(" x");
    diskadd(DISKADD_INDEX);
    ASSERT_EQ(cat.nv, 1);
    EXPECT_EQ(cat.nsel, cat.nf);
    static std::vector<std::string> seen;
    seen.clear();
    auto_comment_hook = [] {
        for (unsigned i = 0; i < cat.nsel; ++i) {
            const file_rec& f = cat.files[cat.sel_list[i]];
            seen.push_back(std::to_string(vol_index(f)) + ":" + rec_line(f));
        }
    };
    // Indexed again: the list holds the new records after the old copy went.
    test_keys(" x");
    diskadd(DISKADD_INDEX);
    auto_comment_hook = nullptr;
    settings.auto_comment = 0;
    ASSERT_EQ(cat.nv, 1);
    std::vector<std::string> want;
    for (const std::string& r : records())
        want.push_back("0:" + r);
    EXPECT_EQ(seen, want);
    EXPECT_EQ(seen.size(), 12u); // the disk's .ID entry, 8 files, 3 subdirectory .ID entries
}

TEST_F(Indexing, StartingSubdirectory) {
    map("A=" + image("t.img", "START"));
    std::strcpy(settings.index_start_path, "A:docs\\  ");
    test_keys(" x");
    scr.menu_shown = true;
    diskadd(DISKADD_INDEX);
    EXPECT_STREQ(settings.index_start_path, "A:\\DOCS");
    EXPECT_FALSE(scr.menu_shown); // the menu is drawn again with the path as it now reads
    ASSERT_EQ(cat.nv, 1);
    EXPECT_EQ(vol(0).files, 4);
    EXPECT_EQ(vol(0).subdirs, 2);
    EXPECT_EQ(cat.files[0].dir, 0); // the disk's .ID entry stands for the root
    EXPECT_STREQ(cat.subdirs[cat.files[1].dir].path, "\\DOCS");
    std::strcpy(settings.index_start_path, "A:\\NOPE");
    const unsigned nf = cat.nf, ns = cat.ns;
    test_keys(" k");
    scr.menu_shown = true;
    diskadd(DISKADD_INDEX);
    EXPECT_TRUE(scr.menu_shown); // a path that needed nothing leaves the menu as it is
    EXPECT_EQ(cat.nv, 1);
    EXPECT_EQ(cat.nf, nf); // the disk's .ID entry made before the search is withdrawn
    EXPECT_EQ(cat.ns, ns);
    EXPECT_NE(test_screen().find("Starting subdirectory not found"), std::string::npos);
    std::strcpy(settings.index_start_path, "A:\\");
    test_keys(" x");
    diskadd(DISKADD_INDEX);
    EXPECT_STREQ(settings.index_start_path, "A:");
}

TEST_F(Indexing, ListingChangesNothing) {
    map("A=" + image("v.img", "LISTME"));
    std::strcpy(settings.index_start_path, "A:\\DOCS");
    diskadd(DISKADD_LIST);
    EXPECT_EQ(cat.nv, 0);
    EXPECT_EQ(cat.nf, 0);
    EXPECT_EQ(cat.ns, 1);
    const std::string screen = test_screen();
    EXPECT_NE(screen.find("Volume label is LISTME"), std::string::npos) << screen;
    EXPECT_NE(screen.find("A:\\DOCS\\OLD\\*.*"), std::string::npos) << screen;
    EXPECT_NE(screen.find("  COMMAND.COM"), std::string::npos) << screen;
}

TEST_F(Indexing, ListingPausesWhenTheScreenIsFull) {
    scratch_dir host;
    std::string cmd = "cd '" + host.path + "'";
    for (int i = 0; i < 40; ++i)
        cmd += " && touch f" + std::to_string(i);
    shell(cmd);
    map("A=" + host.path);
    test_keys("k");
    diskadd(DISKADD_LIST);
    EXPECT_EQ(test_keys_left(), 0);
    // The first page went when "--More--" cleared the screen.
    EXPECT_EQ(test_screen().find("Volume is not labeled"), std::string::npos) << test_screen();
    EXPECT_NE(test_screen().find("  F9"), std::string::npos) << test_screen();
}

TEST_F(Indexing, CtrlCTypedDuringAListingStopsItAtOnce) {
    scratch_dir host;
    std::string cmd = "cd '" + host.path + "' && mkdir SUB && touch SUB/inner";
    for (int i = 0; i < 40; ++i)
        cmd += " && touch f" + std::to_string(i);
    shell(cmd);
    map("A=" + host.path);
    test_key(KEY_CTRL_C); // typed while the names scroll by, before any pause
    diskadd(DISKADD_LIST);
    EXPECT_EQ(test_keys_left(), 0);
    const std::string screen = test_screen();
    // Stopped after the first name, without a "--More--" pause clearing the screen.
    EXPECT_NE(screen.find("Volume is not labeled"), std::string::npos) << screen;
    EXPECT_NE(screen.find("  F0"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("  F1"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("SUB"), std::string::npos) << screen;
    ctrlc_hit = 0;
}

TEST_F(Indexing, DirectoryDrive) {
    scratch_dir host;
    shell("cd '" + host.path +
          "' && mkdir -p 'My Documents/sub' && printf 'HOSTDISK\\n' > .kvdlabel"
          " && printf 'abc' > 'My Documents/report final.doc' && printf 'z' > .profile && printf "
          "'q' > readme");
    map("A=" + host.path);
    test_keys(" x");
    diskadd(DISKADD_INDEX);
    ASSERT_EQ(cat.nv, 1) << test_screen();
    EXPECT_STREQ(vol(0).name, "HOSTDISK   ");
    std::vector<std::string> got;
    for (unsigned i = 0; i < cat.nf; ++i) {
        const file_rec& f = cat.files[i];
        got.push_back(std::string(cat.subdirs[f.dir].path) + "|" + f.name + "|" + f.ext + "|" +
                      std::to_string(f.size));
    }
    std::vector<std::string> want = {"Root||ID|0", "Root|README||1", "\\MYDOCU~1||ID|0",
                                     "\\MYDOCU~1|REPORT~1|DOC|3", "\\MYDOCU~1\\SUB||ID|0"};
    EXPECT_EQ(got, want);
}

TEST_F(Indexing, ArchiveMembersAndAutoCategory) {
    // The README's sample floppy with its ZIP; a second disk whose only
    // COMMAND.COM lies inside an archive.
    const std::string sample = std::string(KV_SOURCE_DIR) + "/testdata/sample.img";
    const std::string boot = tmp / "boot.img";
    int rc = 0;
    shell("cd '" + tmp.path +
              "' && printf 'c' > COMMAND.COM && zip -q cmd.zip COMMAND.COM && mkfs.fat -n ZIPBOOT "
              "-C boot.img 360"
              " && mcopy -i boot.img cmd.zip ::",
          &rc);
    ASSERT_EQ(rc, 0);
    map("A=" + sample + ";B=" + boot);
    settings.index_drive2 = 'B';
    settings.archive_mode[ARCH_ZIP] = 1;
    settings.auto_category = 1;
    std::strcpy(settings.auto_category_string, "FLOPPY");
    settings.index_hidden_files = 0;
    test_keys("  x");
    diskadd(DISKADD_INDEX);
    ASSERT_EQ(cat.nv, 2) << test_screen();
    EXPECT_STREQ(vol(0).name, "SAMPLE DISK");
    int archive = -1;
    std::vector<std::string> members;
    for (unsigned i = 0; i < cat.nf; ++i) {
        const file_rec& f = cat.files[i];
        if (vol_index(f) != 0) continue;
        if (!std::strcmp(f.name, "BUNDLE")) archive = static_cast<int>(i);
        if (is_member(f)) {
            EXPECT_EQ(f.dir, archive);
            EXPECT_EQ(f.category, nullptr);
            members.push_back(std::string(f.name) + "." + f.ext);
        } else if (!is_id_entry(f) || f.dir != 0) {
            ASSERT_NE(f.category, nullptr) << f.name;
            EXPECT_STREQ(f.category, "FLOPPY");
            for (unsigned j = 0; j < i; ++j)
                EXPECT_NE(cat.files[j].category, f.category); // own copies
        }
        EXPECT_NE(std::strcmp(f.name, "SECRET"), 0); // hidden
    }
    EXPECT_EQ(members, (std::vector<std::string>{"NOTES.TXT", "DATA.CSV"}));
    EXPECT_EQ(vol(0).files, 8); // 6 files and 2 members
    EXPECT_EQ(vol(0).boot, 'N');
    EXPECT_STREQ(vol(1).name, "ZIPBOOT    ");
    EXPECT_EQ(vol(1).boot, 'N'); // COMMAND.COM only inside an archive
    EXPECT_EQ(vol(1).files, 2);
}

} // namespace

TEST_F(Indexing, UnattendedRunWalksAMixedChangerWithOneCall) {
    int rc = 0;
    shell("command -v genisoimage", &rc);
    if (rc != 0) GTEST_SKIP() << "SKIPPED: genisoimage is not installed";
    const std::string chg = tmp / "chg";
    shell("mkdir -p '" + chg + "' && mv '" + image("c1.img", "FLOPPY1") + "' '" +
          image("c2 no+label.img", "") + "' '" + chg + "'");
    shell("mkdir -p '" + tmp.path + "/cdsrc/SUB' && echo cd > '" + tmp.path +
          "/cdsrc/SUB/ON_CD.TXT' && genisoimage -quiet -V MY_CD_VOLUME -o '" + tmp.path +
          "/chg/c3.img' '" + tmp.path + "/cdsrc'");
    shell("mkdir -p '" + chg + "/c4 folder' && echo f > '" + chg + "/c4 folder/F.TXT'");
    map("A=" + chg + "/c*");
    setenv("KVDAUTO", "Y", 1);
    diskadd(DISKADD_INDEX); // no key at all
    unsetenv("KVDAUTO");
    ASSERT_EQ(cat.nv, 4) << test_screen();
    EXPECT_STREQ(vol(0).name, "FLOPPY1    ");
    EXPECT_STREQ(vol(1).name, "C2 NO_LABEL"); // from the file name, cut to 11
    EXPECT_STREQ(vol(2).name, "MY_CD~OLUME");
    EXPECT_STREQ(vol(3).name, "C4 FOLDER  ");
    bool on_cd = false;
    for (unsigned i = 0; i < cat.nf; ++i)
        on_cd |= std::strcmp(cat.files[i].name, "ON_CD") == 0 && vol_index(cat.files[i]) == 2;
    EXPECT_TRUE(on_cd);
    EXPECT_EQ(vol(2).free, 0u);
    EXPECT_EQ(test_keys_left(), 0);
    EXPECT_EQ(test_screen().find("Error reading drive"), std::string::npos) << test_screen();
    // The run ends on the last disk's lines, not on a question nobody answers.
    std::string shown = test_screen();
    shown.erase(shown.find_last_not_of(" \n") + 1);
    const std::string last_line = shown.substr(shown.rfind('\n') + 1);
    EXPECT_EQ(last_line.find("read next disk"), std::string::npos) << test_screen();

    // Every other question is still asked: replacing a catalogued disk.
    settings.ask_before_replacing = 1;
    drive_map_load(("A=" + chg + "/c1*").c_str());
    setenv("KVDAUTO", "Y", 1);
    scr_clear(TO_SCREEN);
    test_keys("N");
    diskadd(DISKADD_INDEX);
    unsetenv("KVDAUTO");
    EXPECT_EQ(cat.nv, 4);
    EXPECT_EQ(test_keys_left(), 0);
    EXPECT_NE(test_screen().find("This volume is already in the database, replace it?"),
              std::string::npos)
        << test_screen();

    // Without the variable every question waits for its key again.
    drive_map_load(("A=" + chg + "/c2*").c_str());
    test_keys(" ");
    test_key(KEY_ENTER);
    diskadd(DISKADD_INDEX);
    EXPECT_EQ(cat.nv, 4);
    EXPECT_EQ(test_keys_left(), 0);
}

TEST_F(Indexing, ArchivesOnACdAreReadThroughTheImage) {
    // A ZIP in a subdirectory of an ISO image (genisoimage, level 2 for the
    // long name) is read member by member from the image; the members are
    // those `unzip -Z1` lists.
    int rc = 0;
    shell("command -v genisoimage && command -v zip && command -v unzip", &rc);
    if (rc != 0) GTEST_SKIP() << "SKIPPED: genisoimage, zip or unzip is not installed";
    const std::string made =
        shell("cd '" + tmp.path +
                  "' && mkdir -p cd/TOOLS && printf 'one' > ONE.TXT && head -c 5000 /dev/urandom "
                  "> TWO.BIN && zip -q cd/TOOLS/archive_of_two.zip ONE.TXT TWO.BIN && genisoimage "
                  "-quiet -iso-level 2 -V ZIPCD -o cd.iso cd",
              &rc);
    ASSERT_EQ(rc, 0) << made;
    map("A=" + tmp.path + "/cd.iso");
    settings.archive_mode[ARCH_ZIP] = 1;
    test_keys(" x");
    diskadd(DISKADD_INDEX);
    ASSERT_EQ(cat.nv, 1) << test_screen();
    EXPECT_STREQ(vol(0).name, "ZIPCD      ");
    std::vector<std::string> members;
    bool archive = false;
    for (unsigned i = 0; i < cat.nf; ++i) {
        const file_rec& f = cat.files[i];
        archive |= std::strcmp(f.name, "ARCHIV~1") == 0 && std::strcmp(f.ext, "ZIP") == 0;
        if (is_member(f)) members.push_back(std::string(f.name) + "." + f.ext);
    }
    EXPECT_TRUE(archive) << test_screen();
    EXPECT_EQ(members, (std::vector<std::string>{"ONE.TXT", "TWO.BIN"})) << test_screen();
    EXPECT_EQ(shell("unzip -Z1 '" + tmp.path + "/cd/TOOLS/archive_of_two.zip'"),
              "ONE.TXT\nTWO.BIN\n");
    EXPECT_EQ(test_screen().find("corrupted"), std::string::npos) << test_screen();
}

namespace {

TEST_F(Indexing, ADiskBeyondTheStandardCountsIndexesSavesExtendedReloadsAndMerges) {
    // 200 directories of 200 files: 40,000 files, beyond what the standard
    // format holds, indexed into unlimited tables.
    scratch_dir host;
    shell("cd '" + host.path + "' && printf 'BIGDISK\\n' > .kvdlabel");
    for (int d = 0; d < 200; ++d) {
        const std::string dir = host.path + "/D" + std::to_string(d);
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
        for (int f = 0; f < 200; ++f) {
            const int fd = open((dir + "/F" + std::to_string(f) + ".TXT").c_str(),
                                O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ASSERT_GE(fd, 0);
            close(fd);
        }
    }
    test_catalog::tables(0, 0, 0);
    map("A=" + host.path);
    test_keys(" x");
    diskadd(DISKADD_INDEX);
    ASSERT_EQ(cat.nv, 1u) << test_screen();
    EXPECT_EQ(cat.nf, 40000u + 201) << "every file and a .ID entry per directory";
    EXPECT_EQ(cat.ns, 201u);
    EXPECT_EQ(test_stream_text().find("Reached limit"), std::string::npos);
    const std::vector<std::string> indexed = records();

    const std::string db = host.path + "/BIG.DIR";
    std::strcpy(file_names.db_name, db.c_str());
    std::string asked;  // the screen when the answer is read
    test_before_key([&](int left) {
        if (left == 1) asked = test_screen();
    });
    test_keys("\rY");
    save_db();
    test_before_key(nullptr);
    ASSERT_TRUE(cat.unsaved == false) << test_screen();
    EXPECT_NE(asked.find("Database size requires the extended format"), std::string::npos) << asked;
    std::ifstream in(db, std::ios::binary);
    std::string magic;
    std::getline(in, magic);
    EXPECT_EQ(magic, "KVEXTEND");

    test_keys("N\r");  // not a merge; the name as it is
    getkvd(0);
    EXPECT_EQ(records(), indexed);
    // A merge of the same file. The merge's duplicate listing (a reports
    // hook, installed or not by what the test program links) is not what
    // this test looks at: it is switched off for the merge.
    void (*duplicate_check)() = merge_duplicate_check;
    merge_duplicate_check = nullptr;
    test_keys("Y\r");
    getkvd(0);
    merge_duplicate_check = duplicate_check;
    EXPECT_EQ(cat.nv, 2u);
    EXPECT_EQ(cat.nf, 2 * (40000u + 201));
    EXPECT_EQ(cat.ns, 2 * 201u - 1);
    EXPECT_EQ(records(40201, 80402), indexed);
    EXPECT_TRUE(cat.unsaved);
}

} // namespace

namespace {

/// The disk's own .ID entry (the root's) of volume `v`, or null.
const file_rec* disk_id_entry(int v) {
    for (unsigned i = 0; i < cat.nf; ++i) {
        const file_rec& f = cat.files[i];
        if (static_cast<int>(vol_index(f)) == v && is_id_entry(f) && f.dir < cat.ns &&
            std::strcmp(cat.subdirs[f.dir].path, "Root") == 0)
            return &f;
    }
    return nullptr;
}

/// The volume whose name is `name` (blank-padded to 11), or -1.
int vol_named(const char* name) {
    for (unsigned v = 0; v < cat.nv; ++v)
        if (std::strcmp(cat.vols[v].name, name) == 0) return static_cast<int>(v);
    return -1;
}

bool on_volume(const char* file, int v) {
    for (unsigned i = 0; i < cat.nf; ++i)
        if (std::strcmp(cat.files[i].name, file) == 0 &&
            static_cast<int>(vol_index(cat.files[i])) == v)
            return true;
    return false;
}

} // namespace

TEST_F(Indexing, LongLabelsKeepTheirEndsAndTheWholeLabelAsTheDisksComment) {
    int rc = 0;
    shell("command -v genisoimage", &rc);
    if (rc != 0) GTEST_SKIP() << "SKIPPED: genisoimage is not installed";
    test_console_start(4, 100, 80); // every disk's lines stay on the screen
    settings.make_id_entries = 1;
    settings.ask_before_replacing = 0;
    settings.index_hidden_files = 1;
    // Two CDs of one numbered set, a directory with a long .kvdlabel line, an
    // unlabelled image with a long file name and a label of exactly 11.
    const std::string chg = tmp / "chg";
    const std::string long_file =
        "c4 the complete collection of shareware utilities for the office vol 7";
    const std::string made = shell(
        "cd '" + tmp.path +
            "' && mkdir -p chg s1 s2 'chg/c3 photos' && echo 1 > s1/G1.TXT && echo 2 > "
            "s2/G2.TXT && genisoimage -quiet -V GAMES_COLLECTION_1 -o chg/c1.iso s1 && genisoimage "
            "-quiet -V GAMES_COLLECTION_2 -o chg/c2.iso s2 && printf 'Holiday Photos 2001 Disc 2 "
            "\\n' > "
            "'chg/c3 photos/.kvdlabel' && echo p > 'chg/c3 photos/P.JPG'",
        &rc);
    ASSERT_EQ(rc, 0) << made;
    shell("mv '" + image("c4.img", "") + "' '" + chg + "/" + long_file + ".img' && mv '" +
          image("c5.img", "ELEVENCHARS") + "' '" + chg + "'");
    map("A=" + chg + "/c*");
    setenv("KVDAUTO", "Y", 1);
    diskadd(DISKADD_INDEX);
    unsetenv("KVDAUTO");
    ASSERT_EQ(cat.nv, 5) << test_screen();
    const std::string shown = test_screen();
    const struct {
        const char* name;
        const char* whole; // the .ID entry's comment; null: none
        const char* file;  // a file of the disk
    } disks[] = {
        {"GAMES~ION_1", "GAMES_COLLECTION_1", "G1"},
        {"GAMES~ION_2", "GAMES_COLLECTION_2", "G2"},
        {"Holid~isc 2", "Holiday Photos 2001 Disc 2", "P"},
        // From the file name, cut to 64 as a comment.
        {"C4 TH~VOL 7", "C4 THE COMPLETE COLLECTION OF SHAREWARE UTILITIES FOR THE OFFICE", "DATA"},
        {"ELEVENCHARS", nullptr, "DATA"},
    };
    for (const auto& d : disks) {
        const int v = vol_named(d.name);
        ASSERT_GE(v, 0) << d.name << "\n" << shown;
        EXPECT_TRUE(on_volume(d.file, v)) << d.name;
        const file_rec* id = disk_id_entry(v);
        ASSERT_NE(id, nullptr) << d.name;
        if (d.whole) {
            EXPECT_STREQ(id->comment, d.whole) << d.name;
            EXPECT_NE(shown.find(std::string("Volume name: ") + d.name + " (" +
                                 std::string(d.whole).substr(0, 40)),
                      std::string::npos)
                << d.name << "\n"
                << shown;
        } else {
            EXPECT_EQ(id->comment, nullptr) << d.name;
            EXPECT_NE(shown.find(std::string("Volume name: ") + d.name + "\n"), std::string::npos)
                << shown;
        }
    }
    EXPECT_EQ(test_keys_left(), 0);

    // The same shortened name again: the replace question is asked although
    // the setting says not to, in an unattended run too; No keeps the disk.
    const std::vector<std::string> before = records();
    map("A=" + chg + "/c1*");
    setenv("KVDAUTO", "Y", 1);
    scr_clear(TO_SCREEN);
    test_keys("N");
    diskadd(DISKADD_INDEX);
    unsetenv("KVDAUTO");
    EXPECT_NE(test_screen().find("This volume is already in the database, replace it?"),
              std::string::npos)
        << test_screen();
    EXPECT_EQ(test_keys_left(), 0);
    EXPECT_EQ(records(), before);

    // Yes replaces it; a comment the operator gave the disk stays its comment.
    const int first = vol_named("GAMES~ION_1");
    file_rec* id = const_cast<file_rec*>(disk_id_entry(first));
    std::free(id->comment);
    id->comment = strdup("the operator's own words");
    map("A=" + chg + "/c1*");
    test_keys(" Yx");
    diskadd(DISKADD_INDEX);
    ASSERT_EQ(cat.nv, 5) << test_screen();
    const int again = vol_named("GAMES~ION_1");
    ASSERT_GE(again, 0);
    EXPECT_STREQ(disk_id_entry(again)->comment, "the operator's own words");
    EXPECT_STREQ(disk_id_entry(vol_named("GAMES~ION_2"))->comment, "GAMES_COLLECTION_2");
    EXPECT_EQ(test_keys_left(), 0);
}

TEST(RemoveVolumeNoted, ShowsTheNameAsStoredThenRemoves) {
    struct row {
        const char* name;
        int from;
        int result;
        const char* shown; ///< the whole output; empty when not found
        uint32_t disks_left;
    } rows[] = {
        {"SECOND     ", 0, 0, "Volume SECOND      replaced ", 2},
        {"SECOND     ", 2, 1, "", 3},
        {"NOSUCH     ", 0, 1, "", 3},
    };
    for (const row& r : rows) {
        test_console_start(METHOD_DOS, 25, 80);
        test_catalog::tables(100, 50, 10);
        test_catalog::add_volume("FIRST");
        test_catalog::add_volume("SECOND");
        test_catalog::add_volume("THIRD");
        test_catalog::add_rec("A", "TXT", 1, 0);
        EXPECT_EQ(remove_volume_noted(r.name, "replaced ", r.from), r.result) << r.name;
        EXPECT_EQ(test_stream_text(), r.shown) << r.name << r.from;
        EXPECT_EQ(cat.nv, r.disks_left) << r.name << r.from;
        EXPECT_EQ(cat.nf, r.result == 0 ? 0u : 1u) << "the disk's files go with it";
        catalog_reset();
    }
}
