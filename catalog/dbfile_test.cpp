/*
 * Tests the record codecs, the reader and the writers against byte strings assembled by hand.
 * Layout tests encode a sample, compare it with the expected bytes and decode it again. Reader
 * tests run over memory sources and often check the next unread byte as well, because a wrong
 * stopping point would shift whatever follows. Writer tests capture the output in a memory stream,
 * except the one that needs a failing device.
 */
#include "catalog/dbfile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Builds the expected bytes without the header's write helpers, so an error in those cannot hide
// itself: le(0x1234, 2) gives 34 12.
std::string le(uint32_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i)
        s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

std::string padded(const char* text, size_t n) {
    std::string s(text);
    // Fills up with zero bytes to the field width: padded("TXT", 4) is the three letters and one
    // zero.
    s.resize(n, '\0');
    return s;
}

db_volume sample_volume() {
    db_volume v{};
    // Eleven characters and the literal's own zero fill the array exactly.
    std::memcpy(v.name, "DISK ONE   ", 12);
    v.total = 0x00163E00;
    v.free = 0x12345678;
    // Fits 16 bits, so the value survives the standard variant as well.
    v.files = 0x1234;
    v.subdirs = 7;
    v.date = 0x1A2B;
    v.boot = 'Y';
    return v;
}

db_file sample_file(bool member) {
    db_file f{};
    std::strcpy(f.name, "README");
    std::strcpy(f.ext, "TXT");
    f.date = 0x1C21;
    f.time = 0x6000;
    // The top bit is set, which would expose a sign error in the 32-bit decoding.
    f.size = 0xDEADBEEF;
    // Bit 15 is clear, so in the stored word that bit can come from the member flag alone.
    f.vol = 0x1234;
    f.member = member;
    f.dir = 0x4321;
    return f;
}

TEST(DbFile, VolumeLayoutsOfBothVariants) {
    const db_volume v = sample_volume();
    const std::string common = std::string("DISK ONE   ") + le(v.total, 4) + le(v.free, 4);
    const std::string tail = le(7, 2) + le(0x1A2B, 2) + "Y";
    // Indexed by the variant's value: standard is 0, extended is 1. The two differ only in the
    // width of the file count, giving 26 and 28 bytes.
    const std::string want[2] = {common + le(0x1234, 2) + tail, common + le(0x1234, 4) + tail};
    for (db_variant var : {DB_STANDARD, DB_EXTENDED}) {
        uint8_t raw[28];
        db_encode_volume(var, v, raw);
        // Must hold before raw is compared, since the expected length decides how many bytes are
        // read from it.
        ASSERT_EQ(db_volume_bytes(var), want[var].size());
        EXPECT_EQ(std::string(reinterpret_cast<char*>(raw), want[var].size()), want[var]) << var;
        db_volume back{};
        db_decode_volume(var, raw, &back);
        EXPECT_STREQ(back.name, "DISK ONE   ");
        EXPECT_EQ(back.total, v.total);
        EXPECT_EQ(back.free, v.free);
        EXPECT_EQ(back.files, v.files);
        EXPECT_EQ(back.subdirs, v.subdirs);
        EXPECT_EQ(back.date, v.date);
        EXPECT_EQ(back.boot, 'Y');
    }
}

TEST(DbFile, FileLayoutsCarryTheMemberFlagInTheTopBit) {
    for (bool member : {false, true}) {
        const db_file f = sample_file(member);
        const std::string fixed = padded("README", 9) + padded("TXT", 4) + le(0x1C21, 2) +
                                  le(0x6000, 2) + le(0xDEADBEEF, 4);
        // With the flag set, the standard word is 0x9234, stored as 34 92, and the extended word
        // is 0x80001234, stored as 34 12 00 80.
        const std::string want[2] = {fixed + le(0x1234 | (member ? 0x8000 : 0), 2) + le(0x4321, 2),
                                     fixed + le(0x1234 | (member ? 0x80000000u : 0), 4) +
                                         le(0x4321, 4)};
        for (db_variant var : {DB_STANDARD, DB_EXTENDED}) {
            uint8_t raw[29];
            db_encode_file(var, f, raw);
            ASSERT_EQ(db_file_bytes(var), want[var].size());
            EXPECT_EQ(std::string(reinterpret_cast<char*>(raw), want[var].size()), want[var]);
            db_file back{};
            db_decode_file(var, raw, &back);
            EXPECT_STREQ(back.name, "README");
            EXPECT_STREQ(back.ext, "TXT");
            EXPECT_EQ(back.vol, 0x1234u);
            EXPECT_EQ(back.member, member);
            EXPECT_EQ(back.dir, 0x4321u);
            EXPECT_EQ(back.size, 0xDEADBEEF);
        }
    }
}

TEST(DbFile, DecodingUnterminatedNamesStaysInsideTheFields) {
    uint8_t raw[25];
    // No field contains a zero byte, so the string lengths below depend on the terminators the
    // decoder forces in.
    std::memset(raw, 'A', sizeof raw);
    db_file f{};
    db_decode_file(DB_STANDARD, raw, &f);
    EXPECT_EQ(std::strlen(f.name), 8u);
    EXPECT_EQ(std::strlen(f.ext), 3u);
}

