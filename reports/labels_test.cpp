#include "reports/labels.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "reports/printdef.h"
#include "reports/test_reports.h"
#include "select/sort.h"

using namespace test_reports;

namespace {

void set_counted(unsigned char* dest, const std::string& bytes) {
    dest[0] = static_cast<unsigned char>(bytes.size());
    std::memcpy(dest + 1, bytes.data(), bytes.size());
}

/// A loaded definition with the given label geometry.
void label_stock(int columns, int width, int separation, int length, int printable, int margin = 0,
                 const char* id = "", const char* init = "", const char* deinit = "") {
    printer_def_reset();
    printer_def_rec& d = printer_def;
    d.label_columns = static_cast<uint8_t>(columns);
    d.label_width = static_cast<uint8_t>(width);
    d.label_separation = static_cast<uint8_t>(separation);
    d.label_length = static_cast<uint8_t>(length);
    d.label_printable_length = static_cast<uint8_t>(printable);
    d.label_margin = static_cast<uint8_t>(margin);
    d.label_id = id;
    set_counted(d.label_init, init);
    set_counted(d.deinit, deinit);
    d.loaded = true;
}

/// Four disks with files of different sizes, .ID comments and a zero-size
/// file, in a catalogue order that the label sort changes.
void four_disks(fixture& f) {
    f.disk("WORK", 123904, 362496, 3, 1, dos_date(1991, 3, 5));
    f.disk("GAMES", 0, 1457664, 2, 0, dos_date(1989, 12, 31));
    f.disk("ARCHIVE", 700000, 737280, 1, 0, dos_date(2004, 7, 9));
    f.disk("BOOT", 5000, 362496, 1, 0, dos_date(1990, 1, 1));
    const uint16_t sub = f.dir("\\SRC", 0);
    f.file("SMALL", "TXT", 0, 0, 120, dos_date(1990, 2, 3));
    f.id_entry(0, 0, "Work disk: sources and notes, far too long for one label line");
    f.file("BIG", "DAT", 0, sub, 250000, dos_date(1991, 3, 1));
    f.file("EMPTY", "", 0, 0, 0, dos_date(1991, 3, 1));
    f.id_entry(0, sub, "Sources");
    f.file("MIDDLE", "C", 0, sub, 9000, dos_date(1990, 11, 22), 0,
           "a file comment is no disk comment");
    f.file("DOOM", "EXE", 1, 0, 700000, dos_date(1994, 12, 10));
    f.file("README", "", 1, 0, 1500, dos_date(1994, 12, 10));
    f.file("PHOTOS", "ZIP", 2, 0, 30000, dos_date(2004, 7, 9));
    f.file("COMMAND", "COM", 3, 0, 25307, dos_date(1988, 6, 6));
}

/// Runs "Disk Labels" to a disk file: all disks, headers Y, `align` the
/// answers to the alignment question, `extra` keys after them.
std::string labels_to_file(fixture& f, const char* align = "N", const char* extra = "") {
    const std::string name = f.temp_file("labels");
    test_keys("\r"); // every disk
    test_keys("D");
    test_keys(name.c_str());
    test_keys("\rY");
    test_keys(align);
    test_keys(extra);
    print_labels();
    EXPECT_EQ(0, test_keys_left());
    EXPECT_FALSE(output_open());
    return read_file(name);
}

struct LabelsTest : ::testing::Test {
    fixture f;
    LabelsTest() { printer_def_reset(); }
    ~LabelsTest() override { printer_def_reset(); }
};

} // namespace

TEST_F(LabelsTest, RowLengthAndLabelPositions) {
    four_disks(f);
    label_stock(3, 35, 2, 12, 10);
    EXPECT_EQ(111, label_row_len());
    const std::vector<std::string> lines = crlf_lines(labels_to_file(f));
    ASSERT_EQ(24u, lines.size());
    // Row 1: ARCHIVE, BOOT, GAMES side by side, at columns 0, 37 and 74.
    EXPECT_EQ(0u, lines[0].find("ARCHIVE    "));
    EXPECT_EQ(37u, lines[0].find("BOOT       "));
    EXPECT_EQ(74u, lines[0].find("GAMES      "));
    // The last label of a full row ends its lines, so the first line is as
    // long as its text there.
    EXPECT_EQ(74u + std::strlen("GAMES        1457K, 0K free"), lines[0].size());
    // Two line ends past the printable lines move to the next row.
    EXPECT_EQ("", lines[10]);
    EXPECT_EQ("", lines[11]);
    // Row 2: WORK alone; every line ends after its label, at column 36.
    EXPECT_EQ(0u, lines[12].find("WORK"));
    for (int k = 12; k < 22; ++k)
        EXPECT_EQ(36u, lines[static_cast<size_t>(k)].size()) << k;
}

