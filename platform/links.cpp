#include "platform/links.h"

#include <sys/stat.h>
#include <unistd.h>

std::string directory_of(const std::string& name) {
    const size_t slash = name.rfind('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

std::string real_file(const char* name) {
    std::string path = name;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        char buf[4096];
        const ssize_t n = readlink(path.c_str(), buf, sizeof buf - 1);
        if (n <= 0) return path;
        const std::string link(buf, static_cast<size_t>(n));
        path = link[0] == '/' ? link : directory_of(path) + link;
    }
    return name; // a loop of links: the name fails as it is
}

void give_replacement_mode(int fd, const struct stat* replaced) {
    if (replaced) {
        fchmod(fd, replaced->st_mode & 07777);
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
}
