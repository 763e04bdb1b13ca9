// Hostile disks given to the real program in a detached tmux session, as an
// operator meets them: a directory drive with a FIFO planted as its label
// file and a link planted beside it, a FIFO mapped as an image, and a sparse
// 5 TB image whose boot sector claims a FAT of 4 TB. Each gives its message
// at once, and nothing outside the disk (nor the lying image) is written.
// Skipped loudly when tmux is missing; fails when korvalda is not built.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "testing/test_shell.h"
#include "testing/test_tmux.h"

namespace {

std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

/// Boot sector of a FAT32 volume that does not exist: 4096-byte sectors,
/// one a cluster, one FAT of 2^30 sectors, 0xFFFFFFFF sectors in all.
std::string lying_boot_sector() {
    std::string bs(512, '\0');
    auto put = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            bs[at + i] = static_cast<char>(v >> (8 * i));
    };
    put(0, 0x9058EB, 3);
    put(11, 4096, 2);
    put(13, 1, 1);
    put(14, 1, 2);
    put(16, 1, 1);
    put(32, 0xFFFFFFFF, 4);
    put(36, 1u << 30, 4);
    put(44, 2, 4);
    put(510, 0xAA55, 2);
    return bs;
}

/// Starts korvalda with `env` and goes to the indexing menu.
bool indexing_menu(tmux_session& t, const std::string& dir, const std::string& env,
                   const std::string& program) {
    t.start(dir, env, program);
    if (!t.to_main_menu()) return false;
    t.keys("a");
    return t.wait_for("Korvalda Indexing Menu");
}

/// From the indexing menu, starts indexing and reads the first disk.
bool read_first_disk(tmux_session& t) {
    t.keys("i");
    if (!t.wait_for("read next disk")) return false;
    t.keys("Space");
    return true;
}

} // namespace

TEST(HostileDisksInTmux, PlantedFilesFifosAndALyingImage) {
    const std::string bin = built_program("korvalda");
    ASSERT_FALSE(bin.empty()) << "korvalda is not built beside the tests: build it first";
    if (shell("command -v tmux").empty()) GTEST_SKIP() << "SKIPPED: tmux is not installed";

    scratch_dir dir;
    const std::string disk = dir / "disk";
    int rc = 0;
    shell("cd '" + dir.path + "' && mkdir disk && echo hello > disk/a.txt && " +
              "echo 'keep me' > victim && ln -s ../victim disk/.kvdlabel.new && " +
              "mkfifo disk/.kvdlabel fifo.img",
          &rc);
    ASSERT_EQ(rc, 0);
    const std::string lie = dir / "lie.img";
    std::ofstream(lie, std::ios::binary) << lying_boot_sector();
    ASSERT_EQ(truncate(lie.c_str(), static_cast<off_t>(5ull << 40)), 0);

    {
        // The label of a directory drive whose label file is a FIFO: none,
        // at once; the new label goes into a file of its own, the link
        // beside it and the file it points to stay as they were.
        tmux_session t(150);
        ASSERT_TRUE(indexing_menu(t, dir.path, "KVDDISP=VGA KVDDRIVES=A=" + disk, bin)) << t.pane();
        t.keys("l");
        ASSERT_TRUE(t.wait_for("Enter desired volume name")) << t.pane();
        EXPECT_NE(t.pane().find("Disk is not labeled"), std::string::npos) << t.pane();
        t.keys("HOSTILE Enter");
        ASSERT_TRUE(t.wait_for("New volume label HOSTILE")) << t.pane();
        EXPECT_EQ(slurp(dir / "victim"), "keep me\n");
        struct stat st;
        ASSERT_EQ(lstat((disk + "/.kvdlabel").c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(slurp(disk + "/.kvdlabel"), "HOSTILE\n");
        ASSERT_EQ(lstat((disk + "/.kvdlabel.new").c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        EXPECT_EQ(shell("cd '" + disk + "' && ls -A"), ".kvdlabel\n.kvdlabel.new\na.txt\n");
    }
    {
        // A FIFO mapped as an image is no disk.
        tmux_session t(150);
        ASSERT_TRUE(indexing_menu(t, dir.path, "KVDDRIVES=A=" + dir.path + "/fifo.img", bin))
            << t.pane();
        ASSERT_TRUE(read_first_disk(t)) << t.pane();
        EXPECT_TRUE(t.wait_for("Error reading drive A:, is disk properly inserted?"))
            << t.pane();
    }
    {
        // The lying image mounts without reading its FAT whole: an empty,
        // unlabelled disk, indexed under a name given, and never written.
        tmux_session t(150);
        ASSERT_TRUE(indexing_menu(t, dir.path, "KVDDISP=VGA KVDDRIVES=A=" + lie, bin)) << t.pane();
        ASSERT_TRUE(read_first_disk(t)) << t.pane();
        // Its FAT claims 2^28 clusters, all in a hole of the sparse file,
        // so they are counted free without being read; the long waits allow
        // for a file system that reports no holes (a gigabyte read, twice).
        ASSERT_TRUE(t.wait_for("No volume name found", 300)) << t.pane();
        t.keys("E");
        ASSERT_TRUE(t.wait_for("Enter name for this disk")) << t.pane();
        t.keys("LIAR Enter");
        EXPECT_TRUE(t.wait_for("No files found in A:\\*.*", 300)) << t.pane();
        EXPECT_TRUE(t.wait_for("read next disk from drive A")) << t.pane();
    }
    EXPECT_EQ(slurp(dir / "victim"), "keep me\n");
    std::ifstream f(lie, std::ios::binary);
    std::string head(512, '\0');
    f.read(head.data(), 512);
    EXPECT_EQ(head, lying_boot_sector());
    struct stat st;
    ASSERT_EQ(stat(lie.c_str(), &st), 0);
    EXPECT_LT(st.st_blocks, 1024) << "nothing was written into the sparse image";
}
