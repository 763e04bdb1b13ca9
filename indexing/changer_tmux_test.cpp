// A disk changer that holds two FAT floppy images and an ISO 9660 image,
// indexed with the real program in a detached tmux session through its
// menus; the catalogue is saved, korvalda is started again on it, and a
// file of each disk is found in the listing. Skipped when tmux, mtools,
// dosfstools or genisoimage is missing.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "testing/test_tmux.h"

namespace {

void start(tmux_session& t, const std::string& dir, const std::string& drives,
           const std::string& bin) {
    t.start(dir, "KVDDISP=VGA KVDDRIVES=" + drives + " KVDICNF=" + dir + "/KORVALDA.CNF", bin);
}

} // namespace

TEST(ChangerInTmux, TwoFloppiesAndACdAreIndexedSavedAndFoundAgain) {
    const std::string bin = built_program("korvalda");
    ASSERT_FALSE(bin.empty()) << "korvalda is not built beside the tests: build it first";
    const std::string missing = missing_tool({"tmux", "mkfs.fat", "mcopy", "genisoimage"});
    if (!missing.empty()) GTEST_SKIP() << "SKIPPED: " << missing << " is not installed";

    scratch_dir dir;
    const std::string chg = dir / "disks";
    int rc = 0;
    const std::string made =
        shell("mkdir -p '" + chg + "' '" + dir.path + "/cd/GAMES' && cd '" + dir.path +
                  "' && echo a > alpha.txt && echo b > beta.txt && echo g > cd/GAMES/gamma.txt"
                  " && mkfs.fat -C -n FLOPPY1 '" +
                  chg +
                  "/1.img' 1440 >/dev/null"
                  " && mkfs.fat -C -n FLOPPY2 '" +
                  chg +
                  "/2.img' 1440 >/dev/null"
                  " && mcopy -i '" +
                  chg + "/1.img' alpha.txt :: && mcopy -i '" + chg +
                  "/2.img' beta.txt ::"
                  " && genisoimage -quiet -V CDDISC -o '" +
                  chg + "/3.iso' cd",
              &rc);
    ASSERT_EQ(rc, 0) << made;

    {
        tmux_session t(150);
        start(t, dir.path, "A=" + chg + "/*", bin);
        ASSERT_TRUE(t.to_main_menu()) << t.pane();
        t.keys("a");
        ASSERT_TRUE(t.wait_for("Korvalda Indexing Menu")) << t.pane();
        t.keys("i");
        for (int disk = 1; disk <= 3; ++disk) {
            t.wait_count("read next disk", disk);
            ASSERT_EQ(count_of(t.pane(), "read next disk"), disk) << t.pane();
            t.keys("Space");
            ASSERT_TRUE(t.wait_for(disk == 1   ? "Volume name: FLOPPY1"
                                   : disk == 2 ? "Volume name: FLOPPY2"
                                               : "Volume name: CDDISC"))
                << t.pane();
        }
        t.wait_count("read next disk", 4);
        EXPECT_EQ(t.pane().find("error reading disk"), std::string::npos) << t.pane();
        t.keys("x");
        t.keys("Escape");
        ASSERT_TRUE(t.wait_for("Korvalda Main Menu")) << t.pane();
        ASSERT_TRUE(t.save_and_quit());
    }
    ASSERT_EQ(access((dir / "KORVALDA.DIR").c_str(), F_OK), 0);

    // Started again: the catalogue is loaded and the listing finds a file
    // of each disk.
    tmux_session t(150);
    start(t, dir.path, "A=" + chg + "/*", bin);
    ASSERT_TRUE(t.to_main_menu()) << t.pane();
    ASSERT_TRUE(t.list_to_screen());
    ASSERT_TRUE(t.wait_for("Hit any key to return to menu")) << t.pane();
    const std::string listing = t.pane();
    for (const char* f : {"ALPHA", "BETA", "GAMMA"})
        EXPECT_NE(listing.find(f), std::string::npos) << f << "\n" << listing;
    for (const char* v : {"FLOPPY1", "FLOPPY2", "CDDISC"})
        EXPECT_NE(listing.find(v), std::string::npos) << v << "\n" << listing;
    t.keys("Space");
    t.keys("C-q");
}
