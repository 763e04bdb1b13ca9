// The three programs as an operator runs them: their command lines on a
// terminal, a catalogue upgraded with stubput, split by year, merged back
// and loaded by the main program's loader, compared record by record.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "catalog/catalog.h"
#include "app/database.h"
#include "catalog/test_catalog.h"
#include "config/settings.h"
#include "testing/test_console.h"
#include "testing/test_shell.h"
#include "testing/pty_run.h"
#include "utilities/common/test_db.h"

namespace {

using tdb::f;

std::string program(const char* name) {
    const char* bin = std::getenv("KV_BINARY_DIR");
    return bin ? std::string(bin) + "/" + name : std::string();
}

/// Fails the test (never skips it) when the built programs are not found.
#define REQUIRE_PROGRAMS()                                                                        \
    for (const char* p : {"kvsplit", "kvmerge", "stubput"})                                      \
        ASSERT_EQ(access(program(p).c_str(), X_OK), 0)                                           \
            << "program " << p << " not found: run through ctest (KV_BINARY_DIR) after building";

TEST(Programs, HelpAndVersion) {
    REQUIRE_PROGRAMS();
    for (const char* p : {"kvsplit", "kvmerge", "stubput"}) {
        int rc = -1;
        EXPECT_EQ(shell(program(p) + " --version </dev/null", &rc), std::string(p) + " 5.13\n");
        EXPECT_EQ(rc, 0);
        const std::string help = shell(program(p) + " --help </dev/null", &rc);
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(help.rfind(std::string("usage: ") + p + " [configuration", 0), 0u) << help;
    }
}

TEST(Programs, WithoutATerminalOnStandardInputNothingIsWritten) {
    REQUIRE_PROGRAMS();
    const std::string dir = test_catalog::temp_dir();
    for (const char* p : {"kvsplit", "kvmerge", "stubput"}) {
        SCOPED_TRACE(p);
        int rc = -1;
        // All names given, so that only the missing terminal can stop it.
        shell("(cd '" + dir + "' && '" + program(p) + "' X.CNF IN.DIR A.DIR B.DIR - - </dev/null >out 2>err)", &rc);
        EXPECT_EQ(rc, 1);
        EXPECT_EQ(test_catalog::read_file(dir + "/out"), "");
        EXPECT_EQ(test_catalog::read_file(dir + "/err"),
                  std::string(p) + ": standard input is not a terminal; start it from a terminal\n");
        // Nothing but the two captures was made.
        EXPECT_EQ(shell("ls '" + dir + "'"), "err\nout\n");
    }
    shell("rm -rf '" + dir + "'");
}

TEST(Programs, TheBannerIsOnTheScreenDuringThePauseInADirectMethod) {
    REQUIRE_PROGRAMS();
    scratch_dir dir;
    // Without KVDICNF the pause lasts 4 to 5 seconds: the banner must show
    // well before it ends, not at the first key read after it.
    const std::vector<std::string> env = {"KVDDISP=VGA", "KVDIDIR="};
    for (const char* p : {"kvsplit", "kvmerge", "stubput"}) {
        SCOPED_TRACE(p);
        pty_run run;
        unsetenv("KVDICNF");
        ASSERT_TRUE(run.start({program(p)}, dir.path, env));
        EXPECT_TRUE(run.expect("database", 3)) << run.seen;
        EXPECT_EQ(run.seen.find("Configuration unchanged"), std::string::npos) << "the pause is over already";
    }
}

/// Two years of disks, without .ID entries: 1990A and 1990B, then 1991C
/// and 1991D, with subdirectories, an archive with members, comments and
/// categories.
tdb::db years() {
    tdb::db d;
    d.vols = {{"1990A", 1457664, 100, 4, 1, 0x1421, 'Y'},
              {"1990B", 737280, 200, 2, 0, 0x1422, 'N'},
              {"1991C", 1457664, 300, 5, 2, 0x1621, 'N'},
              {"1991D", 362496, 400, 1, 0, 0x1622, 'N'}};
    d.dirs = {{0, "Root"}, {0, "\\DOS"}, {2, "\\GAMES"}, {2, "\\GAMES\\OLD"}};
    d.files = {f("COMMAND.COM", 0),  f("README.TXT", 0),       f("FORMAT.COM", 0, 1), f("SYS.COM", 0, 1),
               f("LETTER.DOC", 1),   f("BUDGET.WK1", 1),       f("GAMES.ZIP", 2),     f("CHESS.EXE", 2, 6, true),
               f("GO.EXE", 2, 6, true), f("TETRIS.EXE", 2, 2), f("PONG.EXE", 2, 3),   f("PHOTO.GIF", 3)};
    d.files[1].comment = "read me first";
    d.files[4].category = "LETTERS";
    d.files[7].comment = "from the zip";
    d.files[11].category = "320x200x256";
    d.files[10].comment = "";
    return d;
}

/// What a program wrote on the terminal after leaving the full screen.
std::string after_full_screen(const std::string& seen) {
    const size_t at = seen.rfind("\x1b[?1049l");
    return at == std::string::npos ? "(the full screen was never left)" : seen.substr(at + 8);
}

/// The line that tells what the output `name` holds.
std::string written(const std::string& name, const tdb::db& d) {
    return name + ": " + std::to_string(d.vols.size()) + " disks, " + std::to_string(d.dirs.size()) +
           " subdirectories, " + std::to_string(d.files.size()) + " files\r\n";
}

/// `d` without its .ID entries, member references moved back.
tdb::db without_ids(const tdb::db& d) {
    tdb::db out = d;
    out.files.clear();
    std::vector<uint32_t> new_index;
    for (const tdb::file& r : d.files) {
        new_index.push_back(static_cast<uint32_t>(out.files.size()));
        if (r.name.empty() && r.ext == "ID") continue;
        tdb::file c = r;
        if (c.member) c.dir = new_index[c.dir];
        out.files.push_back(c);
    }
    return out;
}

TEST(Programs, UpgradeSplitMergeAndLoadRoundTrip) {
    REQUIRE_PROGRAMS();
    scratch_dir dir;
    const tdb::db original = years();
    tdb::spit(dir / "KORVALDA.DIR", tdb::encode(original));
    const std::vector<std::string> env = {"KVDICNF=" + dir / "none.cnf", "KVDIDIR="};

    {   // stubput: the default output name beside the input.
        pty_run p;
        ASSERT_TRUE(p.start({program("stubput"), "*", "KORVALDA.DIR"}, dir.path, env));
        ASSERT_TRUE(p.expect("Configuration unchanged")) << p.seen;
        p.type(" ");
        ASSERT_TRUE(p.expect("output database file name or ESC")) << p.seen;
        p.type("\r");
        ASSERT_TRUE(p.expect("7 .ID entries made")) << p.seen;
        // The full screen is gone when the program ends: the count is
        // written again on the terminal the operator is left with.
        ASSERT_TRUE(p.expect("\x1b[?1049l")) << p.seen;
        EXPECT_TRUE(p.expect("ID-ADDED.DIR: 4 disks, 4 subdirectories, 19 files\r\n7 .ID entries made\r\n** Done **"))
            << p.seen;
        EXPECT_EQ(p.wait(), 0) << p.seen;
    }
    std::string why;
    const tdb::db stubbed = tdb::decode(tdb::slurp(dir / "ID-ADDED.DIR"), &why);
    ASSERT_EQ(why, "");
    EXPECT_EQ(tdb::diff(without_ids(stubbed), original), "");
    EXPECT_EQ(stubbed.files.size(), original.files.size() + 7);
    EXPECT_EQ(tdb::slurp(dir / "KORVALDA.DIR"), tdb::encode(original));

    std::string split_seen;
    {   // kvsplit: mark the 1991 disks (third and fourth by name).
        pty_run p;
        ASSERT_TRUE(p.start({program("kvsplit"), "*", "ID-ADDED.DIR"}, dir.path, env));
        ASSERT_EQ(p.answer({{"Configuration unchanged", " "},
                            {"input database file name or ESC", "\r"},
                            {"output database number 1", "\r"},
                            {"output database number 2", "\r"},
                            {"W - write", "\x1b[B\x1b[B  W"}}),
                  "")
            << p.seen;
        ASSERT_TRUE(p.expect("** Done **")) << p.seen;
        EXPECT_EQ(p.wait(), 0) << p.seen;
        split_seen = p.seen;
    }
    const tdb::db first = tdb::decode(tdb::slurp(dir / "1ST_HALF.DIR"), &why);
    ASSERT_EQ(why, "");
    const tdb::db second = tdb::decode(tdb::slurp(dir / "2ND_HALF.DIR"), &why);
    ASSERT_EQ(why, "");
    ASSERT_EQ(first.vols.size(), 2u);
    EXPECT_EQ(first.vols[1].name, "1990B");
    ASSERT_EQ(second.vols.size(), 2u);
    EXPECT_EQ(second.vols[0].name, "1991C");
    EXPECT_EQ(after_full_screen(split_seen), written(dir / "1ST_HALF.DIR", first) + written(dir / "2ND_HALF.DIR", second) +
                                                "** Done **\r\n");

    {   // kvmerge: everything on the command line, no common categories.
        pty_run p;
        ASSERT_TRUE(p.start({program("kvmerge"), "*", "1ST_HALF.DIR", "2ND_HALF.DIR", "BACK.DIR", "-", "-"},
                            dir.path, env));
        ASSERT_TRUE(p.expect("Configuration unchanged")) << p.seen;
        p.type(" ");
        ASSERT_TRUE(p.expect("** Done **")) << p.seen;
        EXPECT_EQ(p.wait(), 0) << p.seen;
        split_seen = p.seen;
    }
    const std::string back = tdb::slurp(dir / "BACK.DIR");
    const tdb::db merged = tdb::decode(back, &why);
    ASSERT_EQ(why, "");
    EXPECT_EQ(after_full_screen(split_seen), written(dir / "BACK.DIR", merged) + "** Done **\r\n");
    EXPECT_EQ(tdb::diff(merged, stubbed), "");
    EXPECT_EQ(back, tdb::slurp(dir / "ID-ADDED.DIR"));

    // The main program's loader reads it with every record in place.
    test_console_start(0);
    test_catalog::tables(100, 20, 10);
    std::snprintf(file_names.db_name, sizeof file_names.db_name, "%s", (dir / "BACK.DIR").c_str());
    file_names.db_name_given = true;
    getkvd(0);
    ASSERT_EQ(cat.nv, stubbed.vols.size()) << test_stream_text();
    ASSERT_EQ(cat.ns, stubbed.dirs.size());
    ASSERT_EQ(cat.nf, stubbed.files.size());
    for (size_t i = 0; i < cat.nv; ++i) {
        std::string name(cat.vols[i].name, 11);
        while (!name.empty() && name.back() == ' ') name.pop_back();
        EXPECT_EQ(name, stubbed.vols[i].name);
        EXPECT_EQ(cat.vols[i].free, stubbed.vols[i].free);
        EXPECT_EQ(cat.vols[i].date, stubbed.vols[i].date);
        EXPECT_EQ(cat.vols[i].boot, stubbed.vols[i].boot);
    }
    for (size_t i = 0; i < cat.ns; ++i) {
        EXPECT_EQ(cat.subdirs[i].path, stubbed.dirs[i].path);
        EXPECT_EQ(cat.subdirs[i].vol, stubbed.dirs[i].vol);
    }
    for (size_t i = 0; i < cat.nf; ++i) {
        const file_rec& r = cat.files[i];
        const tdb::file& w = stubbed.files[i];
        SCOPED_TRACE("file " + std::to_string(i));
        EXPECT_EQ(r.name, w.name);
        EXPECT_EQ(r.ext, w.ext);
        EXPECT_EQ(vol_index(r), w.vol);
        EXPECT_EQ(is_member(r), w.member);
        EXPECT_EQ(r.dir, w.dir);
        EXPECT_EQ(r.size, w.size);
        EXPECT_EQ(r.comment ? std::optional<std::string>(r.comment) : std::nullopt, w.comment);
        EXPECT_EQ(r.category ? std::optional<std::string>(r.category) : std::nullopt, w.category);
    }
    EXPECT_EQ(test_stream_text().find("Inconsistent"), std::string::npos);
    EXPECT_EQ(test_stream_text().find("reindex"), std::string::npos);
    catalog_reset();
}

/// A file size limit below the output: the program reports the failed
/// write, ends with status 1 and leaves no output and the old file alone.
TEST(Programs, FullDiskLeavesNoPartialOutput) {
    REQUIRE_PROGRAMS();
    scratch_dir dir;
    tdb::db big = years();
    for (int i = 0; i < 3000; ++i) {
        tdb::file r = f("F" + std::to_string(i) + ".X", 3);
        r.comment = std::string(100, 'c');
        big.files.push_back(r);
    }
    const std::string bytes = tdb::encode(big);
    tdb::spit(dir / "KORVALDA.DIR", bytes);
    tdb::spit(dir / "BACK.DIR", "old");
    tdb::db small;
    small.vols = {{"OTHER"}};
    small.files = {f("ONE.X", 0)};
    tdb::spit(dir / "SMALL.DIR", tdb::encode(small));
    const std::vector<std::string> env = {"KVDICNF=" + dir / "none.cnf", "KVDIDIR="};
    pty_run p;
    // The limit applies in the child only: set it there through a shell.
    ASSERT_TRUE(p.start({"/bin/sh", "-c",
                         "ulimit -f 100; exec " + program("kvmerge") + " '*' KORVALDA.DIR SMALL.DIR BACK.DIR - -"},
                        dir.path, env));
    ASSERT_TRUE(p.expect("Configuration unchanged")) << p.seen;
    p.type(" Y");
    ASSERT_TRUE(p.expect("Error writing output file")) << p.seen;
    p.type(" ");
    EXPECT_EQ(p.wait(), 1) << p.seen;
    EXPECT_EQ(tdb::slurp(dir / "BACK.DIR"), "old");
    EXPECT_EQ(tdb::slurp(dir / "KORVALDA.DIR"), bytes);
    EXPECT_EQ(shell("ls -A '" + dir.path + "'"), "BACK.DIR\nKORVALDA.DIR\nSMALL.DIR\n");
}

/// The same for the other two programs: kvsplit (both outputs) and stubput
/// fail their writes under the limit and leave no output behind.
TEST(Programs, FullDiskLeavesNoPartialOutputOfSplitOrStubput) {
    REQUIRE_PROGRAMS();
    tdb::db big = years();
    for (int i = 0; i < 3000; ++i) {
        tdb::file r = f("F" + std::to_string(i) + ".X", i % 2 ? 3 : 1);
        r.comment = std::string(100, 'c');
        big.files.push_back(r);
    }
    const std::string bytes = tdb::encode(big);
    const struct {
        const char* program;
        const char* args;
        const char* keys;  // after the configuration message
        const char* expected;
    } cases[] = {
        // Mark the third disk by name (1991C) for output 2, then write.
        {"kvsplit", "'*' KORVALDA.DIR OUT1.DIR OUT2.DIR", "\r\r\r\x1b[B\x1b[B W", "Error writing output file"},
        {"stubput", "'*' KORVALDA.DIR", "\r", "Error writing output file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        scratch_dir dir;
        tdb::spit(dir / "KORVALDA.DIR", bytes);
        const std::vector<std::string> env = {"KVDICNF=" + dir / "none.cnf", "KVDIDIR="};
        pty_run p;
        ASSERT_TRUE(p.start({"/bin/sh", "-c", std::string("ulimit -f 100; exec ") + program(c.program) + " " + c.args},
                            dir.path, env));
        ASSERT_TRUE(p.expect("Configuration unchanged")) << p.seen;
        p.type(" ");
        ASSERT_TRUE(p.expect("ESC")) << p.seen;
        p.type(c.keys);
        ASSERT_TRUE(p.expect(c.expected)) << p.seen;
        p.type(" ");
        EXPECT_EQ(p.wait(), 1) << p.seen;
        EXPECT_EQ(tdb::slurp(dir / "KORVALDA.DIR"), bytes);
        EXPECT_EQ(shell("ls -A '" + dir.path + "'"), "KORVALDA.DIR\n");
    }
}

TEST(Programs, UnwritableOutputDirectory) {
    REQUIRE_PROGRAMS();
    // No one, root included, creates a file in /proc.
    scratch_dir dir;
    tdb::spit(dir / "KORVALDA.DIR", tdb::encode(years()));
    const std::vector<std::string> env = {"KVDICNF=" + dir / "none.cnf", "KVDIDIR="};
    pty_run p;
    ASSERT_TRUE(p.start({program("kvmerge"), "*", "KORVALDA.DIR", "KORVALDA.DIR", "/proc/OUT.DIR", "-", "-"},
                        dir.path, env));
    ASSERT_TRUE(p.expect("Configuration unchanged")) << p.seen;
    p.type(" ");
    ASSERT_TRUE(p.expect("Can't open output file /proc/OUT.DIR")) << p.seen;
    p.type(" ");
    EXPECT_EQ(p.wait(), 1) << p.seen;
}

/// A signal that ends a program while its outputs are open: the temporary
/// files go with it, an existing file of an output's name stays as it was.
TEST(Programs, ASignalRemovesTheOutputsBeingWritten) {
    REQUIRE_PROGRAMS();
    for (int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        scratch_dir dir;
        const std::string bytes = tdb::encode(years());
        tdb::spit(dir / "KORVALDA.DIR", bytes);
        tdb::spit(dir / "1ST_HALF.DIR", "old");
        const std::vector<std::string> env = {"KVDICNF=" + dir / "none.cnf", "KVDIDIR="};
        pty_run p;
        ASSERT_TRUE(p.start({program("kvsplit"), "*", "KORVALDA.DIR"}, dir.path, env));
        ASSERT_EQ(p.answer({{"Configuration unchanged", " "},
                            {"input database file name or ESC", "\r"},
                            {"output database number 1", "\r"},
                            {"OK to overwrite", "Y"},
                            {"output database number 2", "\r"}}),
                  "")
            << p.seen;
        ASSERT_TRUE(p.expect("W - write")) << p.seen;
        // Both temporary outputs exist now.
        EXPECT_EQ(shell("ls -A '" + dir.path + "' | grep -c '^\\.kvutil'"), "2\n");
        kill(p.pid, sig);
        EXPECT_EQ(p.wait(), -1) << "ended by the signal";
        EXPECT_EQ(shell("ls -A '" + dir.path + "'"), "1ST_HALF.DIR\nKORVALDA.DIR\n");
        EXPECT_EQ(tdb::slurp(dir / "1ST_HALF.DIR"), "old");
        EXPECT_EQ(tdb::slurp(dir / "KORVALDA.DIR"), bytes);
    }
}

/// A copy through a text-mode tool adds a ^Z after the last record: the
/// main program's loader ignores what follows the last file record, and so
/// do the three programs.
TEST(Programs, BytesAfterTheLastRecordAreIgnored) {
    REQUIRE_PROGRAMS();
    tdb::db small;
    small.vols = {{"OTHER"}};
    small.files = {f("ONE.X", 0)};
    const struct {
        const char* program;
        std::vector<std::string> args;
        const char* keys;  // after the configuration message
        const char* output;
    } cases[] = {
        {"stubput", {"*", "KORVALDA.DIR"}, "\r", "ID-ADDED.DIR"},
        {"kvsplit", {"*", "KORVALDA.DIR"}, "\r\r\rW", "1ST_HALF.DIR"},
        {"kvmerge", {"*", "KORVALDA.DIR", "SMALL.DIR", "BACK.DIR", "-", "-"}, "", "BACK.DIR"},
    };
    for (const auto& c : cases) {
        for (const char* tail : {"\x1a", "\x1a\x1a\x1a\x1a", "\r\n"}) {
            SCOPED_TRACE(std::string(c.program) + " tail of " + std::to_string(std::strlen(tail)));
            scratch_dir dir;
            const std::string bytes = tdb::encode(years()) + tail;
            tdb::spit(dir / "KORVALDA.DIR", bytes);
            tdb::spit(dir / "SMALL.DIR", tdb::encode(small) + tail);
            const std::vector<std::string> env = {"KVDICNF=" + dir / "none.cnf", "KVDIDIR="};
            std::vector<std::string> argv = {program(c.program)};
            argv.insert(argv.end(), c.args.begin(), c.args.end());
            pty_run p;
            ASSERT_TRUE(p.start(argv, dir.path, env));
            ASSERT_TRUE(p.expect("Configuration unchanged")) << p.seen;
            p.type(" ");
            p.type(c.keys);
            ASSERT_TRUE(p.expect("** Done **")) << p.seen;
            EXPECT_EQ(p.wait(), 0) << p.seen;
            std::string why;
            tdb::decode(tdb::slurp(dir / c.output), &why);
            EXPECT_EQ(why, "");
            EXPECT_EQ(tdb::slurp(dir / "KORVALDA.DIR"), bytes);
        }
    }
}

/// The second output of kvsplit cannot take its name (a directory took it
/// while the disks were being marked): the first output's old file is back
/// under its name, the failed rename is named, and nothing is left over.
TEST(Programs, SplitOutputsTakeTheirNamesTogetherOrNotAtAll) {
    REQUIRE_PROGRAMS();
    for (bool first_existed : {true, false}) {
        SCOPED_TRACE(first_existed ? "first output replaces a file" : "first output is new");
        scratch_dir dir;
        const std::string bytes = tdb::encode(years());
        tdb::spit(dir / "KORVALDA.DIR", bytes);
        if (first_existed) tdb::spit(dir / "OUT1.DIR", "old1");
        tdb::spit(dir / "OUT2.DIR", "old2");
        const std::vector<std::string> env = {"KVDICNF=" + dir / "none.cnf", "KVDIDIR="};
        pty_run p;
        ASSERT_TRUE(p.start({program("kvsplit"), "*", "KORVALDA.DIR", "OUT1.DIR", "OUT2.DIR"}, dir.path, env));
        ASSERT_TRUE(p.expect("Configuration unchanged")) << p.seen;
        p.type(" ");
        ASSERT_TRUE(p.expect("input database file name or ESC")) << p.seen;
        p.type("\r");
        ASSERT_TRUE(p.expect("output database number 1")) << p.seen;
        p.type(first_existed ? "\rY" : "\r");
        ASSERT_TRUE(p.expect("output database number 2")) << p.seen;
        p.type("\rY");
        ASSERT_TRUE(p.expect("W - write")) << p.seen;
        ASSERT_EQ(unlink((dir / "OUT2.DIR").c_str()), 0);
        ASSERT_EQ(mkdir((dir / "OUT2.DIR").c_str(), 0755), 0);
        p.type("\x1b[B W");
        ASSERT_TRUE(p.expect("Unable to rename " + dir.path + "/.kvutil.")) << p.seen;
        ASSERT_TRUE(p.expect(" as " + dir / "OUT2.DIR")) << p.seen;
        p.type(" ");
        EXPECT_EQ(p.wait(), 1) << p.seen;
        EXPECT_EQ(p.seen.find("** Done **"), std::string::npos) << p.seen;
        EXPECT_EQ(shell("ls -A '" + dir.path + "'"),
                  first_existed ? "KORVALDA.DIR\nOUT1.DIR\nOUT2.DIR\n" : "KORVALDA.DIR\nOUT2.DIR\n");
        if (first_existed) {
            EXPECT_EQ(tdb::slurp(dir / "OUT1.DIR"), "old1");
        }
        EXPECT_EQ(tdb::slurp(dir / "KORVALDA.DIR"), bytes);
    }
}

/// kvmerge's output cannot take its name: the failed rename is named, not
/// reported as a failed close, and no "** Done **" follows.
TEST(Programs, AFailedRenameOfTheMergedOutputIsNamed) {
    REQUIRE_PROGRAMS();
    scratch_dir dir;
    tdb::spit(dir / "KORVALDA.DIR", tdb::encode(years()));
    tdb::db small;
    small.vols = {{"OTHER"}};
    small.files = {f("ONE.X", 0)};
    tdb::spit(dir / "SMALL.DIR", tdb::encode(small));
    const std::vector<std::string> env = {"KVDICNF=" + dir / "none.cnf", "KVDIDIR="};
    pty_run p;
    ASSERT_TRUE(p.start({program("kvmerge"), "*", "KORVALDA.DIR", "SMALL.DIR", "BACK.DIR"}, dir.path, env));
    ASSERT_TRUE(p.expect("Configuration unchanged")) << p.seen;
    p.type(" ");
    ASSERT_TRUE(p.expect("Enter common category for files from first database:")) << p.seen;
    // The output is being made: a directory takes its name meanwhile.
    ASSERT_EQ(mkdir((dir / "BACK.DIR").c_str(), 0755), 0);
    p.type("\r");
    ASSERT_TRUE(p.expect("Enter common category for files from second database:")) << p.seen;
    p.type("\r");
    ASSERT_TRUE(p.expect("Unable to rename " + dir.path + "/.kvutil.")) << p.seen;
    ASSERT_TRUE(p.expect(" as " + dir / "BACK.DIR")) << p.seen;
    p.type(" ");
    EXPECT_EQ(p.wait(), 1) << p.seen;
    EXPECT_EQ(p.seen.find("Error closing output file"), std::string::npos) << p.seen;
    EXPECT_EQ(p.seen.find("** Done **"), std::string::npos) << p.seen;
    EXPECT_EQ(shell("ls -A '" + dir.path + "'"), "BACK.DIR\nKORVALDA.DIR\nSMALL.DIR\n");
}

/// The terminal goes away at the prompt for kvsplit's second output, with
/// the first output's temporary file made: the program ends on the failed
/// key read (no hang-up signal reaches it, as when it is not the session's
/// leader) and takes the temporary file with it.
TEST(Programs, AClosedTerminalRemovesTheOutputsBeingWritten) {
    REQUIRE_PROGRAMS();
    scratch_dir dir;
    const std::string bytes = tdb::encode(years());
    tdb::spit(dir / "KORVALDA.DIR", bytes);
    const std::vector<std::string> env = {"KVDICNF=" + dir / "none.cnf", "KVDIDIR="};
    pty_run p;
    // The shell leads the session and ignores the hang-up; it reports the
    // program's status once the program has ended.
    ASSERT_TRUE(p.start({"/bin/sh", "-c", "trap '' HUP; '" + program("kvsplit") + "' '*' KORVALDA.DIR; echo $? >status"},
                        dir.path, env));
    ASSERT_EQ(p.answer({{"Configuration unchanged", " "},
                        {"input database file name or ESC", "\r"},
                        {"output database number 1", "\r"}}),
              "")
        << p.seen;
    ASSERT_TRUE(p.expect("output database number 2")) << p.seen;
    EXPECT_EQ(shell("ls -A '" + dir.path + "' | grep -c '^\\.kvutil'"), "1\n");
    close(p.master);
    p.master = -1;
    EXPECT_EQ(p.wait(), 0) << "the shell ends after the program";
    EXPECT_EQ(tdb::slurp(dir / "status"), "1\n");
    EXPECT_EQ(shell("ls -A '" + dir.path + "'"), "KORVALDA.DIR\nstatus\n");
    EXPECT_EQ(tdb::slurp(dir / "KORVALDA.DIR"), bytes);
}

} // namespace
