// The listings on a real terminal: korvalda runs in a detached tmux session
// over a small catalogue, and the keys a new user would press go in with
// `tmux send-keys`. Skipped loudly when tmux is missing; fails when the
// korvalda program is not built.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "catalog/test_catalog.h"
#include "testing/test_tmux.h"
#include "reports/test_reports.h"

using namespace test_reports;

TEST(ListingInTmux, ScreenViewerPagesAsANewUserSees) {
    const std::string bin = built_program("korvalda");
    ASSERT_FALSE(bin.empty()) << "korvalda is not built beside the tests: build it first";
    if (shell("command -v tmux").empty())
        GTEST_SKIP() << "SKIPPED: tmux is not installed; korvalda is not run in a terminal";

    // 50 files on two disks: three screen pages of 22, 22 and 6 files.
    scratch_dir dir;
    {
        fixture f(64, 8, 4);
        f.disk("GAMES", 20000, 1457664, 25, 0);
        f.disk("TOOLS", 500000, 1457664, 25, 0);
        char name[9];
        for (int i = 0; i < 50; ++i) {
            std::snprintf(name, sizeof name, "F%02d", i);
            f.file(name, "TXT", static_cast<uint16_t>(i / 25), 0, static_cast<uint32_t>(i));
        }
        write_file(dir / "KORVALDA.DIR", test_catalog::encode_catalogue());
    }

    tmux_session t;
    t.run("-f /dev/null new-session -d -s kv -x 80 -y 25 \"cd " + dir.path +
          " && env TERM=xterm-256color KVDDISP=VGA KVDICNF=" + dir.path + "/KORVALDA.CNF " + bin +
          "; sleep 60\"");
    ASSERT_TRUE(t.wait_for("hit any key")) << t.pane();  // no configuration file yet
    t.keys("Space");
    ASSERT_TRUE(t.wait_for("Enter/edit input database file name")) << t.pane();
    t.keys("Enter");
    ASSERT_TRUE(t.wait_for("Korvalda Main Menu")) << t.pane();
    ASSERT_TRUE(t.list_to_screen("-- -1 Enter")); // file names, decreasing

    ASSERT_TRUE(t.wait_for("---Top: PgDn or Q for menu---")) << t.pane();
    EXPECT_EQ("KORVALDA.DIR File Listing", t.row(0).substr(0, 25));
    EXPECT_EQ("page   1", t.row(0).substr(71, 8));
    EXPECT_EQ("  File name     Size     Last updated     Disk volume Subdirectory", t.row(1));
    EXPECT_EQ("F49      TXT", t.row(2).substr(0, 12));
    EXPECT_EQ("F28      TXT", t.row(23).substr(0, 12));

    t.keys("PPage");  // nothing before the first page
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ("page   1", t.row(0).substr(71, 8));
    t.keys("NPage");
    ASSERT_TRUE(t.wait_for("---PgUp/PgDn or Q for menu---")) << t.pane();
    EXPECT_EQ("page   2", t.row(0).substr(71, 8));
    EXPECT_EQ("F27      TXT", t.row(2).substr(0, 12));
    t.keys("NPage");
    ASSERT_TRUE(t.wait_for("---End: PgUp or Q for menu---")) << t.pane();
    EXPECT_EQ("page   3", t.row(0).substr(71, 8));
    EXPECT_EQ("F00      TXT", t.row(7).substr(0, 12));
    t.keys("PPage");
    ASSERT_TRUE(t.wait_for("---PgUp/PgDn or Q for menu---")) << t.pane();
    EXPECT_EQ("page   2", t.row(0).substr(71, 8));
    t.keys("NPage");
    ASSERT_TRUE(t.wait_for("---End:")) << t.pane();
    t.keys("Home");
    ASSERT_TRUE(t.wait_for("---Top: PgDn or Q for menu---")) << t.pane();
    EXPECT_EQ("page   1", t.row(0).substr(71, 8));
    t.keys("q");
    ASSERT_TRUE(t.wait_for("File/volume listing Menu")) << t.pane();

    t.keys("C-v");  // ^V quick volume list: one page
    ASSERT_TRUE(t.wait_for("Hit any key to return to menu...")) << t.pane();
    EXPECT_EQ("KORVALDA.DIR Volume Listing", t.row(0).substr(0, 27));
    EXPECT_EQ("GAMES", t.row(2).substr(0, 5));
    EXPECT_EQ("TOOLS", t.row(3).substr(0, 5));
    t.keys("Space");
    ASSERT_TRUE(t.wait_for("File/volume listing Menu")) << t.pane();
}