TEST(DbFile, CountOffsetsFollowTheVersionText) {
    // Nine bytes of magic line, four of version and a line feed put the counts at 14. The file
    // count follows two others: 14 + 2 * 2 = 18, or 14 + 2 * 4 = 22.
    EXPECT_EQ(db_counts_offset(4), 14u);
    EXPECT_EQ(db_nf_offset(DB_STANDARD, 4), 18u);
    EXPECT_EQ(db_nf_offset(DB_EXTENDED, 4), 22u);
}

// Lines: at most 254 characters kept, the rest skipped through the line
// feed; the end of the source before a line feed is reported.
TEST(DbFile, LineReading) {
    struct line_case {
        std::string input;
        db_line_result want;
        std::string text;
        std::string rest; // what the next read of bytes sees
    } cases[] = {
        {"abc\nX", DB_LINE_OK, "abc", "X"},
        {"\nX", DB_LINE_OK, "", "X"},
        {"", DB_LINE_EMPTY, "", ""},
        {"abc", DB_LINE_PARTIAL, "abc", ""},
        {std::string(300, 'x') + "\nY", DB_LINE_OK, std::string(254, 'x'), "Y"},
        {std::string(254, 'y') + "\nZ", DB_LINE_OK, std::string(254, 'y'), "Z"},
    };
    for (const auto& c : cases) {
        db_reader r;
        db_reader_memory(&r, c.input.data(), c.input.size());
        char text[db_text_max + 1];
        // Starts at an impossible length, so a reader that leaves it unset fails even on the empty
        // line.
        int len = -1;
        // Of the 300 characters 254 are kept and 46 skipped; the line of exactly 254 fits without
        // loss.
        EXPECT_EQ(db_read_line(&r, text, db_text_max, &len), c.want) << c.input.substr(0, 10);
        EXPECT_EQ(std::string(text), c.text);
        EXPECT_EQ(len, static_cast<int>(c.text.size()));
        std::string rest;
        // Drains the source to show where the line reader stopped: just past the line feed, or at
        // the end.
        for (int b; (b = db_read_byte(&r)) >= 0;)
            rest += static_cast<char>(b);
        EXPECT_EQ(rest, c.rest);
    }
}

TEST(DbFile, HeaderStatuses) {
    // "KORVALDA" without a line feed is short because the magic matches, while "KORV" already
    // differs and is no database. The short count cases supply five of six bytes for the standard
    // variant and six of twelve for the extended one.
    struct header_case {
        std::string input;
        db_status want;
        db_variant variant;
    } cases[] = {
        {"KORVALDA\n5.13\n" + le(1, 2) + le(2, 2) + le(3, 2), DB_OK, DB_STANDARD},
        {"KVEXTEND\n5.13\n" + le(1, 4) + le(2, 4) + le(3, 4), DB_OK, DB_EXTENDED},
        {"KORVALDA\n5.13\n" + le(1, 2) + le(2, 2) + "\x03", DB_SHORT, DB_STANDARD},
        {"KVEXTEND\n5.13\n" + le(1, 2) + le(2, 2) + le(3, 2), DB_SHORT, DB_EXTENDED},
        {"KORVALDA\n5.13", DB_SHORT, DB_STANDARD},
        {"KORVALDA", DB_SHORT, DB_STANDARD},
        {"", DB_SHORT, DB_STANDARD},
        {"KORVALDB\n5.13\n", DB_NOT_DATABASE, DB_STANDARD},
        {"KORVALDAX\n5.13\n", DB_NOT_DATABASE, DB_STANDARD},
        {"KORV", DB_NOT_DATABASE, DB_STANDARD},
    };
    for (const auto& c : cases) {
        db_reader r;
        db_reader_memory(&r, c.input.data(), c.input.size());
        db_header h{};
        EXPECT_EQ(db_read_header(&r, &h), c.want) << c.input;
        // The header fields are compared only after success, as a failed read may leave them
        // partly filled.
        if (c.want == DB_OK) {
            EXPECT_EQ(h.variant, c.variant);
            EXPECT_STREQ(h.version, "5.13");
            EXPECT_FALSE(h.release1);
            EXPECT_EQ(h.nv, 1u);
            EXPECT_EQ(h.ns, 2u);
            EXPECT_EQ(h.nf, 3u);
        }
    }
}

TEST(DbFile, MagicLineReadStopsAfterNineBytes) {
    // No line feed at all (a device of zeros, any binary file): the reader
    // takes nine bytes, never the rest of the file.
    const struct {
        std::string input;
        db_status want;
        int next; ///< the byte after the magic read; -1 at the end
    } cases[] = {
        {std::string(64, '\0'), DB_NOT_DATABASE, 0},
        {"AAAAAAAAAB" + std::string(4096, 'C'), DB_NOT_DATABASE, 'B'},
        {"KORVALDAXYZ", DB_NOT_DATABASE, 'Y'},
        {"KORV\nLDA\n", DB_NOT_DATABASE, 'L'},
        {"KORVALDA\n5", DB_OK, '5'},
    };
    for (const auto& c : cases) {
        db_reader r;
        db_reader_memory(&r, c.input.data(), c.input.size());
        db_variant v{};
        EXPECT_EQ(db_read_magic(&r, &v), c.want) << c.input.substr(0, 12);
        // The next byte proves how far the magic read went: after nine A's it is 'B', and after
        // "KORV" and its line feed it is 'L', since a line feed ends the read early.
        EXPECT_EQ(db_read_byte(&r), c.next) << c.input.substr(0, 12);
    }
}

