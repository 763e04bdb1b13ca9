/*
 * Assembles a file name from up to three texts. split_name turns each text into offsets,
 * build_name copies each part from the first text that has it, and take_name moves the result into
 * a fixed field and frees it. A drive found in any of the texts puts the DOS limits on the whole
 * result.
 */
#include "catalog/build_name.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/settings.h"

// "C:\DOS\A.B.C" gives the drive "C:", the directory "\DOS\" (start 2, length 5), the name "A" and
// the extension ".B.C". Null gives four empty parts.
name_parts split_name(const char* text) {
    name_parts p{};
    if (!text) return p;
    const size_t n = std::strlen(text);
    if (n >= 2 && text[1] == ':') p.drive_len = 2;
    size_t last_sep = std::string::npos;
    for (size_t i = p.drive_len; i < n; ++i)
        if (text[i] == '\\' || text[i] == '/') last_sep = i;
    p.dir_start = p.drive_len;
    p.dir_len = last_sep == std::string::npos ? 0 : last_sep + 1 - p.drive_len;
    p.name_start = p.dir_start + p.dir_len;
    // The search starts after the directory, so dots in directory names do not count. ".BAK" is
    // all extension, which leaves build_name to take the name from a later text.
    const char* dot = std::strchr(text + p.name_start, '.');
    const size_t dot_at = dot ? static_cast<size_t>(dot - text) : n;
    p.name_len = dot_at - p.name_start;
    p.ext_start = dot_at;
    p.ext_len = n - dot_at;
    return p;
}

/// The directory of a drive-letter name: components of at most 12
/// characters, at most 62 characters in all, separators as written.
static std::string dos_directory(const char* dir, size_t len) {
    std::string out;
    size_t comp = 0;
    for (size_t i = 0; i < len && out.size() < 62; ++i) {
        const char c = dir[i];
        if (c == '\\' || c == '/') {
            out += c;
            comp = 0;
        } else if (comp < 12) {
            out += c;
            ++comp;
        }
    }
    return out;
}

char* build_name(const char* given, const char* def, const char* fallback) {
    const char* texts[3] = {given ? given : "", def ? def : "", fallback ? fallback : ""};
    name_parts parts[3];
    for (int i = 0; i < 3; ++i)
        parts[i] = split_name(texts[i]);

    // Parts are chosen independently: "\X\" with the default "C:\Y\CAT.DAT" becomes
    // "C:\X\CAT.DAT".
    auto pick = [&](size_t name_parts::*start, size_t name_parts::*len) {
        for (int i = 0; i < 3; ++i)
            if (parts[i].*len > 0) return std::string(texts[i] + parts[i].*start, parts[i].*len);
        return std::string();
    };
    std::string drive;
    for (int i = 0; i < 3 && drive.empty(); ++i)
        if (parts[i].drive_len) drive.assign(texts[i], 2);
    std::string dir = pick(&name_parts::dir_start, &name_parts::dir_len);
    std::string name = pick(&name_parts::name_start, &name_parts::name_len);
    std::string ext = pick(&name_parts::ext_start, &name_parts::ext_len);
    if (!drive.empty()) {
        dir = dos_directory(dir.data(), dir.size());
        if (name.size() > 8) name.resize(8);
        if (ext.size() > 4) ext.resize(4);
    }
    std::string all = drive + dir + name + ext;
    // The cut falls at the end, so the extension is lost first.
    if (all.size() > static_cast<size_t>(file_name_len)) all.resize(file_name_len);
    char* out = static_cast<char*>(std::malloc(all.size() + 1));
    if (out) std::memcpy(out, all.c_str(), all.size() + 1);
    return out;
}

void take_name(char* field, char* built) {
    if (!built) return;
    std::strncpy(field, built, file_name_len);
    field[file_name_len] = 0;
    std::free(built);
}

// An empty name is left alone, since name[1] is read only after a letter. Unlike split_name, which
// takes any character before the colon, this needs a letter.
void upper_dos_name(char* name) {
    if (!(std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':')) return;
    for (char* p = name; *p; ++p)
        *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
}
