// ZIP reader: the central directory, found from the end record and the
// directory's size (so an executable stub in front does not matter).

#include <cstdlib>
#include <cstring>

#include "archives/archive_types.h"
#include "archives/members.h"
#include "catalog/catalog.h"
#include "config/settings.h"

namespace {

// End of central directory record:
//  +0 "PK\5\6"  +12 cd size (4)  +16 cd offset (unused)  +20 comment len (2)  +22 comment
constexpr size_t eocd_cd_size = 12;
constexpr size_t eocd_comment_len = 20;
constexpr size_t eocd_comment = 22;
constexpr size_t eocd_min = 18; // bytes the reader needs after the signature's start

// Central directory file header, 46 bytes:
//  +0 "PK" +2 01 02  +12 time  +14 date  +24 usize  +28 name len  +30 extra len
//  +32 comment len  +46 name, extra, comment
constexpr size_t cdh_size = 46;
constexpr size_t cdh_time = 12;
constexpr size_t cdh_date = 14;
constexpr size_t cdh_usize = 24;
constexpr size_t cdh_name_len = 28;
constexpr size_t cdh_extra_len = 30;
constexpr size_t cdh_comment_len = 32;

constexpr int window = 512;
constexpr int window_step = 508;
constexpr int window_count = 4;

const char* const corrupt = " is corrupted or not a ZIP archive\n";

// Looks for the end record in up to four windows searching backwards;
// yields the central directory's start, or -1.
int64_t find_directory(dos_file* f) {
    const int64_t size = dos_size(f);
    int64_t start = size - window;
    uint8_t buf[window];
    for (int w = 0; w < window_count; ++w) {
        if (start < 0) start = 0;
        if (!dos_seek(f, start)) return -1;
        const long n = dos_read(f, buf, window);
        if (n <= 0) return -1;
        long hit = -1;
        for (long i = n - 4; i >= 0; --i) {
            if (buf[i] == 'P' && buf[i + 1] == 'K' && buf[i + 2] == 5 && buf[i + 3] == 6) {
                hit = i;
                break;
            }
        }
        if (hit < 0) {
            start -= window_step;
        } else if (hit + static_cast<long>(eocd_min) > n) {
            start += hit;
        } else {
            return start + hit - static_cast<int64_t>(read_le32(buf + hit + eocd_cd_size));
        }
    }
    return -1;
}

} // namespace

int zipadd(const char* pattern, const char* name, int mode) {
    const uint16_t archive = static_cast<uint16_t>(cat.nf - 1);
    const std::string path = archive_path(pattern, name);
    dos_file* f = open_archive(path);
    if (!f) return 1;
    const bool comments = settings.extract_archive_comments != 0;
    char text[member_name_max + 1];
    auto corrupted = [&] {
        report_archive(path, corrupt);
        dos_close(f);
        return 0;
    };

    const int64_t dir = find_directory(f);
    if (dir < 0 || !dos_seek(f, dir)) return corrupted();
    for (;;) {
        const int64_t here = dos_tell(f);
        uint8_t h[cdh_size];
        const long got = dos_read(f, h, cdh_size);
        if (got < 4 || h[0] != 'P' || h[1] != 'K') return corrupted();
        if (h[2] == 1 && h[3] == 2) {
            if (got < static_cast<long>(cdh_size)) return corrupted();
            const size_t name_len = read_le16(h + cdh_name_len);
            const size_t comment_len = read_le16(h + cdh_comment_len);
            if (name_len > static_cast<size_t>(member_name_max)) return corrupted();
            if (!read_exact(f, text, name_len)) return corrupted();
            text[name_len] = 0;
            if (!skip_bytes(f, read_le16(h + cdh_extra_len))) return corrupted();
            size_t comment_read = 0;
            // A directory entry (its name ends with "/") is not a stored file.
            const bool directory = name_len > 0 && text[name_len - 1] == '/';
            if (mode != 2 && !directory) {
                file_rec* rec = member_slot(archive, text, "/", true, read_le16(h + cdh_date),
                                            read_le16(h + cdh_time), read_le32(h + cdh_usize));
                if (!rec) break;
                if (comments && comment_len != 0) {
                    comment_read = comment_len < static_cast<size_t>(member_comment_max)
                                       ? comment_len
                                       : static_cast<size_t>(member_comment_max);
                    if (!read_exact(f, text, comment_read)) {
                        std::free(rec->comment);
                        rec->comment = nullptr;
                        return corrupted();
                    }
                    if (take_comment(text, *rec, static_cast<int>(comment_read))) {
                        report_out_of_memory("zipadd");
                        index_abort = 1;
                        dos_close(f);
                        return 0;
                    }
                }
                if (!commit_member(rec)) break;
            }
            if (!skip_bytes(f, comment_len - comment_read)) return corrupted();
            if (archive_memory_low()) break;
        } else if (h[2] == 5 && h[3] == 6) {
            if (got < static_cast<long>(eocd_comment)) return corrupted();
            const size_t len = read_le16(h + eocd_comment_len);
            if (comments && len != 0) {
                const size_t take =
                    len < static_cast<size_t>(member_comment_max) ? len : member_comment_max;
                if (!dos_seek(f, here + static_cast<int64_t>(eocd_comment)) ||
                    !read_exact(f, text, take))
                    return corrupted();
                if (take_comment(text, cat.files[archive], static_cast<int>(take))) {
                    report_out_of_memory("zipadd");
                    index_abort = 1;
                }
            }
            break;
        } else {
            return corrupted();
        }
    }
    dos_close(f);
    return 0;
}
