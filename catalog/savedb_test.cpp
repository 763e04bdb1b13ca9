#include "catalog/savedb.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <string>

#include "catalog/dbfile.h"
#include "catalog/getkvd.h"
#include "catalog/test_catalog.h"
#include "config/settings.h"
#include "console/keyboard.h"
#include "console/test_console.h"
#include "platform/disks.h"

using namespace test_catalog;

namespace {

class Save : public ::testing::Test {
  protected:
    std::string dir;
    void SetUp() override {
        test_console_start(0);
        tables(100, 50, 10);
        sample();
        cat.unsaved = true;
        dir = temp_dir();
        settings.create_bak_files = 1;
    }
    void TearDown() override {
        EXPECT_EQ(test_script_overruns(), 0);
        catalog_reset();
        chmod(dir.c_str(), 0755);
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    bool shown(const std::string& text) { return test_stream().find(text) != std::string::npos; }
    /// Runs save_db on `name`, Enter accepting the name, then `keys`.
    void save(const std::string& name, const char* keys = "") {
        std::strcpy(file_names.db_name, name.c_str());
        test_key(KEY_ENTER);
        test_keys(keys);
        save_db();
    }
    /// Loads `path` into fresh tables; true when the load completed.
    static bool loads(const std::string& path) {
        tables(3000, 600, 300);
        const std::string data = read_file(path);
        db_reader r;
        db_reader_memory(&r, data.data(), data.size());
        return load_database(&r, false) == LOAD_OK;
    }
};

TEST_F(Save, WritesTheStandardFormatAndClearsUnsaved) {
    const std::string want = encode_catalogue();
    save(dir + "/AB.DIR");
    EXPECT_TRUE(shown("Enter/edit output database file name or ESC:"));
    EXPECT_TRUE(shown("Saving to file " + dir + "/AB.DIR..."));
    EXPECT_TRUE(shown("Ready"));
    EXPECT_FALSE(cat.unsaved);
    EXPECT_EQ(read_file(dir + "/AB.DIR"), want);
    EXPECT_FALSE(exists(dir + "/AB.BAK")) << "nothing to back up";
}

TEST_F(Save, ANameOnADirectoryDriveIsWrittenBelowItsRoot) {
    drive_map_load(("Y=" + dir).c_str());
    write_file(dir + "/CAT.DIR", "previous");
    save("Y:\\CAT.DIR");
    EXPECT_TRUE(shown("Old file renamed Y:\\CAT.BAK"));
    EXPECT_EQ(read_file(dir + "/CAT.DIR"), encode_catalogue());
    EXPECT_EQ(read_file(dir + "/CAT.BAK"), "previous");
    drive_map_load("");
    save("Y:\\CAT.DIR", " ");
    EXPECT_TRUE(shown("Unable to open file Y:\\CAT.DIR for output"))
        << "an unmapped drive takes no file";
}

TEST_F(Save, ANameOnADirectoryDriveFindsTheHostFileItStandsFor) {
    // The drive shows host files by their short names in upper case; saving
    // under that name replaces (and backs up) the host file, not a second
    // file beside it.
    drive_map_load(("Y=" + dir).c_str());
    mkdir((dir + "/cat").c_str(), 0755);
    write_file(dir + "/cat/korvalda.dir", "previous");
    save("Y:\\CAT\\KORVALDA.DIR");
    EXPECT_EQ(read_file(dir + "/cat/korvalda.dir"), encode_catalogue());
    EXPECT_EQ(read_file(dir + "/cat/KORVALDA.BAK"), "previous");
    EXPECT_FALSE(exists(dir + "/cat/KORVALDA.DIR"));
    EXPECT_FALSE(exists(dir + "/CAT"));
    drive_map_load("");
}

TEST_F(Save, ADirectoryOfThatNameIsNeitherBackedUpNorReplaced) {
    mkdir((dir + "/AB.DIR").c_str(), 0755);
    write_file(dir + "/AB.DIR/inside", "kept");
    save(dir + "/AB.DIR", " ");
    EXPECT_TRUE(shown("Unable to open file " + dir + "/AB.DIR for output"));
    EXPECT_EQ(read_file(dir + "/AB.DIR/inside"), "kept");
    EXPECT_FALSE(exists(dir + "/AB.BAK"));
    EXPECT_TRUE(cat.unsaved);

    // A directory with the backup name is not erased; the rename onto it fails.
    mkdir((dir + "/CD.BAK").c_str(), 0755);
    write_file(dir + "/CD.DIR", "previous");
    save(dir + "/CD.DIR", " ");
    EXPECT_TRUE(shown("new file not saved"));
    EXPECT_EQ(read_file(dir + "/CD.DIR"), "previous");
    EXPECT_TRUE(cat.unsaved);
}

TEST_F(Save, AnEmptyCatalogueIsRefused) {
    tables(100, 50, 10);
    cat.unsaved = true;
    save_db();
    EXPECT_TRUE(shown("No disks in database"));
    EXPECT_EQ(test_keys_left(), 0);
}

TEST_F(Save, EscapeEndsTheCommand) {
    std::strcpy(file_names.db_name, (dir + "/AB.DIR").c_str());
    test_key(KEY_ESC);
    save_db();
    EXPECT_FALSE(exists(dir + "/AB.DIR"));
    EXPECT_TRUE(cat.unsaved);
}

TEST_F(Save, BlankNamesAndBakTargets) {
    save(dir + "/A B.DIR", " ");
    EXPECT_TRUE(shown("You don't really want a blank in the middle\nof the file name do you?") ||
                shown("You don't really want a blank in the middle"));
    EXPECT_FALSE(exists(dir + "/A B.DIR"));

    save(dir + "/AB.DIR   ");
    EXPECT_TRUE(exists(dir + "/AB.DIR")) << "trailing blanks are dropped";
    EXPECT_STREQ(file_names.db_name, (dir + "/AB.DIR").c_str());

    test_stream_clear();
    save(dir + "/AB.BAK", " ");
    EXPECT_TRUE(shown("You don't really want to use .BAK as the file extension do you?"));
    EXPECT_FALSE(exists(dir + "/AB.BAK"));

    settings.create_bak_files = 0;
    save(dir + "/AB.BAK");
    EXPECT_TRUE(exists(dir + "/AB.BAK")) << "allowed with backups off";
}

TEST_F(Save, BackupRotation) {
    write_file(dir + "/AB.DIR", "previous");
    write_file(dir + "/AB.BAK", "older");
    save(dir + "/AB.DIR");
    EXPECT_TRUE(shown("Erasing old .BAK file"));
    EXPECT_TRUE(shown("Old file renamed " + dir + "/AB.BAK"));
    EXPECT_NE(test_stream_text().find("Erasing old .BAK file\nOld file renamed"), std::string::npos)
        << "the erase notice is a line of its own:\n"
        << test_stream_text();
    EXPECT_EQ(read_file(dir + "/AB.BAK"), "previous");
    EXPECT_EQ(read_file(dir + "/AB.DIR"), encode_catalogue());
    EXPECT_FALSE(cat.unsaved);
}

TEST_F(Save, OverwriteQuestionWithBackupsOff) {
    settings.create_bak_files = 0;
    write_file(dir + "/AB.DIR", "previous");
    save(dir + "/AB.DIR", "N ");
    EXPECT_TRUE(shown(dir + "/AB.DIR already exists, OK to overwrite it (Y/N)? "));
    EXPECT_TRUE(shown("Database not saved"));
    EXPECT_EQ(read_file(dir + "/AB.DIR"), "previous");
    EXPECT_TRUE(cat.unsaved);

    save(dir + "/AB.DIR", "Y");
    EXPECT_EQ(read_file(dir + "/AB.DIR"), encode_catalogue());
    EXPECT_FALSE(exists(dir + "/AB.BAK"));
    EXPECT_FALSE(cat.unsaved);
}

TEST_F(Save, AnUnwritableDirectoryLeavesThePreviousDatabaseLoadable) {
    save(dir + "/AB.DIR");
    const std::string good = read_file(dir + "/AB.DIR");
    chmod(dir.c_str(), 0555);
    // Root writes into read-only directories: run the saves as nobody.
    auto failing_saves = [&] {
        add_volume("EXTRA");
        cat.unsaved = true;
        settings.create_bak_files = 0;
        save(dir + "/AB.DIR", "Y ");
        int faults = shown("Unable to open file " + dir + "/AB.DIR for output") ? 0 : 1;
        if (!cat.unsaved) faults |= 2;
        settings.create_bak_files = 1;
        save(dir + "/AB.DIR", " ");
        if (!shown("new file not saved")) faults |= 4;
        if (!cat.unsaved) faults |= 8;
        return faults;
    };
    if (geteuid() == 0) {
        EXPECT_EXIT(
            {
                if (setgid(65534) != 0 || setuid(65534) != 0) std::_Exit(99);
                std::_Exit(failing_saves());
            },
            ::testing::ExitedWithCode(0), "");
    } else {
        EXPECT_EQ(failing_saves(), 0);
    }
    chmod(dir.c_str(), 0755);
    EXPECT_EQ(read_file(dir + "/AB.DIR"), good);
    EXPECT_TRUE(loads(dir + "/AB.DIR"));
    EXPECT_EQ(cat.nv, 3);
}

/// Limits the size of files this process writes; writes beyond it fail.
struct file_size_limit {
    rlimit old{};
    void (*old_handler)(int);
    explicit file_size_limit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old);
        old_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim = old;
        lim.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~file_size_limit() {
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, old_handler);
    }
};

