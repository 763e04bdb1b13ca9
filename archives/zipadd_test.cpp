#include <gtest/gtest.h>

#include "archives/test_archives.h"

using namespace test_archives;

namespace {

std::string le16(unsigned v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}
std::string le32(unsigned v) {
    return le16(v & 0xFFFF) + le16(v >> 16);
}

// An end record alone: no members, an archive comment.
std::string end_record(const std::string& comment, unsigned cd_size = 0) {
    return std::string("PK\5\6") + std::string(8, '\0') + le32(cd_size) + le32(0) +
           le16(comment.size()) + comment;
}

const name_rule zip_rule{'/', true};

} // namespace

TEST(ZipAdd, MembersMatchTheListerWithAndWithoutComments) {
    for (const char* name : {"PATHS.ZIP", "SFX.ZIP", "LONGCMT.ZIP"}) {
        for (bool comments : {false, true}) {
            SCOPED_TRACE(std::string(name) + (comments ? " with comments" : ""));
            const int archive = start(name, comments);
            EXPECT_EQ(run(zipadd, name), 0);
            const listing l = read_listing(name);
            expect_members(archive, l, zip_rule, comments);
            EXPECT_EQ(comment_of(archive),
                      comments && l.has_archive_comment ? cleaned(l.archive_comment) : "");
            EXPECT_EQ(shown(), "");
        }
    }
}

TEST(ZipAdd, NamesArePathReducedUpperCasedAndCut) {
    const int archive = start("PATHS.ZIP", true);
    run(zipadd, "PATHS.ZIP");
    // Directory entries are not recorded; DOCS/README.TXT becomes README.TXT,
    // a backslash is no separator, LONGFILENAME.HTML is cut to 8.3.
    ASSERT_EQ(cat.nf, archive + 6);
    EXPECT_STREQ(cat.files[archive + 1].name, "README");
    EXPECT_STREQ(cat.files[archive + 1].ext, "TXT");
    EXPECT_STREQ(cat.files[archive + 3].name, "LONGFILE");
    EXPECT_STREQ(cat.files[archive + 3].ext, "HTM");
    EXPECT_STREQ(cat.files[archive + 4].name, "DIR\\FILE");
    EXPECT_STREQ(cat.files[archive + 4].ext, "TXT");
    EXPECT_STREQ(cat.files[archive + 5].name, "SHORT");
    // "  A<tab>tab  and  blanks": leading blanks go, runs become two blanks.
    EXPECT_EQ(comment_of(archive + 5), "A tab  and  blanks");
    EXPECT_EQ(comment_of(archive), "An archive  comment");
}

TEST(ZipAdd, LongMemberCommentIsCutAndTheNextHeaderFollows) {
    const int archive = start("LONGCMT.ZIP", true);
    run(zipadd, "LONGCMT.ZIP");
    ASSERT_EQ(cat.nf, archive + 3);
    EXPECT_EQ(comment_of(archive + 1), std::string(20, 'C') + " " + std::string(43, 'x'));
    EXPECT_STREQ(cat.files[archive + 2].name, "LONGFILE");
}

TEST(ZipAdd, OnlyCommentsModeRecordsTheArchiveCommentAlone) {
    for (bool comments : {false, true}) {
        const int archive = start("PATHS.ZIP", comments);
        run(zipadd, "PATHS.ZIP", 2);
        EXPECT_EQ(cat.nf, archive + 1);
        EXPECT_EQ(comment_of(archive), comments ? "An archive  comment" : "");
    }
}

TEST(ZipAdd, CommentBeyondTheSearchWindowsIsCorrupted) {
    const int archive = start("BIGCMT.ZIP", true);
    run(zipadd, "BIGCMT.ZIP");
    EXPECT_EQ(cat.nf, archive + 1);
    EXPECT_EQ(shown(),
              fixture_dir() + "BIGCMT.ZIP is corrupted or not a ZIP archive\n - hit any key\n");
}

TEST(ZipAdd, EndRecordAloneGivesTheArchiveComment) {
    const int archive = start("EMPTY.ZIP", true);
    const std::string pattern = temp_pattern("EMPTY.ZIP", end_record("Nothing inside"));
    zipadd(pattern.c_str(), "EMPTY.ZIP", 1);
    EXPECT_EQ(cat.nf, archive + 1);
    EXPECT_EQ(comment_of(archive), "Nothing inside");
}

TEST(ZipAdd, EndRecordCutAtTheEndOfTheFileUsesUpTheWindows) {
    const int archive = start("CUT.ZIP", true);
    const std::string pattern =
        temp_pattern("CUT.ZIP", std::string(100, 'x') + "PK\5\6" + std::string(6, '\0'));
    zipadd(pattern.c_str(), "CUT.ZIP", 1);
    EXPECT_EQ(cat.nf, archive + 1);
    EXPECT_NE(shown().find("CUT.ZIP is corrupted or not a ZIP archive"), std::string::npos);
}

TEST(ZipAdd, UnopenableArchiveIsReported) {
    start("NONE.ZIP", false);
    EXPECT_EQ(run(zipadd, "NONE.ZIP"), 1);
    EXPECT_EQ(shown(), "Unable to open " + fixture_dir() + "NONE.ZIP\n - hit any key\n");
}

TEST(ZipAdd, TruncatedArchivesKeepTheMembersReadBefore) {
    const std::string whole = read_bytes(fixture_dir() + "PATHS.ZIP");
    for (size_t cut = 0; cut < whole.size(); cut += 7) {
        const int archive = start("T.ZIP", true);
        const std::string pattern = temp_pattern("T.ZIP", whole.substr(0, cut));
        zipadd(pattern.c_str(), "T.ZIP", 1);
        EXPECT_LE(cat.nf, archive + 6);
    }
}

TEST(ZipAdd, FullFileTableStopsTheReader) {
    // Six slots: add_file never fills the last one, so the archive's record
    // and four members.
    const int archive = start("PATHS.ZIP", false, 6);
    run(zipadd, "PATHS.ZIP");
    EXPECT_EQ(cat.nf, archive + 5);
    EXPECT_TRUE(index_abort);
    EXPECT_NE(shown().find("Reached limit of 6 files"), std::string::npos);
}