TEST(DbFile, ReleaseOneVersionAndLongVersionTexts) {
    const std::string data = "KORVALDA\n1.0\n" + le(0, 2) + le(1, 2) + le(0, 2);
    db_reader r;
    db_reader_memory(&r, data.data(), data.size());
    db_header h{};
    ASSERT_EQ(db_read_header(&r, &h), DB_OK);
    EXPECT_TRUE(h.release1);
    // A version text longer than six characters keeps six; the counts still
    // follow its line feed.
    const std::string longer = "KORVALDA\n5.13beta7\n" + le(4, 2) + le(5, 2) + le(6, 2);
    // The same reader and header serve again: db_reader_memory resets the position and
    // db_read_header clears the old fields.
    db_reader_memory(&r, longer.data(), longer.size());
    ASSERT_EQ(db_read_header(&r, &h), DB_OK);
    EXPECT_STREQ(h.version, "5.13be");
    EXPECT_EQ(h.nv, 4u);
    EXPECT_EQ(h.nf, 6u);
}

TEST(DbFile, TextsAndMarkers) {
    // Four items in a row: no text, "hello", an empty text, and a text whose line feed is missing.
    const std::string data = std::string(" ") + "Chello\n" + "C\n" + "C" + "no line feed";
    db_reader r;
    db_reader_memory(&r, data.data(), data.size());
    char text[db_text_max + 1];
    bool present = true;
    int len = 0;
    ASSERT_TRUE(db_read_text(&r, &present, text, &len));
    EXPECT_FALSE(present);
    ASSERT_TRUE(db_read_text(&r, &present, text, &len));
    EXPECT_TRUE(present);
    EXPECT_STREQ(text, "hello");
    ASSERT_TRUE(db_read_text(&r, &present, text, &len));
    EXPECT_TRUE(present);
    EXPECT_STREQ(text, "");
    // The marker is read but its line breaks off, so the call fails and uses up the remaining
    // bytes.
    EXPECT_FALSE(db_read_text(&r, &present, text, &len));
    // Now even the marker is missing.
    EXPECT_FALSE(db_read_text(&r, &present, text, &len));
}

// Takes a plain function pointer, so the lambdas passed in cannot capture anything.
std::string written(void (*fill)(std::FILE*)) {
    char* buf = nullptr;
    size_t size = 0;
    std::FILE* f = open_memstream(&buf, &size);
    fill(f);
    // The buffer and its size are final only after the close, and the caller of open_memstream
    // must free the buffer.
    std::fclose(f);
    // The explicit size keeps zero bytes, which the binary counts contain.
    std::string s(buf, size);
    free(buf);
    return s;
}

TEST(DbFile, WritersCutTextsAtTheLimitAndTheirFirstLineFeed) {
    EXPECT_EQ(written([](std::FILE* f) { write_line("abc", f); }), "abc\n");
    EXPECT_EQ(written([](std::FILE* f) { write_line("a\nb", f); }), "a\n");
    EXPECT_EQ(written([](std::FILE* f) { write_line(std::string(300, 'z').c_str(), f); }),
              std::string(254, 'z') + "\n");
    // Null gives a lone space, the empty text 'C' and a line feed, and "x" its marker, text and
    // line feed, all run together.
    EXPECT_EQ(written([](std::FILE* f) {
                  db_write_text(f, nullptr);
                  db_write_text(f, "");
                  db_write_text(f, "x");
              }),
              " C\nCx\n");
    // The volume number has four different bytes, so a wrong byte order would show: it is stored
    // as 04 03 02 01.
    EXPECT_EQ(written([](std::FILE* f) {
                  const uint32_t c[3] = {1, 2, 3};
                  db_write_header(f, DB_EXTENDED, "5.13", c);
                  db_write_subdir(f, DB_EXTENDED, 0x01020304, "Root");
              }),
              "KVEXTEND\n5.13\n" + le(1, 4) + le(2, 4) + le(3, 4) + le(0x01020304, 4) + "Root\n");
}

TEST(DbFile, WriteLineReportsAFailingStream) {
    // On Linux this device accepts an open but fails writes as if the disk were full.
    std::FILE* f = std::fopen("/dev/full", "wb");
    if (!f) GTEST_SKIP() << "no /dev/full";
    // Without buffering the failure shows up inside write_line; otherwise the bytes would wait in
    // the buffer and the error would come only at the close.
    std::setvbuf(f, nullptr, _IONBF, 0);
    EXPECT_EQ(write_line("abc", f), -1);
    std::fclose(f);
}

} // namespace
