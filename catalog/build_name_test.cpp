/*
 * Checks how a path is put together from three names and taken apart again. Each part comes from
 * the first of given, default and fallback that has it, so MY with the default
 * C:\WORK\KORVALDA.CNF yields C:\WORK\MY.CNF. The remaining tests cover the length limit, the part
 * lengths from split_name and upper-casing in place.
 */
#include "catalog/build_name.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// The caller owns what build_name returns, so the text is copied before the block is freed. A null
// result becomes a marker text that matches no expected name, because a std::string must not be
// built from null.
std::string built(const char* given, const char* def, const char* fallback) {
    char* p = build_name(given, def, fallback);
    std::string s = p ? p : "<null>";
    std::free(p);
    return s;
}

TEST(BuildName, TakesEachPartFromTheFirstNameThatHasIt) {
    struct name_case {
        const char* given;
        const char* def;
        const char* fallback;
        const char* want;
    } cases[] = {
        {nullptr, "C:\\WORK\\", "KORVALDA.CNF", "C:\\WORK\\KORVALDA.CNF"},
        {"D:\\CAT\\", "C:\\WORK\\", "KORVALDA.DIR", "D:\\CAT\\KORVALDA.DIR"},
        {"DISKS", "C:\\WORK\\", "KORVALDA.DIR", "C:\\WORK\\DISKS.DIR"},
        {"MY", "C:\\WORK\\KORVALDA.CNF", "", "C:\\WORK\\MY.CNF"},
        {"C:\\X\\MINE", "C:\\WORK\\KORVALDA.CNF", "", "C:\\X\\MINE.CNF"},
        {".DIR", "C:\\X\\MINE.CNF", "", "C:\\X\\MINE.DIR"},
        {".BAK", "C:\\AB.DIR", "", "C:\\AB.BAK"},
        {"", "", "", ""},
        // Host paths: both separators, every part whole.
        {nullptr, "/home/op/cat/", "KORVALDA.DIR", "/home/op/cat/KORVALDA.DIR"},
        {".BAK", "/home/op/collections/mycatalogue.dir", "",
         "/home/op/collections/mycatalogue.BAK"},
        {"/srv/a.b/longername", "/home/op/KORVALDA.CNF", "", "/srv/a.b/longername.CNF"},
        {"sub/x", "/home/op/KORVALDA.DIR", "", "sub/x.DIR"},
        {"C:/MIXED\\SEP\\F.DIR", "", "", "C:/MIXED\\SEP\\F.DIR"},
        // Names with a drive letter keep the DOS limits.
        {"C:\\ABCDEFGHIJKLMNOP\\LONGFILENAME.TEXT", "", "", "C:\\ABCDEFGHIJKL\\LONGFILE.TEX"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(built(c.given, c.def, c.fallback), c.want) << (c.given ? c.given : "(null)");
}

TEST(BuildName, CutsTheResultToTheFieldLength) {
    const std::string dir = "/" + std::string(100, 'd') + "/";
    // Uncut, the name would have 102 + 12 = 114 characters.
    EXPECT_EQ(built("KORVALDA.DIR", dir.c_str(), "").size(), 79u);
    const std::string deep = "C:" + std::string(20, '\\') + "\\X.DIR";
    EXPECT_LE(built(deep.c_str(), "", "").size(), 2u + 62u + 5u);
}

TEST(BuildName, SplitsTheFourParts) {
    const name_parts p = split_name("C:\\DIR\\SUB\\NAME.EXT.X");
    // The four lengths cover the input without a gap: 2 + 9 + 4 + 6 = 21. The directory counts its
    // leading and its closing backslash.
    EXPECT_EQ(p.drive_len, 2u);
    EXPECT_EQ(p.dir_len, 9u);
    EXPECT_EQ(p.name_len, 4u);
    EXPECT_EQ(p.ext_len, 6u) << "the extension runs from the first dot to the end";
}
TEST(BuildName, OnlyDriveNamesAreUpperCased) {
    // The name is changed in place, so it has to be a writable array and not a pointer to a
    // literal.
    char dos[] = "a:\\cat\\mine.dir";
    upper_dos_name(dos);
    EXPECT_STREQ(dos, "A:\\CAT\\MINE.DIR");
    char host[] = "/home/Op/mine.dir";
    upper_dos_name(host);
    EXPECT_STREQ(host, "/home/Op/mine.dir");
}

} // namespace
