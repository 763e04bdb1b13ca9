#pragma once
// A disk changer: a glob of images or directories whose sorted matches are
// inserted one after another. The first is in the drive from the start;
// ejecting inserts the next; after the last the drive is empty.

#include <cstddef>
#include <string>
#include <vector>

struct changer_rec {
    std::string pattern;
    std::vector<std::string> disks; ///< sorted matches that are files or directories
    size_t current = 0;             ///< index of the disk in the drive; disks.size() when empty
    bool scanned = false;           ///< the glob has been expanded
};

/// True when a mapped path is a changer pattern (holds "*", "?" or "[").
bool is_changer_pattern(const std::string& path);
/// The host path of the disk in the drive, expanding the glob on first use;
/// empty when the drive is empty.
std::string changer_current(changer_rec& c);
/// Removes the current disk and inserts the next.
void changer_eject(changer_rec& c);
/// When the changer has been emptied (every disk ejected), matches the
/// pattern again, so images added since are seen, and inserts the first
/// match; true when it did.
bool changer_reload_if_empty(changer_rec& c);
