/*
 * Table-driven checks of the name splitter and the text cleaner, with the exact strings expected
 * for each input.
 */
#include "console/names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SplitBaseExt, Examples) {
    struct {
        const char* text;
        const char* name;
        const char* ext;
    } cases[] = {
        {"README.TXT", "README", "TXT"},
        {"VERYLONGNAME.C", "VERYLONG", "C"},
        {"NOEXT", "NOEXT", ""},
        {"A.B.C", "A", "B.C"},
        {"ABC*", "ABC*", "*"},
        {"*.BAS", "*", "BAS"},
        {"*", "*", "*"},
        {"ABCDEFGH*", "ABCDEFGH", ""},
        {"X.", "X", ""},
        {".ID", "", "ID"},
        {"", "", ""},
        {"NAME.LONGEXT", "NAME", "LON"},
        {"ABCDEFGHIJ*", "ABCDEFGH", ""},
    };
    for (const auto& c : cases) {
        // Both buffers start with other text, so a row expecting an empty part passes only if the
        // function writes the terminator itself.
        char name[9] = "garbage", ext[4] = "xyz";
        split_base_ext(c.text, name, ext);
        EXPECT_STREQ(name, c.name) << c.text;
        EXPECT_STREQ(ext, c.ext) << c.text;
    }
}

TEST(CleanText, CutsLineEndsAndBlanksFF) {
    struct {
        std::string in, out;
    } cases[] = {
        {"plain", "plain"},
        {"one\ntwo", "one"},
        {"one\rtwo\nthree", "one"},
        {"a\xFF"
         "b\xFF",
         "a b "},
        {"\r\n", ""},
    };
    for (const auto& c : cases) {
        // The cleaner writes into its argument, so each row works on a copy. The copy keeps its
        // old size; c_str() makes the comparison stop at the first zero.
        std::string buf = c.in;
        clean_text(buf.data());
        EXPECT_STREQ(buf.c_str(), c.out.c_str());
    }
}

} // namespace
