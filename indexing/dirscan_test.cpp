// FILEDIRX and kvdifl on their own: the subdirectory list, the stops on a
// critical error and on a full table, and the record order with .ID entries.

#include "indexing/dirscan.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "catalog/catalog.h"
#include "catalog/test_catalog.h"
#include "config/settings.h"
#include "console/test_console.h"
#include "indexing/drive_access.h"
#include "platform/disks.h"
#include "platform/test_shell.h"

namespace {

struct DirScan : ::testing::Test {
    scratch_dir tmp;
    void SetUp() override {
        test_console_start(4, 25, 80);
        test_catalog::tables(100, 20, 10);
        settings.make_id_entries = 1;
        index_abort = false;
        crit_error = 0;
        cur_dir = 0;
        shell("cd '" + tmp.path + "' && mkdir -p A/B C && touch a.txt A/x.txt A/B/y.txt C/z.txt .dot");
        drive_map_load(("A=" + tmp.path).c_str());
    }
    void TearDown() override { EXPECT_EQ(test_script_overruns(), 0) << test_screen(); }
};

TEST_F(DirScan, SubdirectoryListEndsWithAnEmptyName) {
    char* list = FILEDIRX("A:\\*.*", FA_DIREC, 0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(std::string(list, 5), std::string("A\0C\0\0", 5));
    std::free(list);
    list = FILEDIRX("A:\\A\\B\\*.*", FA_DIREC, 0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list[0], 0);
    std::free(list);
    EXPECT_EQ(cat.nf, 0);  // nothing recorded in subdirectory mode
}

TEST_F(DirScan, RecordOrderWithIdEntries) {
    cat.vols[0] = volume_rec{};
    kvdifl("A:\\", 0, 0);
    std::vector<std::string> got;
    for (unsigned i = 0; i < cat.nf; ++i) {
        const file_rec& f = cat.files[i];
        got.push_back(std::string(cat.subdirs[f.dir].path) + ":" + f.name + "." + f.ext);
    }
    const std::vector<std::string> want = {"Root:A.TXT", "\\A:.ID",   "\\A:X.TXT", "\\A\\B:.ID",
                                           "\\A\\B:Y.TXT", "\\C:.ID", "\\C:Z.TXT"};
    EXPECT_EQ(got, want);
    EXPECT_EQ(cat.ns, 4);
}

TEST_F(DirScan, CriticalErrorStopsEverySearch) {
    crit_error = 3;
    char* found = FILEDIRX("A:\\*.*", 0, 0);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found[0], 0);
    std::free(found);
    kvdifl("A:\\", 0, 0);
    EXPECT_EQ(cat.nf, 0);
    EXPECT_EQ(cat.ns, 1);
}

TEST_F(DirScan, FullSubdirectoryTableStopsTheWalk) {
    test_catalog::tables(100, 3, 10);
    test_keys("k");  // the limit message waits
    kvdifl("A:\\", 0, 0);
    EXPECT_TRUE(index_abort);
    EXPECT_EQ(cat.ns, 2);
    EXPECT_NE(test_screen().find("Reached limit of 3 subdirectories"), std::string::npos);
    ++cat.nv;  // the disk counted, as the driver does after the walk
    const char* fault = catalog_fault();
    EXPECT_EQ(fault, nullptr) << fault;
}

}  // namespace
