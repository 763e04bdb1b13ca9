#include <gtest/gtest.h>

#include "archives/test_archives.h"

using namespace test_archives;

namespace {
const name_rule lzh_rule{'\\', true};
}

TEST(LzhAdd, EveryHeaderLevelMatchesTheLister) {
    for (const char* name :
         {"LEVEL0.LZH", "LEVEL1.LZH", "LEVEL2.LZH", "EPOCH.LZH", "DIRS0.LZH", "DIRS2.LZH"}) {
        SCOPED_TRACE(name);
        const int archive = start(name, true);
        EXPECT_EQ(run(lzhadd, name), 0);
        expect_members(archive, read_listing(name), lzh_rule, false);
        EXPECT_EQ(shown(), "");
    }
}

TEST(LzhAdd, PathsAreReducedAndLevelTwoTimeZeroIs1980) {
    const int archive = start("LEVEL0.LZH", false);
    run(lzhadd, "LEVEL0.LZH");
    // Stored as TOOLS\UTIL\GREP.EXE.
    EXPECT_STREQ(cat.files[archive + 2].name, "GREP");
    EXPECT_STREQ(cat.files[archive + 2].ext, "EXE");
    const int old = start("EPOCH.LZH", false);
    run(lzhadd, "EPOCH.LZH");
    ASSERT_EQ(cat.nf, old + 2);
    EXPECT_EQ(cat.files[old + 1].date, pack_date(1980, 1, 1));
    EXPECT_EQ(cat.files[old + 1].time, 0);
}

TEST(LzhAdd, UnixTimesBecomeDosTimes) {
    struct sample {
        int64_t t;
        uint16_t date, time;
    };
    const sample cases[] = {
        {0, pack_date(1980, 1, 1), 0},
        {315532800, pack_date(1980, 1, 1), 0},
        {951827696, pack_date(2000, 2, 29), pack_time(12, 34, 56)},
        {946684799, pack_date(1999, 12, 31), pack_time(23, 59, 58)},
        {4354819199LL, pack_date(2107, 12, 31), pack_time(23, 59, 58)},
        {4354819200LL, pack_date(2107, 12, 31), pack_time(23, 59, 58)},
    };
    for (const sample& s : cases) {
        uint16_t date, time;
        unix_to_dos(s.t, date, time);
        EXPECT_EQ(date, s.date) << s.t;
        EXPECT_EQ(time, s.time) << s.t;
    }
}

TEST(LzhAdd, ArchiveWithoutTheEndByteIsRecordedThenCorrupted) {
    const std::string whole = read_bytes(fixture_dir() + "LEVEL1.LZH");
    ASSERT_EQ(whole.back(), '\0');
    const int archive = start("NOEND.LZH", false);
    const std::string pattern = temp_pattern("NOEND.LZH", whole.substr(0, whole.size() - 1));
    lzhadd(pattern.c_str(), "NOEND.LZH", 1);
    EXPECT_EQ(cat.nf, archive + 4);
    EXPECT_NE(shown().find("NOEND.LZH is corrupted or not an LZH archive"), std::string::npos);
}

TEST(LzhAdd, UnknownLevelIsRecordedThenNotRecognized) {
    std::string bytes = read_bytes(fixture_dir() + "LEVEL0.LZH");
    bytes[20] = 3;
    const int archive = start("L3.LZH", false);
    const std::string pattern = temp_pattern("L3.LZH", bytes);
    lzhadd(pattern.c_str(), "L3.LZH", 1);
    EXPECT_EQ(cat.nf, archive + 2);
    EXPECT_NE(shown().find("L3.LZH header format not recognized or not an LZH archive"),
              std::string::npos);
}

TEST(LzhAdd, LevelTwoExtendedHeadersAreWalked) {
    std::string bytes = read_bytes(fixture_dir() + "LEVEL2.LZH");
    // The first extended header of the first member claims to run past the
    // header: corrupted, nothing recorded.
    std::string bad = bytes;
    bad[24] = static_cast<char>(0x70);
    const int archive = start("X2.LZH", false);
    const std::string pattern = temp_pattern("X2.LZH", bad);
    lzhadd(pattern.c_str(), "X2.LZH", 1);
    EXPECT_EQ(cat.nf, archive + 1);
    EXPECT_NE(shown().find("corrupted"), std::string::npos);
}

TEST(LzhAdd, HeaderSizeShorterThanItsNameIsCorrupted) {
    // A level-0 header whose size byte ends before its name: the next header
    // would lie inside this one. The first member's data is empty so that
    // the size alone decides.
    std::string bytes = read_bytes(fixture_dir() + "LEVEL0.LZH");
    bytes[7] = bytes[8] = bytes[9] = bytes[10] = 0;
    bytes[0] = 10;
    const int archive = start("SH.LZH", false);
    const std::string pattern = temp_pattern("SH.LZH", bytes);
    lzhadd(pattern.c_str(), "SH.LZH", 1);
    EXPECT_EQ(cat.nf, archive + 1);
    EXPECT_NE(shown().find("SH.LZH is corrupted or not an LZH archive"), std::string::npos);
}

TEST(LzhAdd, EveryTruncationEndsCleanly) {
    for (const char* name : {"LEVEL0.LZH", "LEVEL1.LZH", "LEVEL2.LZH"}) {
        const std::string whole = read_bytes(fixture_dir() + name);
        for (size_t cut = 0; cut + 1 < whole.size(); ++cut) {
            const int archive = start("T.LZH", false);
            const std::string pattern = temp_pattern("T.LZH", whole.substr(0, cut));
            lzhadd(pattern.c_str(), "T.LZH", 1);
            EXPECT_LE(cat.nf, archive + 4);
            EXPECT_NE(shown().find("corrupted"), std::string::npos) << name << " cut at " << cut;
        }
    }
}

TEST(LzhAdd, LevelZeroHeaderWithExtensionBytesIsSkippedByItsSize) {
    // Unix LHA writes a 'U' extension (12 bytes) after the name and CRC of a
    // level-0 header; the header size covers it.
    std::string bytes = read_bytes(fixture_dir() + "LEVEL0.LZH");
    const size_t header_end = 2 + static_cast<unsigned char>(bytes[0]);
    bytes.insert(header_end, std::string("U") + std::string(11, '\x01'));
    bytes[0] = static_cast<char>(bytes[0] + 12);
    const int archive = start("EXT0.LZH", false);
    const std::string pattern = temp_pattern("EXT0.LZH", bytes);
    lzhadd(pattern.c_str(), "EXT0.LZH", 1);
    EXPECT_EQ(shown(), "");
    expect_members(archive, read_listing("LEVEL0.LZH"), lzh_rule, false);
}
