#pragma once
// Shared body of the archive reader fuzz targets: the input becomes a file
// of the reader's kind, a catalogue holds its record, and the reader runs in
// both member modes with comments on. Every input ends in members, a
// message, or both; never a crash, a hang or a read outside a buffer.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "archives/archive_types.h"
#include "archives/members.h"
#include "catalog/catalog.h"
#include "catalog/test_catalog.h"
#include "config/settings.h"
#include "console/names.h"
#include "console/screen.h"
#include "console/test_console.h"

namespace archive_fuzz {

inline const std::string& folder() {
    static const std::string dir = test_catalog::temp_dir();
    return dir;
}

inline int run(archive_reader reader, const char* name, const uint8_t* data, size_t size) {
    const std::string path = folder() + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    const std::string pattern = folder() + "/*.*";
    for (int mode = 1; mode <= 2; ++mode) {
        test_console_start(METHOD_VGA);
        test_catalog::tables(300, 10, 4);
        test_catalog::add_volume("FUZZ");
        archive_free_memory = nullptr;
        settings.extract_archive_comments = 1;
        char base[9], ext[4];
        split_base_ext(name, base, ext);
        test_catalog::add_rec(base, ext, 0, 0);
        test_keys("        ");
        reader(pattern.c_str(), name, mode);
        catalog_reset();
    }
    return 0;
}

} // namespace archive_fuzz
