// Archive members for the file viewer: the fuzzer's bytes are the archive
// (ZIP or LZH, as libarchive decides) that read_member searches for a member
// named A.TXT and reads through the viewer's callbacks.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "comments/member_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int fd = memfd_create("archive", 0);
    if (fd < 0) return 0;
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    file_rec member{};
    std::strcpy(member.name, "A");
    std::strcpy(member.ext, "TXT");
    member.size = size > 0 ? data[0] : 0;
    std::string text;
    read_member(path.c_str(), member, text);
    if (text.size() > member_view_max) __builtin_trap();
    return 0;
}