TEST_F(LabelsTest, GoldenTwoAcrossWithControlStringsMarginAndId) {
    four_disks(f);
    label_stock(2, 34, 3, 9, 8, 2, "Property of J. Doe", "\x1b@\x1bM", "\x1bP\x0c");
    settings.date_style = 3;
    expect_golden("labels_2across.txt", labels_to_file(f));
}

TEST_F(LabelsTest, GoldenOneColumnPlain) {
    four_disks(f);
    label_stock(1, 35, 0, 9, 8);
    expect_golden("labels_plain.txt", labels_to_file(f));
}

TEST_F(LabelsTest, HandCheckedSmallRow) {
    // Two 24-character labels 1 apart, 4 printable lines of 5, margin 1, a
    // label id; one disk, so the row ends after the first label (column 24).
    f.disk("AB", 2000, 9999, 1, 0, dos_date(1991, 3, 5));
    f.file("F", "X", 0, 0, 7, dos_date(1991, 3, 5));
    label_stock(2, 24, 1, 5, 4, 1, "ID", "<", ">");
    const std::string expected =
        "<"
        " AB           9K, 2K free\r\n" // 25 characters before the line end
        " 3/ 5/91  1 files        \r\n"
        "                         \r\n"
        " ID                      \r\n"
        "\r\n"
        ">";
    EXPECT_EQ(expected, labels_to_file(f));
}

TEST_F(LabelsTest, LinesInEachDateStyle) {
    four_disks(f);
    label_stock(1, 40, 0, 12, 12);
    struct row {
        int style;
        const char* date_line;
        const char* file_line;
    };
    const row rows[] = {
        {0, "3/ 5/91  3 files,  1 subdirs", "BIG      DAT   250000   3/ 1/91"},
        {1, "5/ 3/91  3 files,  1 subdirs", "BIG      DAT   250000   1/ 3/91"},
        {2, "91/ 3/ 5  3 files,  1 subdirs", "BIG      DAT   250000  91/ 3/ 1"},
        {3, " 5-Mar-91  3 files,  1 subdirs", "BIG      DAT   250000   1-Mar-91"},
    };
    for (const row& r : rows) {
        test_console_start();
        settings.date_style = static_cast<int16_t>(r.style);
        const std::vector<std::string> lines = crlf_lines(labels_to_file(f));
        // WORK is the last disk by name: its label starts at line 36.
        ASSERT_EQ(48u, lines.size());
        EXPECT_EQ("WORK         362K, 123K free", lines[36]) << r.style;
        EXPECT_EQ(r.date_line, lines[37]) << r.style;
        EXPECT_EQ("", lines[38]);
        EXPECT_EQ(r.file_line, lines[42]) << r.style;
    }
}

TEST_F(LabelsTest, LargeSizesKeepTheSizeColumnWidth) {
    // A size past 8 digits is shown in kilobytes with a K, as the file
    // listing shows it, so the date stays in its column.
    f.disk("DVD", 0, 4000000000u, 3, 0, dos_date(2001, 1, 2));
    f.file("HUGE", "ISO", 0, 0, 4294967295u, dos_date(2001, 1, 2));
    f.file("LARGE", "BIN", 0, 0, 100000000, dos_date(2001, 1, 2));
    f.file("EDGE", "BIN", 0, 0, 99999999, dos_date(2001, 1, 2));
    label_stock(1, 40, 0, 12, 12);
    settings.date_style = 0;
    const std::vector<std::string> lines = crlf_lines(labels_to_file(f));
    ASSERT_LE(6u, lines.size());
    EXPECT_EQ("HUGE     ISO 4294967K   1/ 2/ 1", lines[3]);
    EXPECT_EQ("LARGE    BIN  100000K   1/ 2/ 1", lines[4]);
    EXPECT_EQ("EDGE     BIN 99999999   1/ 2/ 1", lines[5]);
}

