// Wildcard and substring matching: the rules and the documented examples.

#include "select/match.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "config/filespec.h"

namespace {

struct match_case {
    const char* pattern;
    const char* text;
    int expected;
};

TEST(WildcardMatch, Rules) {
    const match_case cases[] = {
        // A lone "*" matches every present text, also an empty one.
        {"*", "ANYTHING", 1},
        {"*", "", 1},
        // Without wildcards only the whole text matches.
        {"README", "README", 1},
        {"README", "READMEX", 0},
        {"README", "READ", 0},
        {"", "", 1},
        {"", "A", 0},
        // "*" after a prefix ignores the rest of the pattern: A*B is "begins with A".
        {"A*B", "AXB", 1},
        {"A*B", "AXC", 1},
        {"A*B", "A", 1},
        {"A*B", "BA", 0},
        // "?" takes one character, or the end of the text.
        {"ABC??", "ABC", 1},
        {"ABC??", "ABCD", 1},
        {"ABC??", "ABCDE", 1},
        {"ABC??", "ABCDEF", 0},
        {"A?C", "ABC", 1},
        {"A?C", "AC", 0},
        {"?", "", 1},
        // Only the catalogue text is upper-cased.
        {"README", "readme", 1},
        {"readme", "README", 0},
        {"readme", "readme", 0},
        // A leading "*" with more characters is a literal substring test.
        {"*X", "XYZ", 1},
        {"*X", "ABX", 1},
        {"*X", "abx", 1},
        {"*X", "ABC", 0},
        {"*X", "", 0},
        {"*A?", "XA?Y", 1},
        {"*A?", "XABY", 0},
        {"**", "A*B", 1},
        {"**", "AB", 0},
        // Bytes 128-255 are compared as they are.
        {"\x82T\xE9", "\x82t\xE9", 1},
        {"*\xE9", "caf\xE9", 1},
        {"\xC9", "\xE9", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wildcard_match(c.pattern, c.text), c.expected) << "pattern \"" << c.pattern << "\" text \"" << c.text << "\"";
}

TEST(WildcardMatch, AbsentArgumentsNeverMatch) {
    EXPECT_EQ(wildcard_match(nullptr, "A"), 0);
    EXPECT_EQ(wildcard_match("*", nullptr), 0);
    EXPECT_EQ(wildcard_match(nullptr, nullptr), 0);
    EXPECT_EQ(contains_match("A", nullptr), 0);
    EXPECT_EQ(contains_match(nullptr, "A"), 0);
}

TEST(WildcardMatch, DocumentedPatterns) {
    // Disk names are blank-padded to 11; patterns are padded unless they start with "*".
    const match_case cases[] = {
        {"DISK1      ", "DISK1      ", 1},
        {"DISK1      ", "DISK10     ", 0},
        {"DISK?      ", "DISK       ", 1},
        {"DISK?      ", "DISK9      ", 1},
        {"DISK?      ", "DISK10     ", 0},
        {"*1", "DISK1      ", 1},
        {"*1", "A1B        ", 1},
        {"*1", "DISK2      ", 0},
        {"DISK*", "DISKETTE   ", 1},
        {"DISK*", "DISK       ", 1},
        // Subdirectory paths.
        {"\\UTIL", "\\UTIL", 1},
        {"\\UTIL", "\\UTILS", 0},
        {"\\UTIL*", "\\UTILS", 1},
        {"\\UTIL*", "\\UTIL\\OLD", 1},
        {"\\UTIL*", "\\DOS", 0},
        // Comments: "*" keeps any present comment, even an empty one.
        {"*", "", 1},
        {"*GAME", "a good game", 1},
        {"GAME*", "game of life", 1},
        {"GAME*", "a game", 0},
        // Universal search strings carry a leading "*".
        {"*READ", "THREAD", 1},
        {"*READ", "read me", 1},
        {"*READ", "Readers", 1},
        {"*READ", "RED", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wildcard_match(c.pattern, c.text), c.expected) << "pattern \"" << c.pattern << "\" text \"" << c.text << "\"";
}

TEST(ContainsMatch, Positions) {
    const match_case cases[] = {
        {"AB", "AB", 1},   {"AB", "XAB", 1},  {"AB", "XAXB", 0}, {"AB", "A", 0},
        {"AB", "", 0},     {"", "X", 1},      {"", "", 0},       {"AAB", "AAAB", 1},
        {"ab", "AB", 0},   {"AB", "ab", 1},   {"ABC", "ABABC", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(contains_match(c.pattern, c.text), c.expected) << "fragment \"" << c.pattern << "\" text \"" << c.text << "\"";
}

TEST(WildcardMatch, LongTextsAndPatterns) {
    const std::string text(300, 'a');
    const std::string pattern(64, 'A');
    EXPECT_EQ(wildcard_match(pattern.c_str(), text.c_str()), 0);
    EXPECT_EQ(wildcard_match(("*" + pattern).c_str(), text.c_str()), 1);
    EXPECT_EQ(wildcard_match((pattern + "*").c_str(), text.c_str()), 1);
    const std::string q(64, '?');
    EXPECT_EQ(wildcard_match(q.c_str(), "SHORT"), 1);
}

filespec_node spec(const char* name, const char* ext) {
    filespec_node n{};
    std::snprintf(n.name, sizeof n.name, "%s", name);
    std::snprintf(n.ext, sizeof n.ext, "%s", ext);
    return n;
}

TEST(FilespecMatch, DocumentedSpecs) {
    struct spec_case {
        const char* name_pattern;
        const char* ext_pattern;
        const char* name;
        const char* ext;
        int expected;
    };
    const spec_case cases[] = {
        {"*", "COM", "COMMAND", "COM", 1},
        {"*", "COM", "COMMAND", "EXE", 0},
        {"*X", "COM", "XCOPY", "COM", 1},
        {"*X", "COM", "FOXY", "COM", 1},
        {"*X", "COM", "FORMAT", "COM", 0},
        {"A*B", "COM", "ALPHA", "COM", 1},
        {"A*B", "COM", "BETA", "COM", 0},
        // "README" typed without a period: empty extension pattern.
        {"README", "", "README", "", 1},
        {"README", "", "README", "TXT", 0},
        // "READ*" typed without a period: the extension pattern is "*".
        {"READ*", "*", "READER", "DOC", 1},
        {"READ*", "*", "READ", "", 1},
    };
    for (const auto& c : cases) {
        const filespec_node n = spec(c.name_pattern, c.ext_pattern);
        EXPECT_EQ(filespec_match(&n, c.name, c.ext), c.expected)
            << c.name_pattern << "." << c.ext_pattern << " vs " << c.name << "." << c.ext;
    }
}

TEST(FilespecMatch, AnyEntryOfTheList) {
    filespec_node b = spec("*", "EXE");
    filespec_node a = spec("*", "COM");
    a.next = &b;
    EXPECT_EQ(filespec_list_match(&a, "X", "EXE"), 1);
    EXPECT_EQ(filespec_list_match(&a, "X", "COM"), 1);
    EXPECT_EQ(filespec_list_match(&a, "X", "BAT"), 0);
    EXPECT_EQ(filespec_list_match(nullptr, "X", "BAT"), 0);
}

}  // namespace
