// A changer of ZIP files holding two floppy images each (FAT images and
// ImageDisk files, one without a label), indexed unattended (KVDAUTO=Y)
// with the real program in a detached tmux session through its menus; the
// catalogue is saved, korvalda is started again on it, and a file of each
// disk is found in the listing.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "testing/test_floppy.h"
#include "testing/test_tmux.h"

TEST(ArchiveChangerInTmux, ZipsOfFloppiesAreIndexedUnattendedSavedAndFoundAgain) {
    const std::string bin = built_program("korvalda");
    ASSERT_FALSE(bin.empty()) << "korvalda is not built beside the tests: build it first";
    const std::string missing = missing_tool({"tmux"});
    if (!missing.empty()) GTEST_SKIP() << "SKIPPED: " << missing << " is not installed";
    NEED_FLOPPY_FIXTURES(fixtures);

    scratch_dir dir;
    int rc = 0;
    shell("mkdir -p '" + dir.path + "/zips' && cp '" + fixtures + "/pair1.zip' '" + fixtures +
              "/pair2.zip' '" + dir.path + "/zips/'",
          &rc);
    ASSERT_EQ(rc, 0);
    const std::string env = "KVDDISP=VGA KVDAUTO=Y KVDDRIVES=A=" + dir.path +
                            "/zips/*.zip KVDICNF=" + dir.path + "/KORVALDA.CNF";
    {
        tmux_session t(150);
        t.start(dir.path, env, bin);
        ASSERT_TRUE(t.to_main_menu()) << t.pane();
        t.keys("a");
        ASSERT_TRUE(t.wait_for("Korvalda Indexing Menu")) << t.pane();
        t.keys("i");
        // One key press: the four disks index by themselves, the last named
        // after its member's file name.
        ASSERT_TRUE(t.wait_for("Enter name for this disk: G720")) << t.pane();
        t.wait_count("read next disk", 4);
        ASSERT_TRUE(t.wait_for("Korvalda Indexing Menu")) << t.pane();
        t.keys("Escape");
        ASSERT_TRUE(t.wait_for("Korvalda Main Menu")) << t.pane();
        ASSERT_TRUE(t.save_and_quit());
    }
    ASSERT_EQ(access((dir / "KORVALDA.DIR").c_str(), F_OK), 0);

    tmux_session t(150);
    t.start(dir.path, env, bin);
    ASSERT_TRUE(t.to_main_menu()) << t.pane();
    ASSERT_TRUE(t.list_to_screen());
    ASSERT_TRUE(t.wait_for("G720         Root")) << t.pane();
    const std::string listing = t.pane();
    for (const char* f : {"F144", "F360", "G144", "G720"})
        EXPECT_NE(listing.find(std::string(f) + " "), std::string::npos) << f << "\n" << listing;
    for (const char* v : {"FLOPPY144", "FLOPPY360", "SECOND144"})
        EXPECT_NE(listing.find(v), std::string::npos) << v << "\n" << listing;
    t.keys("q");
    t.keys("C-q");
}
