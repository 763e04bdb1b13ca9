// A disk changer on a real terminal: korvalda runs in a detached tmux
// session with drive A a changer holding an unlabelled image, an unreadable
// one and a good one. Each "Start Indexing" must get further: the skipped
// disk and the image given up at the retry question are taken out, the good
// one is indexed, and a run on the emptied changer starts again from the
// first image. Skipped loudly when tmux, mtools or dosfstools is missing;
// fails when the korvalda program is not built.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/test_shell.h"

namespace {

struct tmux_session {
    std::string socket = "kvchg" + std::to_string(getpid());
    ~tmux_session() { shell("tmux -L " + socket + " kill-server"); }
    std::string run(const std::string& args) { return shell("tmux -L " + socket + " " + args); }
    std::string pane() { return run("capture-pane -p -t kv"); }
    void keys(const std::string& k) {
        run("send-keys -t kv " + k);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    bool wait_for(const std::string& text) {
        for (int i = 0; i < 150; ++i) {
            if (pane().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    /// Clears the work area's history by waiting for the text to be the last
    /// thing asked: the pane's text after the last "read next disk" prompt.
    std::string after_last_prompt() {
        const std::string p = pane();
        const size_t at = p.rfind("read next disk");
        return at == std::string::npos ? std::string() : p.substr(at);
    }
    bool wait_after_prompt(const std::string& text) {
        for (int i = 0; i < 150; ++i) {
            if (after_last_prompt().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
};

} // namespace

TEST(ChangerInTmux, UnlabelledUnreadableAndGoodImagesAreWalkedInTurn) {
    const std::string bin = built_program("korvalda");
    ASSERT_FALSE(bin.empty()) << "korvalda is not built beside the tests: build it first";
    for (const char* tool : {"tmux", "mkfs.fat", "mcopy"})
        if (shell(std::string("command -v ") + tool).empty())
            GTEST_SKIP() << "SKIPPED: " << tool << " is not installed";

    scratch_dir dir;
    int rc = 0;
    const std::string made = shell(
        "cd '" + dir.path +
            "' && mkfs.fat -C a_nolabel.img 1440 >/dev/null && head -c 20000 /dev/zero > "
            "b_unreadable.img && mkfs.fat -n GOOD -C c_good.img 1440 >/dev/null && echo hi > r.txt "
            "&& mcopy -i c_good.img r.txt ::",
        &rc);
    ASSERT_EQ(rc, 0) << made;

    tmux_session t;
    t.run("-f /dev/null new-session -d -s kv -x 100 -y 40 \"cd " + dir.path +
          " && env TERM=xterm-256color KVDDISP=VGA 'KVDDRIVES=A=" + dir.path + "/*.img' " + bin +
          " '*' " + dir.path + "/KORVALDA.DIR; sleep 60\"");
    ASSERT_TRUE(t.wait_for("not found")) << t.pane(); // no configuration
    t.keys("Space");
    ASSERT_TRUE(t.wait_for("not found")) << t.pane(); // no database
    t.keys("Space");
    ASSERT_TRUE(t.wait_for("Korvalda Main Menu")) << t.pane();
    t.keys("a");
    ASSERT_TRUE(t.wait_for("Korvalda Indexing Menu")) << t.pane();

    // 1: the unlabelled disk, skipped with Enter.
    t.keys("i");
    t.keys("Space");
    ASSERT_TRUE(t.wait_after_prompt("Enter option L,E,D,ENTER")) << t.pane();
    t.keys("Enter");
    // 2: the unreadable image, given up with N.
    t.keys("i");
    t.keys("Space");
    ASSERT_TRUE(t.wait_after_prompt("not a FAT or ISO 9660 file system")) << t.pane();
    t.keys("Space"); // the notice naming the image waits for a key
    ASSERT_TRUE(t.wait_after_prompt("Hit Y to retry, N to cancel operation")) << t.pane();
    EXPECT_EQ(t.after_last_prompt().find("No volume name found"), std::string::npos) << t.pane();
    t.keys("N");
    // 3: the good disk is reached and indexed; then the changer is empty.
    t.keys("i");
    t.keys("Space");
    ASSERT_TRUE(t.wait_for("Volume name: GOOD")) << t.pane();
    ASSERT_TRUE(t.wait_after_prompt("any other key if done:")) << t.pane();
    EXPECT_EQ(t.after_last_prompt().find("GOOD"), std::string::npos);
    t.keys("Space");
    ASSERT_TRUE(t.wait_after_prompt("Hit Y to retry, N to cancel operation")) << t.pane();
    t.keys("N");
    // 4: a new run on the emptied changer starts again from the first image.
    t.keys("i");
    t.keys("Space");
    ASSERT_TRUE(t.wait_after_prompt("Enter option L,E,D,ENTER")) << t.pane();
    t.keys("Enter");
    t.keys("Escape");
    ASSERT_TRUE(t.wait_for("Korvalda Main Menu")) << t.pane();
    t.keys("w");
    ASSERT_TRUE(t.wait_for("output database file name")) << t.pane();
    t.keys("Enter");
    ASSERT_TRUE(t.wait_for("Ready")) << t.pane();
    t.keys("C-q");
    const std::string listed = shell("strings '" + dir.path + "/KORVALDA.DIR'");
    EXPECT_NE(listed.find("GOOD"), std::string::npos) << listed;
}