TEST_F(LabelsTest, CommentsLargestFilesAndNoEmptyFiles) {
    four_disks(f);
    label_stock(1, 30, 0, 12, 12);
    const std::vector<std::string> lines = crlf_lines(labels_to_file(f));
    ASSERT_EQ(48u, lines.size());
    const std::vector<std::string> work(lines.begin() + 36, lines.end());
    const std::vector<std::string> expected = {
        "WORK         362K, 123K free",
        "3/ 5/91  3 files,  1 subdirs",
        "",
        "Work disk: sources and notes, ", // cut to the label width
        "Sources",
        "",
        "BIG      DAT   250000   3/ 1/91",
        "MIDDLE   C       9000  11/22/90",
        "SMALL    TXT      120   2/ 3/90",
        "",
        "",
        "",
    };
    EXPECT_EQ(expected, work);
    // The disk without .ID entries shows its files down to the smallest.
    const std::vector<std::string> games(lines.begin() + 24, lines.begin() + 28);
    EXPECT_EQ("DOOM     EXE   700000  12/10/94", games[3]);
    // The sort keys stay as the labels set them.
    ASSERT_EQ(5, nkeys);
    const int16_t keys[] = {3, 6, 1, 2, 5}, dirs[] = {1, -1, 1, 1, 1};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(keys[i], sort_keys[i].key);
        EXPECT_EQ(dirs[i], sort_keys[i].dir);
    }
}

TEST(LabelsMany, ManyFilesFillTheLabelAndTheIdGoesAtTheFoot) {
    fixture f(320, 4, 2);
    f.disk("MANY", 0, 1457664, 300);
    char name[9];
    // Sizes 1..300 in a shuffled catalogue order.
    for (int i = 0; i < 300; ++i) {
        std::snprintf(name, sizeof name, "F%03d", i);
        f.file(name, "DAT", 0, 0, static_cast<uint32_t>((i * 37) % 300 + 1));
    }
    label_stock(1, 35, 0, 12, 12);
    std::vector<std::string> lines = crlf_lines(labels_to_file(f));
    ASSERT_EQ(12u, lines.size());
    EXPECT_EQ(0u, lines[0].find("MANY"));
    for (int k = 3; k < 12; ++k)
        EXPECT_NE(std::string::npos, lines[k].find(std::to_string(300 - (k - 3)) + "  ")) << k;

    // With a label id: two lines fewer for files, then a blank line and the id.
    test_console_start();
    label_stock(1, 35, 0, 12, 12, 0, "KVD-0001");
    lines = crlf_lines(labels_to_file(f));
    ASSERT_EQ(12u, lines.size());
    EXPECT_NE(std::string::npos, lines[9].find(" 294  "));
    EXPECT_EQ("", lines[10]);
    EXPECT_EQ("KVD-0001", lines[11]);

    // A disk with one file: the id directly after a blank line.
    cat.vols[0].files = 1;
    cat.nf = 1;
    test_console_start();
    lines = crlf_lines(labels_to_file(f));
    ASSERT_EQ(12u, lines.size());
    EXPECT_EQ("", lines[4]);
    EXPECT_EQ("KVD-0001", lines[5]);
    EXPECT_EQ("", lines[6]);
    printer_def_reset();
}

TEST_F(LabelsTest, SpaceInKilobytesOfAThousand) {
    f.disk("K", 123904, 362496, 1);
    f.file("A", "B", 0, 0, 1);
    label_stock(1, 35, 0, 4, 4);
    EXPECT_EQ(0u, labels_to_file(f).find("K            362K, 123K free\r\n"));
    EXPECT_EQ("K            362K, 123K free", disk_space_line(cat.vols[0]));
}

TEST_F(LabelsTest, AlignmentSamplesInEveryColumn) {
    four_disks(f);
    label_stock(2, 32, 2, 9, 7, 0, "ID LINE");
    const std::string text = labels_to_file(f, "YYN");
    const std::vector<std::string> lines = crlf_lines(text);
    ASSERT_EQ(2u * 9 + 2u * 9, lines.size()); // two sample rows, two label rows
    // A blank line of the last label ends the line at that label, so the
    // first label's blank room stays on it.
    const std::string room(34, ' ');
    const std::vector<std::string> sample = {
        "KORVALDASMP   360K, 123K free     KORVALDASMP   360K, 123K free",
        "01/01/80  222 files, 2 subdirs    01/01/80  222 files, 2 subdirs",
        room,
        "Comment about this disk           Comment about this disk",
        room,
        room,
        "ID LINE                           ID LINE",
        "",
        "",
    };
    for (int row = 0; row < 2; ++row)
        for (size_t k = 0; k < sample.size(); ++k)
            EXPECT_EQ(sample[k], lines[row * 9 + k]) << row << " " << k;
    EXPECT_NE(std::string::npos, test_screen().find("Do you want to print an alignment record? "));

    // More lines: file lines fill the sample; the other date style.
    test_console_start();
    settings.date_style = 3;
    label_stock(1, 35, 0, 9, 9);
    const std::vector<std::string> one = crlf_lines(labels_to_file(f, "YN"));
    EXPECT_EQ("01-Jan-80  222 files, 2 subdirs", one[1]);
    EXPECT_EQ("Comment about this disk", one[3]);
    EXPECT_EQ("", one[4]);
    for (int k = 5; k < 9; ++k)
        EXPECT_EQ("Filename Ext   123456  01-Jan-80", one[k]);
}

