#pragma once
// Reading files by the names the catalogue uses: "A:\ARC\X.ZIP" on a mapped
// drive, or an ordinary host path. Archive readers, the viewer and the
// configuration and database loaders read through this.

#include <cstddef>
#include <cstdint>

struct dos_file;

/// Opens a file for binary reading; null when it cannot be opened (the
/// drive layer records a critical error where one applies).
dos_file* dos_open(const char* path);
/// Reads up to n bytes; yields the count read (0 at end of file), -1 on error.
long dos_read(dos_file* f, void* buf, size_t n);
/// Moves to an absolute offset; false when it is past the end or fails.
bool dos_seek(dos_file* f, int64_t offset);
int64_t dos_tell(const dos_file* f);
int64_t dos_size(const dos_file* f);
void dos_close(dos_file* f);

/// Opens a host file for reading only when it is a regular file or a block
/// device: the open never waits (a FIFO or a terminal named by a disk or the
/// drive map would block for ever) and anything else is refused. The
/// descriptor, in blocking mode again, or -1. Every reader of a file that a
/// disk, the drive map or the operator names opens it through dos_open,
/// which uses this.
int host_open_read(const char* path);

/// How a name with a drive letter is opened; set by the drive layer. When
/// unset (or for host paths) the name is opened as a host path.
struct dos_file_ops {
    void* (*open)(const char* path);
    long (*read)(void* handle, void* buf, size_t n);
    bool (*seek)(void* handle, int64_t offset);
    int64_t (*size)(void* handle);
    void (*close)(void* handle);
};
extern const dos_file_ops* drive_file_ops;
