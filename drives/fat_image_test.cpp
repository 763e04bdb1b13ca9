// The FAT reader against images made by mkfs.fat and mtools: what dos_find,
// the free-space query, the label and dos_open give must agree with mdir,
// mlabel and the files copied in; label writes must pass fsck.fat.

#include "drives/fat_image.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>
#include <set>

#include "drives/disks.h"
#include "drives/dosfile.h"
#include "testing/test_floppy.h"
#include "testing/test_shell.h"

namespace {

/// Every entry of the drive, depth first, one line each; a bounded depth so
/// that a reader fault cannot make the test hang.
void walk(const std::string& dos_dir, const std::string& shown, std::vector<std::string>& out,
          int depth = 0) {
    ASSERT_LT(depth, 16);
    std::vector<dos_entry> list;
    dos_find((dos_dir + "*.*").c_str(), FA_HIDDEN | FA_SYSTEM | FA_DIREC, list);
    for (const dos_entry& e : list)
        out.push_back(floppy_entry_line(shown, e));
    for (const dos_entry& e : list)
        if ((e.attr & FA_DIREC) && e.name[0] != '.')
            walk(dos_dir + e.name + "\\",
                 shown == "/" ? "/" + std::string(e.name) : shown + "/" + e.name, out, depth + 1);
}

/// Fills an image with a tree of files, dates and attributes.
void fill_image(const scratch_dir& tmp, const std::string& img, const std::string& at = "") {
    const std::string i = "-i '" + img + at + "' ";
    const std::string d = tmp.path;
    std::string cmd =
        "cd '" + d +
        "' && printf 'hello\\n' > readme.txt && touch -d '2021-03-04 05:06:08' readme.txt"
        " && head -c 70000 /dev/urandom > big.bin && touch -d '1999-12-31 23:59:58' big.bin"
        " && printf 'x' > 'Long File Name.txt' && printf 'gone' > gone.txt"
        " && printf 'hid' > hidden.dat && printf 'sys' > system.dat && printf 'ro' > ro.dat"
        " && printf 'old' > backed.up && touch -d '1985-07-08 09:10:12' hidden.dat"
        " && mmd " +
        i +
        "::/DOCS ::/DOCS/OLD ::/EMPTY"
        " && mcopy -m " +
        i +
        "readme.txt gone.txt 'Long File Name.txt' hidden.dat system.dat ::"
        " && mcopy -m " +
        i + "big.bin ::/DOCS/ && mdel " + i +
        "::/gone.txt"
        " && mcopy -m " +
        i +
        "ro.dat backed.up readme.txt ::/DOCS/OLD/"
        " && mattrib " +
        i + "+h ::/hidden.dat && mattrib " + i +
        "+s ::/system.dat"
        " && mattrib " +
        i + "+r ::/DOCS/OLD/ro.dat && mattrib " + i + "-a ::/DOCS/OLD/backed.up";
    int rc = 0;
    std::string out = shell(cmd, &rc);
    ASSERT_EQ(rc, 0) << out;
}

struct image_kind {
    const char* name;
    const char* mkfs; ///< mkfs.fat options before the image
    unsigned kbytes;
    int bits;
};

class FatAgainstTools : public ::testing::TestWithParam<image_kind> {};

TEST_P(FatAgainstTools, ListingSpaceLabelAndContentsMatchMtools) {
    const image_kind& k = GetParam();
    scratch_dir tmp;
    const std::string img = tmp / "disk.img";
    int rc = 0;
    std::string out = shell(std::string("mkfs.fat ") + k.mkfs + " -n MYDISK -C '" + img + "' " +
                                std::to_string(k.kbytes),
                            &rc);
    ASSERT_EQ(rc, 0) << out;
    fill_image(tmp, img);

    fat_volume v;
    int fd = open(img.c_str(), O_RDONLY);
    fat_source src;
    src.fd = fd;
    src.size = static_cast<uint64_t>(lseek(fd, 0, SEEK_END));
    ASSERT_EQ(fat_mount(src, v), FAT_OK);
    EXPECT_EQ(v.bits, k.bits);
    close(fd);

    drive_map_load(("A=" + img).c_str());
    std::vector<std::string> ours;
    walk("A:\\", "/", ours);
    uint64_t free_bytes = 0;
    std::vector<std::string> theirs = floppy_mdir(img, &free_bytes);
    std::multiset<std::string> a(ours.begin(), ours.end()), b(theirs.begin(), theirs.end());
    EXPECT_EQ(a, b);
    EXPECT_EQ(ours.size(), theirs.size());
    // Deleted entries and long-name parts are not entries.
    for (const std::string& l : ours)
        EXPECT_EQ(l.find("GONE"), std::string::npos) << l;

    dos_space sp;
    ASSERT_EQ(dos_free_space(1, &sp), DISK_OK);
    EXPECT_EQ(uint64_t{sp.free_clusters} * sp.sectors_per_cluster * sp.bytes_per_sector,
              free_bytes);
    EXPECT_EQ(sp.total_clusters, v.clusters);

    char label[12];
    bool found = false;
    ASSERT_EQ(dos_label_find(1, label, &found), DISK_OK);
    ASSERT_TRUE(found);
    EXPECT_STREQ(label, "MYDISK     ");
    EXPECT_NE(shell("mlabel -i '" + img + "' -s ::").find("MYDISK"), std::string::npos);

    // Attributes as mattrib set them.
    std::map<std::string, uint8_t> attrs;
    std::vector<dos_entry> list;
    dos_find("A:\\*.*", 0x16, list);
    for (auto& e : list)
        attrs[e.name] = e.attr;
    dos_find("A:\\DOCS\\OLD\\*.*", 0x16, list);
    for (auto& e : list)
        attrs[e.name] = e.attr;
    EXPECT_EQ(attrs["HIDDEN.DAT"], FA_HIDDEN | FA_ARCH);
    EXPECT_EQ(attrs["SYSTEM.DAT"], FA_SYSTEM | FA_ARCH);
    EXPECT_EQ(attrs["RO.DAT"], FA_RDONLY | FA_ARCH);
    EXPECT_EQ(attrs["BACKED.UP"], 0);
    EXPECT_EQ(attrs["DOCS"] & FA_DIREC, FA_DIREC);
    EXPECT_EQ(attrs.count("LONGFI~1.TXT"), 1u);
    // A search without the hidden and system bits leaves those files out.
    dos_find("A:\\*.*", 0, list);
    for (auto& e : list)
        EXPECT_EQ(e.attr & (FA_HIDDEN | FA_SYSTEM | FA_DIREC), 0) << e.name;
    dos_find("A:\\*.DAT", FA_HIDDEN, list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_STREQ(list[0].name, "HIDDEN.DAT");
    // The label search gives the label alone.
    dos_find("A:\\*.*", FA_LABEL, list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_STREQ(list[0].name, "MYDISK     ");

    // A file read back through dos_open, in odd block sizes.
    std::vector<uint8_t> want = load(tmp / "big.bin");
    dos_file* f = dos_open("a:\\docs\\big.bin");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(dos_size(f), static_cast<int64_t>(want.size()));
    std::vector<uint8_t> got;
    uint8_t buf[31];
    long n;
    while ((n = dos_read(f, buf, sizeof buf)) > 0)
        got.insert(got.end(), buf, buf + n);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(got, want);
    ASSERT_TRUE(dos_seek(f, 65537));
    ASSERT_EQ(dos_read(f, buf, 4), 4);
    EXPECT_EQ(0, std::memcmp(buf, want.data() + 65537, 4));
    dos_close(f);
    EXPECT_EQ(dos_open("A:\\DOCS\\NOSUCH.BIN"), nullptr);
    EXPECT_EQ(dos_open("A:\\DOCS"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Kinds, FatAgainstTools,
                         ::testing::Values(image_kind{"fat12", "", 1440, 12},
                                           image_kind{"fat16", "-F 16", 32768, 16},
                                           image_kind{"fat32", "-F 32 -s 1", 40960, 32}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(FatLabel, WritesPassFsckAndMlabel) {
    scratch_dir tmp;
    const struct {
        const char* mkfs;
        unsigned kb;
        const char* label; ///< "" for none
    } cases[] = {
        {"", 1440, ""}, {"", 720, "OLDNAME"}, {"-F 16", 32768, ""}, {"-F 32 -s 1", 40960, "OLD32"}};
    for (const auto& c : cases) {
        const std::string img = tmp / "l.img";
        unlink(img.c_str());
        std::string opts = c.mkfs;
        if (*c.label) opts += std::string(" -n ") + c.label;
        int rc = 0;
        shell("mkfs.fat " + opts + " -C '" + img + "' " + std::to_string(c.kb), &rc);
        ASSERT_EQ(rc, 0);
        shell("cd '" + tmp.path + "' && printf 'a' > f.txt && mcopy -i '" + img + "' f.txt ::");
        drive_map_load(("A=" + img).c_str());
        if (*c.label) {
            EXPECT_TRUE(dos_label_rename(1, c.label, "NEW LABEL  "));
        } else {
            char lab[12];
            bool found = true;
            ASSERT_EQ(dos_label_find(1, lab, &found), DISK_OK);
            EXPECT_FALSE(found);
            EXPECT_FALSE(dos_label_rename(1, "X", "NEW LABEL  "));
            EXPECT_TRUE(dos_label_create(1, "NEW LABEL  "));
        }
        std::string fsck = shell("fsck.fat -n '" + img + "'", &rc);
        EXPECT_EQ(rc, 0) << c.mkfs << " " << c.label << "\n" << fsck;
        EXPECT_EQ(fsck.find("Label"), std::string::npos) << fsck;
        EXPECT_NE(shell("mlabel -i '" + img + "' -s ::").find("NEW LABEL"), std::string::npos);
        EXPECT_NE(floppy_upper(shell("mdir -i '" + img + "' ::")).find("F        TXT"),
                  std::string::npos);
        char lab[12];
        bool found = false;
        ASSERT_EQ(dos_label_find(1, lab, &found), DISK_OK);
        EXPECT_TRUE(found);
        EXPECT_STREQ(lab, "NEW LABEL  ");
    }
}

TEST(FatLabel, ALabelWrittenThroughOneLetterIsSeenThroughAnother) {
    // A and B map one image; B has read it. The label is written through
    // A, and the image's time put back as a write within the same clock
    // tick leaves it: B still reads the new label and the new root.
    scratch_dir tmp;
    const std::string img = tmp / "two.img";
    int rc = 0;
    shell("mkfs.fat -n OLDNAME -C '" + img + "' 1440", &rc);
    ASSERT_EQ(rc, 0);
    drive_map_load(("A=" + img + ";B=" + img).c_str());
    char lab[12];
    bool found = false;
    ASSERT_EQ(dos_label_find(2, lab, &found), DISK_OK);
    ASSERT_STREQ(lab, "OLDNAME    ");
    std::vector<dos_entry> list;
    ASSERT_EQ(dos_find("B:\\*.*", FA_LABEL, list), FIND_OK);
    ASSERT_STREQ(list[0].name, "OLDNAME    ");
    struct stat before;
    ASSERT_EQ(stat(img.c_str(), &before), 0);
    ASSERT_TRUE(dos_label_rename(1, "OLDNAME    ", "NEWNAME    "));
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, img.c_str(), times, 0), 0);
    ASSERT_EQ(dos_label_find(2, lab, &found), DISK_OK);
    EXPECT_STREQ(lab, "NEWNAME    ");
    ASSERT_EQ(dos_find("B:\\*.*", FA_LABEL, list), FIND_OK);
    EXPECT_STREQ(list[0].name, "NEWNAME    ");
    drive_map_load("");
}

TEST(FatLabel, FullRootOfFat32GrowsAFullFat12RootRefuses) {
    scratch_dir tmp;
    const std::string img = tmp / "r.img";
    int rc = 0;
    // 512-byte clusters: the FAT32 root's one cluster holds 16 entries.
    shell("cd '" + tmp.path +
              "' && mkfs.fat -F 32 -s 1 -C r.img 40960 && for i in $(seq -w 1 16); do"
              " echo $i > F$i.TXT; done && mcopy -i r.img F*.TXT ::",
          &rc);
    ASSERT_EQ(rc, 0);
    drive_map_load(("A=" + img).c_str());
    EXPECT_TRUE(dos_label_create(1, "GROWN      "));
    std::string fsck = shell("fsck.fat -n '" + img + "'", &rc);
    EXPECT_EQ(rc, 0) << fsck;
    EXPECT_NE(shell("mlabel -i '" + img + "' -s ::").find("GROWN"), std::string::npos);
    EXPECT_NE(shell("mdir -i '" + img + "' ::").find("16 files"), std::string::npos);
    std::vector<dos_entry> list;
    EXPECT_EQ(dos_find("A:\\*.*", 0, list), FIND_OK);
    EXPECT_EQ(list.size(), 16u);
    char lab[12];
    bool found = false;
    ASSERT_EQ(dos_label_find(1, lab, &found), DISK_OK);
    EXPECT_STREQ(lab, "GROWN      ");
    // FAT12 with a 16-entry root: no room, no label, the image untouched.
    const std::string small = tmp / "s.img";
    shell("cd '" + tmp.path + "' && mkfs.fat -r 16 -C s.img 360 && mcopy -i s.img F*.TXT ::", &rc);
    ASSERT_EQ(rc, 0);
    const std::string before = shell("md5sum < '" + small + "'");
    drive_map_load(("A=" + small).c_str());
    EXPECT_FALSE(dos_label_create(1, "NOROOM     "));
    EXPECT_EQ(shell("md5sum < '" + small + "'"), before);
}

TEST(FatLabel, ReadOnlyImageIsWriteProtected) {
    scratch_dir tmp;
    const std::string img = tmp / "ro.img";
    shell("mkfs.fat -n KEPT -C '" + img + "' 360 && chmod a-w '" + img + "' && chmod 755 '" +
          tmp.path + "'");
    const std::string before = shell("md5sum < '" + img + "'");
    // 0 when the write is refused as write-protected and the image unchanged.
    auto refused_write = [&] {
        static int last = -1;
        dos_crit_hook = [](int code) { last = code; };
        drive_map_load(("A=" + img).c_str());
        int faults = dos_label_create(1, "X          ") ? 1 : 0;
        if (last != CRIT_WRITE_PROTECT) faults |= 2;
        char label[12];
        bool found = false;
        if (dos_label_find(1, label, &found) != DISK_OK || !found ||
            std::strcmp(label, "KEPT       ") != 0)
            faults |= 4;
        dos_crit_hook = nullptr;
        return faults;
    };
    if (geteuid() == 0) {
        // Root writes anything: refuse as nobody.
        EXPECT_EXIT(
            {
                if (setgid(65534) != 0 || setuid(65534) != 0) std::_Exit(99);
                std::_Exit(refused_write());
            },
            ::testing::ExitedWithCode(0), "");
    } else {
        EXPECT_EQ(refused_write(), 0);
    }
    EXPECT_EQ(shell("md5sum < '" + img + "'"), before);
}

TEST(FatPartition, FirstFatPartitionOfAnMbrIsUsed) {
    scratch_dir tmp;
    const std::string img = tmp / "hd.img";
    int rc = 0;
    shell("truncate -s 40M '" + img + "' && mkfs.fat -F 16 --offset=2048 -n PARTED '" + img +
              "' 38000",
          &rc);
    ASSERT_EQ(rc, 0);
    std::vector<uint8_t> b = load(img);
    uint8_t* e = b.data() + 446;
    e[4] = 0x06;
    const uint32_t lba = 2048, count = 76000;
    for (int i = 0; i < 4; ++i) {
        e[8 + i] = static_cast<uint8_t>(lba >> (8 * i));
        e[12 + i] = static_cast<uint8_t>(count >> (8 * i));
    }
    std::memset(b.data(), 0, 11); // no jump, no OEM name: not a boot sector
    b[11] = 0;
    b[12] = 0;
    b[510] = 0x55;
    b[511] = 0xAA;
    save(img, b);
    fill_image(tmp, img, "@@1M");
    drive_map_load(("A=" + img).c_str());
    std::vector<std::string> ours;
    walk("A:\\", "/", ours);
    uint64_t free_bytes = 0;
    std::vector<std::string> theirs = floppy_mdir(img + "@@1M", &free_bytes);
    EXPECT_EQ(std::multiset<std::string>(ours.begin(), ours.end()),
              std::multiset<std::string>(theirs.begin(), theirs.end()));
    char lab[12];
    bool found = false;
    ASSERT_EQ(dos_label_find(1, lab, &found), DISK_OK);
    EXPECT_STREQ(lab, "PARTED     ");
}

/// A small image whose layout the damage tests patch.
struct damaged_image : ::testing::Test {
    scratch_dir tmp;
    std::string img;
    std::vector<uint8_t> bytes;
    fat_volume v;
    int last_crit = -1;
    static damaged_image* current;

    void SetUp() override {
        img = tmp / "d.img";
        shell("mkfs.fat -n DAMAGED -C '" + img + "' 360");
        fill_image(tmp, img);
        bytes = load(img);
        fat_source src;
        src.mem = bytes.data();
        src.size = bytes.size();
        ASSERT_EQ(fat_mount(src, v), FAT_OK);
        current = this;
        dos_crit_hook = [](int code) { current->last_crit = code; };
        drive_map_load(("A=" + img).c_str());
    }
    void TearDown() override { dos_crit_hook = nullptr; }

    /// Sets a FAT12 entry in every FAT copy.
    void set_fat(uint32_t n, uint32_t value) {
        for (uint32_t k = 0; k < v.fat_count; ++k) {
            uint8_t* f =
                bytes.data() + (v.reserved_sectors + k * v.fat_sectors) * v.bytes_per_sector;
            uint32_t off = n + n / 2;
            uint16_t w = static_cast<uint16_t>(f[off] | (f[off + 1] << 8));
            w = (n & 1) ? static_cast<uint16_t>((w & 0x000F) | (value << 4))
                        : static_cast<uint16_t>((w & 0xF000) | (value & 0xFFF));
            f[off] = static_cast<uint8_t>(w);
            f[off + 1] = static_cast<uint8_t>(w >> 8);
        }
    }
    fat_dirent entry(const char* dir_name, const char* raw) {
        std::vector<fat_dirent> list;
        uint32_t cl = 0;
        std::vector<std::string> path;
        if (*dir_name) path.push_back(dir_name);
        EXPECT_EQ(fat_find_dir(v, path, &cl), FAT_OK);
        fat_read_dir(v, cl, list);
        for (auto& d : list)
            if (std::memcmp(d.raw, raw, 11) == 0) return d;
        ADD_FAILURE() << "no entry " << raw;
        return {};
    }
    uint64_t cluster_at(uint32_t c) const {
        return (v.first_data_sector + uint64_t{c - 2} * v.sectors_per_cluster) * v.bytes_per_sector;
    }
    void write() {
        save(img, bytes);
        dos_disk_reset();
    }
};
damaged_image* damaged_image::current = nullptr;

TEST_F(damaged_image, FileChainThatLoopsIsAReadFault) {
    fat_dirent big = entry("DOCS", "BIG     BIN");
    set_fat(big.cluster + 3, big.cluster + 1);
    write();
    dos_file* f = dos_open("A:\\DOCS\\BIG.BIN");
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(last_crit, CRIT_READ_FAULT);
}

TEST_F(damaged_image, ChainOutsideTheVolumeIsAReadFault) {
    fat_dirent big = entry("DOCS", "BIG     BIN");
    set_fat(big.cluster, 0xF00);
    write();
    EXPECT_EQ(dos_open("A:\\DOCS\\BIG.BIN"), nullptr);
    EXPECT_EQ(last_crit, CRIT_READ_FAULT);
}

TEST_F(damaged_image, DirectoryChainThatLoopsEndsTheSearch) {
    fat_dirent docs = entry("", "DOCS       ");
    set_fat(docs.cluster, docs.cluster);
    // No end mark in the first cluster, so the reader goes on into the loop.
    const uint32_t cb = v.cluster_bytes();
    for (uint64_t at = cluster_at(docs.cluster) + 4 * 32; at < cluster_at(docs.cluster) + cb;
         at += 32)
        bytes[at] = 0xE5;
    write();
    std::vector<dos_entry> list;
    EXPECT_EQ(dos_find("A:\\DOCS\\*.*", 0x16, list), FIND_CRIT);
    EXPECT_EQ(last_crit, CRIT_READ_FAULT);
    // The cluster's entries come once, before the error.
    std::vector<std::string> names;
    for (const dos_entry& e : list)
        names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "OLD", "BIG.BIN"}));
}

TEST(FatDirectory, EntriesBeforeABadLaterClusterAreDelivered) {
    // A directory of 40 files on a floppy of 512-byte clusters fills three
    // clusters; the second one is made unreadable in three ways.
    scratch_dir tmp;
    const std::string img = tmp / "m.img";
    int rc = 0;
    shell("cd '" + tmp.path + "' && mkfs.fat -C m.img 1440 && mmd -i m.img ::/MANY && for i in " +
              "$(seq -w 1 40); do echo $i > F$i.TXT; done && mcopy -i m.img F*.TXT ::/MANY",
          &rc);
    ASSERT_EQ(rc, 0);
    const std::vector<uint8_t> good = load(img);
    fat_source src;
    src.mem = good.data();
    src.size = good.size();
    fat_volume v;
    ASSERT_EQ(fat_mount(src, v), FAT_OK);
    uint32_t many = 0;
    ASSERT_EQ(fat_find_dir(v, {"MANY"}, &many), FAT_OK);
    ASSERT_EQ(v.bits, 12);
    ASSERT_EQ(v.cluster_bytes(), 512u);
    const uint32_t last = v.clusters + 1;
    const struct {
        const char* what;
        uint32_t next; ///< the first cluster's FAT entry
        bool cut;      ///< the image ends before cluster `last`
        int crit;
    } cases[] = {
        {"link out of the volume", 0xF00, false, CRIT_READ_FAULT},
        {"link to a free cluster", 0, false, CRIT_READ_FAULT},
        {"cluster past the end of the image", last, true, CRIT_SECTOR_NOT_FOUND},
    };
    static int crit = -1;
    dos_crit_hook = [](int code) { crit = code; };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes = good;
        for (uint32_t k = 0; k < v.fat_count; ++k) {
            uint8_t* f =
                bytes.data() + (v.reserved_sectors + k * v.fat_sectors) * v.bytes_per_sector;
            const uint32_t off = many + many / 2;
            uint16_t w = static_cast<uint16_t>(f[off] | (f[off + 1] << 8));
            w = (many & 1) ? static_cast<uint16_t>((w & 0x000F) | (c.next << 4))
                           : static_cast<uint16_t>((w & 0xF000) | (c.next & 0xFFF));
            f[off] = static_cast<uint8_t>(w);
            f[off + 1] = static_cast<uint8_t>(w >> 8);
        }
        if (c.cut) bytes.resize((v.first_data_sector + (last - 2)) * v.bytes_per_sector);
        save(img, bytes);
        drive_map_load(("A=" + img).c_str());
        crit = -1;
        std::vector<dos_entry> list;
        EXPECT_EQ(dos_find("A:\\MANY\\*.*", 0x16, list), FIND_CRIT) << c.what;
        EXPECT_EQ(crit, c.crit) << c.what;
        // The first cluster: ".", ".." and F01 .. F14.
        ASSERT_EQ(list.size(), 16u) << c.what;
        EXPECT_STREQ(list[2].name, "F01.TXT");
        EXPECT_STREQ(list[15].name, "F14.TXT");
    }
    dos_crit_hook = nullptr;
}

TEST_F(damaged_image, DirectoriesThatLeadBackUpTheTreeAreReadFaults) {
    fat_dirent docs = entry("", "DOCS       ");
    fat_dirent old = entry("DOCS", "OLD        ");
    struct {
        const char* what;
        uint32_t to; // where DOCS\OLD now points
    } rows[] = {
        {"itself", docs.cluster},
        {"its parent, the root", 0},
    };
    const std::vector<uint8_t> good = bytes;
    for (const auto& r : rows) {
        bytes = good;
        bytes[old.offset + 26] = static_cast<uint8_t>(r.to);
        bytes[old.offset + 27] = static_cast<uint8_t>(r.to >> 8);
        write();
        std::vector<std::string> lines;
        walk("A:\\", "/", lines);
        std::vector<dos_entry> list;
        last_crit = -1;
        // The subdirectories of DOCS cannot be listed; its files still can.
        EXPECT_EQ(dos_find("A:\\DOCS\\*.*", FA_DIREC, list), FIND_CRIT) << r.what;
        EXPECT_EQ(last_crit, CRIT_READ_FAULT) << r.what;
        EXPECT_EQ(dos_find("A:\\DOCS\\*.*", 0, list), FIND_OK) << r.what;
        last_crit = -1;
        EXPECT_EQ(dos_find("A:\\DOCS\\OLD\\*.*", 0x16, list), FIND_CRIT) << r.what;
        EXPECT_EQ(last_crit, CRIT_READ_FAULT) << r.what;
    }
}

TEST_F(damaged_image, BrokenBootSectorsAreBadMedia) {
    const struct {
        size_t offset;
        uint8_t value;
    } breaks[] = {{11, 1}, {12, 0x03}, {13, 3}, {13, 0}, {14, 0}, {15, 0}, {16, 0},
                  {17, 0}, {18, 0},    {19, 0}, {20, 0}, {22, 0}, {23, 0}};
    for (const auto& b : breaks) {
        std::vector<uint8_t> copy = bytes;
        if (b.offset == 19 || b.offset == 20)
            copy[19] = copy[20] = 0; // no sector count at all
        else if (b.offset == 22 || b.offset == 23)
            copy[22] = copy[23] = 0;
        else if (b.offset == 17 || b.offset == 18)
            copy[17] = copy[18] = 0;
        else if (b.offset == 14 || b.offset == 15)
            copy[14] = copy[15] = 0;
        else
            copy[b.offset] = b.value;
        fat_source src;
        src.mem = copy.data();
        src.size = copy.size();
        fat_volume w;
        EXPECT_EQ(fat_mount(src, w), FAT_BAD_MEDIA) << "offset " << b.offset;
    }
    bytes[11] = 0;
    bytes[12] = 0;
    write();
    dos_space sp;
    EXPECT_EQ(dos_free_space(1, &sp), DISK_CRIT);
    EXPECT_EQ(last_crit, CRIT_UNKNOWN_MEDIA);
}

TEST_F(damaged_image, TruncatedImagesNeverCrashOrHang) {
    std::vector<uint8_t> whole = bytes;
    for (size_t len = 0; len <= whole.size(); len += (len < 8192 ? 97 : 4099)) {
        fat_source src;
        src.mem = whole.data();
        src.size = len;
        fat_volume w;
        if (fat_mount(src, w) != FAT_OK) continue;
        std::vector<fat_dirent> root, sub;
        if (fat_read_dir(w, 0, root) != FAT_OK) continue;
        for (auto& d : root) {
            if (!(d.attr & FA_DIREC)) continue;
            fat_read_dir(w, d.cluster, sub);
        }
    }
    // Cut inside the data area: the tree walk meets "Sector not found".
    bytes.resize(v.first_data_sector * v.bytes_per_sector + 512);
    write();
    std::vector<std::string> lines;
    walk("A:\\", "/", lines);
    EXPECT_EQ(last_crit, CRIT_SECTOR_NOT_FOUND);
}

TEST_F(damaged_image, ImageReplacedWhileMappedIsReadAfresh) {
    std::vector<dos_entry> list;
    ASSERT_EQ(dos_find("A:\\*.*", 0, list), FIND_OK);
    shell("mkfs.fat -n OTHER -C '" + tmp.path + "/n.img' 720 && mv '" + tmp.path + "/n.img' '" +
          img + "'");
    char lab[12];
    bool found = false;
    ASSERT_EQ(dos_label_find(1, lab, &found), DISK_OK);
    EXPECT_STREQ(lab, "OTHER      ");
    EXPECT_EQ(dos_find("A:\\*.*", 0, list), FIND_NONE);
    unlink(img.c_str());
    EXPECT_EQ(dos_find("A:\\*.*", 0, list), FIND_CRIT);
    EXPECT_EQ(last_crit, CRIT_NOT_READY);
}

TEST_F(damaged_image, NamesThatAreNotValid83AreReadSafely) {
    fat_dirent readme = entry("", "README  TXT");
    fat_dirent old = entry("DOCS", "OLD        ");
    const uint8_t odd[11] = {'r', 0x01, 0xFF, '\\', '?', ' ', 'X', 0, 't', 0xFF, 'x'};
    std::memcpy(bytes.data() + readme.offset, odd, 11);
    const uint8_t slash[11] = {'A', '\\', 'B', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    std::memcpy(bytes.data() + old.offset, slash, 11);
    write();
    std::vector<std::string> lines;
    walk("A:\\", "/", lines);
    bool odd_seen = false;
    for (const std::string& l : lines)
        odd_seen |= l.find("r\x01\xFF\\?") != std::string::npos;
    EXPECT_TRUE(odd_seen);
    std::vector<dos_entry> list;
    EXPECT_EQ(dos_find("A:\\DOCS\\A\\B\\*.*", 0x16, list), FIND_NO_PATH);
}

/// A sparse image of `apparent` bytes whose boot sector claims a FAT32
/// volume: 4096-byte sectors, one sector a cluster, one FAT of `fat_sectors`
/// sectors, 0xFFFFFFFF sectors in all. Nothing but the boot sector is written.
std::string lying_image(const scratch_dir& tmp, uint64_t apparent, uint32_t fat_sectors) {
    std::vector<uint8_t> bs(512, 0);
    auto put16 = [&](size_t at, uint16_t v) {
        bs[at] = static_cast<uint8_t>(v);
        bs[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    auto put32 = [&](size_t at, uint32_t v) {
        put16(at, static_cast<uint16_t>(v));
        put16(at + 2, static_cast<uint16_t>(v >> 16));
    };
    bs[0] = 0xEB;
    bs[1] = 0x58;
    bs[2] = 0x90;
    put16(11, 4096);
    bs[13] = 1;
    put16(14, 1);
    bs[16] = 1;
    put32(32, 0xFFFFFFFF);
    put32(36, fat_sectors);
    put32(44, 2);
    bs[510] = 0x55;
    bs[511] = 0xAA;
    const std::string img = tmp / "lie.img";
    save(img, bs);
    EXPECT_EQ(truncate(img.c_str(), static_cast<off_t>(apparent)), 0);
    return img;
}

/// Caps the address space of a test child at 512 MB, except under
/// AddressSanitizer, which reserves far more for itself.
void limit_memory() {
#if defined(__SANITIZE_ADDRESS__)
    return;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return;
#endif
#endif
    const rlimit mem{512u << 20, 512u << 20};
    setrlimit(RLIMIT_AS, &mem);
}

TEST(FatLyingBootSector, SparseImagesAreNeverReadWhole) {
    // A FAT of 2^30 sectors (4 TB) in a 5 TB image, and a FAT of 2^18
    // sectors (1 GB) in a 2 GB one: mounting reads no FAT at all, listing
    // the root reads one piece. Run in a child, bounded in time and memory,
    // so that an abort or a read of gigabytes fails the test.
    scratch_dir tmp;
    const struct {
        uint64_t apparent;
        uint32_t fat_sectors;
    } cases[] = {{5ull << 40, 1u << 30}, {2ull << 30, 1u << 18}};
    for (const auto& c : cases) {
        const std::string img = lying_image(tmp, c.apparent, c.fat_sectors);
        auto child = [&] {
            alarm(20);
            limit_memory();
            const int fd = open(img.c_str(), O_RDONLY);
            fat_source src;
            src.fd = fd;
            src.size = c.apparent;
            fat_volume v;
            if (fat_mount(src, v) != FAT_OK) return 2;
            if (v.bits != 32 || v.clusters > 0x0FFFFFF5) return 3;
            if (v.fat_pieces.size() > 1) return 4;
            std::vector<fat_dirent> root;
            if (fat_read_dir(v, 0, root) != FAT_OK || !root.empty()) return 5;
            if (v.fat_pieces.size() > 1) return 6;
            // Counting the free clusters reads the FAT through, and keeps
            // no more of it than the piece cache holds (512 pieces of 48 KB).
            if (c.fat_sectors == 1u << 18 &&
                (fat_free_clusters(v) != v.clusters || v.fat_pieces.size() > 512))
                return 7;
            return 0;
        };
        EXPECT_EXIT(std::_Exit(child()), ::testing::ExitedWithCode(0), "") << c.apparent;
    }
    // Through the drive: an empty disk, and the free-space query reads the
    // FAT in bounded pieces.
    const std::string img = lying_image(tmp, 2ull << 30, 1u << 18);
    auto child = [&] {
        alarm(60);
        limit_memory();
        drive_map_load(("A=" + img).c_str());
        std::vector<dos_entry> list;
        if (dos_find("A:\\*.*", 0x16, list) != FIND_NONE) return 2;
        dos_space sp;
        if (dos_free_space(1, &sp) != DISK_OK) return 3;
        return sp.free_clusters > 0 ? 0 : 4;
    };
    EXPECT_EXIT(std::_Exit(child()), ::testing::ExitedWithCode(0), "");
}

TEST(FatFreeCount, HolesOfASparseImageCountAsFreeWithoutBeingRead) {
    // A FAT32 FAT of 8 MB (2^21 entries, 171 pieces of 48 KB) in a sparse
    // file, with entries written at piece edges, in the middle of a piece,
    // in the last (partial) piece, and one with only the reserved top bits
    // set (free). The count through the file must equal the count of the
    // same bytes read whole from memory, and only pieces with data are read.
    scratch_dir tmp;
    const std::string img = lying_image(tmp, 16u << 20, 1u << 11);
    const int fd = open(img.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    if (lseek(fd, 1 << 20, SEEK_DATA) >= 0)
        GTEST_SKIP() << "THE FILE SYSTEM UNDER TMPDIR REPORTS NO HOLES: the sparse count is untested";
    const uint64_t fat_at = 4096, piece = 49152, last = (1u << 21) - 1;
    const struct {
        uint64_t entry;
        uint32_t value;
    } written[] = {{2, 0x0FFFFFFF},
                   {piece / 4 * 10, 0x00000005},          // first entry of piece 10
                   {piece / 4 * 20 - 1, 0x0FFFFFF7},      // last entry of piece 19
                   {piece / 4 * 30 + 777, 0x00001234},    // the middle of piece 30
                   {piece / 4 * 40 + 3, 0xF0000000},      // reserved bits only: free
                   {last, 0x0FFFFFFF}};                   // the last entry
    for (const auto& w : written) {
        uint8_t b[4] = {static_cast<uint8_t>(w.value), static_cast<uint8_t>(w.value >> 8),
                        static_cast<uint8_t>(w.value >> 16), static_cast<uint8_t>(w.value >> 24)};
        ASSERT_EQ(pwrite(fd, b, 4, static_cast<off_t>(fat_at + 4 * w.entry)), 4);
    }
    std::vector<uint8_t> whole(16u << 20);
    ASSERT_EQ(pread(fd, whole.data(), whole.size(), 0), static_cast<ssize_t>(whole.size()));

    fat_source from_file;
    from_file.fd = fd;
    from_file.size = whole.size();
    fat_source from_memory;
    from_memory.mem = whole.data();
    from_memory.size = whole.size();
    fat_volume vf, vm;
    ASSERT_EQ(fat_mount(from_file, vf), FAT_OK);
    ASSERT_EQ(fat_mount(from_memory, vm), FAT_OK);
    ASSERT_EQ(vf.clusters, last - 1);
    const uint32_t in_memory = fat_free_clusters(vm);
    EXPECT_EQ(in_memory, vm.clusters - 5);
    EXPECT_EQ(fat_free_clusters(vf), in_memory);
    // Pieces 0 (read at mount), 10, 19, 30, 40 and the last.
    EXPECT_LE(vf.fat_pieces.size(), 6u);
    EXPECT_GT(vm.fat_pieces.size(), 170u);
    close(fd);
}

TEST(FatDevice, BlockDeviceIsReadLikeAnImage) {
    // A loop device over an image: the device has no file size, so the
    // drive asks the device for it.
    scratch_dir tmp;
    const std::string img = tmp / "dev.img";
    int rc = 0;
    shell("mkfs.fat -n ONDEVICE -C '" + img + "' 1440 && echo hi > '" + tmp.path +
              "/a.txt' && mcopy -i '" + img + "' '" + tmp.path + "/a.txt' ::",
          &rc);
    ASSERT_EQ(rc, 0);
    std::string dev = shell("losetup -f --show '" + img + "'", &rc);
    if (rc != 0 || dev.rfind("/dev/", 0) != 0)
        GTEST_SKIP() << "NO LOOP DEVICE (losetup needs root): block devices untested: " << dev;
    while (!dev.empty() && dev.back() == '\n')
        dev.pop_back();
    struct detach {
        std::string dev;
        ~detach() {
            drive_map_load("");
            shell("losetup -d '" + dev + "'");
        }
    } detach_at_end{dev};
    drive_map_load(("A=" + dev).c_str());
    char label[12];
    bool found = false;
    EXPECT_EQ(dos_label_find(1, label, &found), DISK_OK);
    EXPECT_STREQ(label, "ONDEVICE   ");
    std::vector<dos_entry> list;
    EXPECT_EQ(dos_find("A:\\*.*", 0x16, list), FIND_OK);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_STREQ(list[0].name, "A.TXT");
}

TEST(FatPath, FoundDirectoriesAreKeptByTheirWholePath) {
    // \A\SUB and \B\SUB share a name; searches in either order, in any
    // case, give each its own files. A change made in the image while it
    // is mapped (a directory renamed in place) is seen by the next search.
    scratch_dir tmp;
    for (const char* mkfs : {"", "-F 32 -s 1"}) {
        const std::string img = tmp / "p.img";
        unlink(img.c_str());
        int rc = 0;
        shell("cd '" + tmp.path + "' && mkfs.fat " + mkfs +
                  " -C p.img 40960 && echo 1 > one.txt &&" +
                  " echo 2 > two.txt && mmd -i p.img ::A ::B ::A/SUB ::B/SUB ::B/SUB/DEEP &&" +
                  " mcopy -i p.img one.txt ::A/SUB && mcopy -i p.img two.txt ::B/SUB/DEEP",
              &rc);
        ASSERT_EQ(rc, 0) << "mkfs.fat and mtools make the fixture";
        drive_map_load(("A=" + img).c_str());
        auto names = [](const char* pattern) {
            std::vector<dos_entry> list;
            const find_status st = dos_find(pattern, FA_DIREC, list);
            std::string got = st == FIND_OK ? "" : st == FIND_NO_PATH ? "no path" : "none";
            for (const dos_entry& e : list)
                if (e.name[0] != '.') got += std::string(got.empty() ? "" : " ") + e.name;
            return got;
        };
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(names("A:\\A\\SUB\\*.*"), "ONE.TXT") << mkfs;
            EXPECT_EQ(names("A:\\b\\sub\\*.*"), "DEEP") << mkfs;
            EXPECT_EQ(names("A:\\B\\SUB\\DEEP\\*.*"), "TWO.TXT") << mkfs;
            EXPECT_EQ(names("A:\\A\\SUB\\DEEP\\*.*"), "no path") << mkfs;
            EXPECT_EQ(names("A:\\SUB\\*.*"), "no path") << mkfs;
        }
        // Later than the image's last change by more than a clock tick.
        usleep(50000);
        shell("mren -i '" + img + "' ::A ::C", &rc);
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(names("A:\\A\\SUB\\*.*"), "no path") << mkfs;
        EXPECT_EQ(names("A:\\C\\SUB\\*.*"), "ONE.TXT") << mkfs;
    }
    drive_map_load("");
}

TEST(FatPath, DepthIsBounded) {
    fat_volume v;
    std::vector<std::string> deep(129, "X");
    uint32_t cl = 0;
    EXPECT_EQ(fat_find_dir(v, deep, &cl), FAT_NOT_FOUND);
}

} // namespace