TEST_F(LabelsTest, CtrlCAsksAndYesStopsBeforeTheNextLabel) {
    four_disks(f);
    label_stock(1, 35, 0, 4, 4, 0, "", "I", "E");
    // Yes: no label is printed, the init and deinit strings frame nothing.
    EXPECT_EQ("IE", labels_to_file(f, "N", "\x03Y"));
    EXPECT_NE(std::string::npos, test_screen().find("Abort printing (Y/N)? "));
    // No: every label is printed.
    test_console_start();
    const std::string text = labels_to_file(f, "N", "\x03N");
    ASSERT_EQ('E', text.back());
    EXPECT_EQ(16u, crlf_lines(text.substr(1, text.size() - 2)).size());
    EXPECT_EQ(0, ctrlc_hit);
}

TEST_F(LabelsTest, EscapeAndEmptyCatalogueWriteNothing) {
    label_stock(1, 35, 0, 4, 4);
    print_labels();
    EXPECT_NE(std::string::npos, test_screen().find("No files in database"));
    four_disks(f);
    test_key(KEY_ESC); // the disk selection
    print_labels();
    test_keys("\r");
    test_key(KEY_ESC); // the destination
    print_labels();
    EXPECT_EQ(0, test_keys_left());
    EXPECT_FALSE(output_open());
    // Not loaded: the definition file is asked for; Esc ends the command.
    printer_def_reset();
    test_key(KEY_ESC);
    print_labels();
    EXPECT_NE(std::string::npos, test_screen().find("Enter/edit printer configuration file name:"));
}

TEST_F(LabelsTest, BadGeometryIsRefused) {
    four_disks(f);
    struct row {
        int columns, width, length, printable;
        const char* message;
    };
    const row rows[] = {
        {0, 35, 9, 8, "Label columns in printer definition file must be at least 1"},
        {1, 0, 9, 8, "Label width in printer definition file must be at least 1"},
        {1, 35, 9, 0,
         "Label printable length in printer definition file must be 1 to the label length"},
        {1, 35, 8, 9,
         "Label printable length in printer definition file must be 1 to the label length"},
    };
    for (const row& r : rows) {
        test_console_start();
        label_stock(r.columns, r.width, 2, r.length, r.printable);
        test_keys(" ");
        print_labels();
        EXPECT_NE(std::string::npos, test_screen().find(r.message)) << r.message;
        EXPECT_EQ(0, test_keys_left());
    }
}

TEST_F(LabelsTest, WidestStockAndLongTextsStayInTheRow) {
    four_disks(f);
    // 255 wide, 255 apart, 3 across: texts run into nothing past the row.
    label_stock(3, 255, 255, 255, 255, 255, std::string(254, 'I').c_str());
    std::vector<std::string> lines = crlf_lines(labels_to_file(f));
    ASSERT_EQ(2u * 255, lines.size());
    EXPECT_EQ(255u + 2 * 510 + std::strlen("GAMES        1457K, 0K free"), lines[0].size());
    // Narrow labels: a long first line runs into the gap and the next label
    // covers it; the row ends 2 characters after the last label.
    test_console_start();
    label_stock(2, 10, 1, 3, 3);
    lines = crlf_lines(labels_to_file(f));
    ASSERT_EQ(6u, lines.size());
    EXPECT_EQ("ARCHIVE    BOOT        ", lines[0]);
}

TEST_F(LabelsTest, TwoDisksOfOneNameGetOneLabelEach) {
    // The sort mixes their files by size; each disk still gets one label
    // with its own files.
    f.disk("TWIN", 1000, 362496, 2);
    f.disk("TWIN", 2000, 737280, 2);
    f.file("A1", "X", 0, 0, 400);
    f.file("B1", "X", 1, 0, 300);
    f.file("A2", "X", 0, 0, 200);
    f.file("B2", "X", 1, 0, 100);
    label_stock(1, 35, 0, 6, 6);
    const std::vector<std::string> lines = crlf_lines(labels_to_file(f));
    ASSERT_EQ(12u, lines.size());
    EXPECT_EQ("TWIN         362K, 1K free", lines[0]);
    EXPECT_EQ(0u, lines[3].find("A1"));
    EXPECT_EQ(0u, lines[4].find("A2"));
    EXPECT_EQ("TWIN         737K, 2K free", lines[6]);
    EXPECT_EQ(0u, lines[9].find("B1"));
    EXPECT_EQ(0u, lines[10].find("B2"));
}
