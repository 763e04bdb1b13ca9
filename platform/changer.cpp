#include "platform/changer.h"

#include <glob.h>
#include <sys/stat.h>

bool is_changer_pattern(const std::string& path) {
    return path.find_first_of("*?[") != std::string::npos;
}

static void scan(changer_rec& c) {
    c.disks.clear();
    c.current = 0;
    c.scanned = true;
    glob_t g{};
    if (glob(c.pattern.c_str(), 0, nullptr, &g) == 0) {
        for (size_t i = 0; i < g.gl_pathc; ++i) {
            struct stat st;
            if (stat(g.gl_pathv[i], &st) == 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)))
                c.disks.push_back(g.gl_pathv[i]);
        }
    }
    globfree(&g);
}

std::string changer_current(changer_rec& c) {
    if (!c.scanned) scan(c);
    return c.current < c.disks.size() ? c.disks[c.current] : std::string();
}

void changer_eject(changer_rec& c) {
    if (!c.scanned) scan(c);
    if (c.current < c.disks.size()) ++c.current;
}

bool changer_reload_if_empty(changer_rec& c) {
    if (!c.scanned || c.current < c.disks.size()) return false;
    scan(c);
    return true;
}
