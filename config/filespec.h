#pragma once

/// A name and extension pattern in a singly linked list: the configured
/// exception list and the selection lists. A node whose name and ext are both
/// empty is a deleted entry, removed when the list editor ends.
struct filespec_node {
    char name[9];  ///< up to 8 characters, may hold * and ?
    char ext[4];   ///< up to 3 characters
    filespec_node* next;
};