TEST_F(Save, AFailingWriteLeavesNoPartialFileInPlaceOfTheDatabase) {
    // A catalogue far larger than the limit below.
    tables(3000, 600, 300);
    for (int v = 0; v < 20; ++v) {
        add_volume(("DISK" + std::to_string(v)).c_str());
        for (int i = 0; i < 100; ++i)
            add_rec("FILE", "TXT", v, 0, std::string(64, 'c').c_str(), "cat");
    }
    save(dir + "/AB.DIR");
    const std::string good = read_file(dir + "/AB.DIR");
    ASSERT_GT(good.size(), 100000u);
    add_volume("EXTRA");
    cat.unsaved = true;

    settings.create_bak_files = 0;
    {
        file_size_limit limit(50000);
        save(dir + "/AB.DIR", "Y ");
    }
    EXPECT_TRUE(shown("Error writing file") || shown("Error closing file"));
    EXPECT_TRUE(cat.unsaved);
    EXPECT_EQ(read_file(dir + "/AB.DIR"), good) << "the previous database keeps its name";
    EXPECT_EQ(std::system(("ls -A '" + dir + "' | grep -q kvsave").c_str()) != 0, true)
        << "temporary removed";

    // With backups on the previous version is the .BAK file.
    tables(3000, 600, 300);
    for (int v = 0; v < 20; ++v) {
        add_volume(("DISK" + std::to_string(v)).c_str());
        for (int i = 0; i < 100; ++i)
            add_rec("FILE", "TXT", v, 0, std::string(64, 'c').c_str(), "cat");
    }
    settings.create_bak_files = 1;
    {
        file_size_limit limit(50000);
        save(dir + "/AB.DIR", " ");
    }
    EXPECT_FALSE(exists(dir + "/AB.DIR"));
    EXPECT_EQ(read_file(dir + "/AB.BAK"), good);
    EXPECT_TRUE(loads(dir + "/AB.BAK"));
}

} // namespace
