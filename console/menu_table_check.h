#pragma once
// Test support: the faults of a menu table (a hot key that is not the
// highlighted character, a neighbour that cannot be selected, a label or
// value outside the box or the screen, a duplicate hot key), each as a text.

#include <cctype>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "console/menu.h"

/// A neighbour that the table gives but that lies outside it (the engine
/// keeps the selection), listed so that the check accepts it.
struct menu_nav_exception {
    int item;
    int direction; ///< 0 Up, 1 Down, 2 Left, 3 Right
};

/// Cells the value of an item takes on the screen.
inline int menu_value_cells(const menu_item& it) {
    switch (it.kind) {
    case MK_LETTER:
    case MK_LETTER_HI:
        return it.value_width > 1 ? 2 : 1;
    case MK_YESNO:
    case MK_NOYES:
        return 3;
    case MK_NUMBER:
    case MK_NUMBER3:
    case MK_NUMBER4:
    case MK_STRING:
    case MK_CHOICE:
        return it.value_width;
    default:
        return 0;
    }
}

inline std::vector<std::string> menu_table_faults(const menu_item* menu, int size,
                                                  std::vector<menu_nav_exception> allowed = {},
                                                  int screen_cols = 80, int screen_rows = 25) {
    std::vector<std::string> faults;
    const int centre = screen_cols / 2;
    const menu_item& h = menu[0];
    auto fault = [&](int i, const std::string& what) {
        faults.push_back(std::string(h.label) + " #" + std::to_string(i) + " " +
                         (menu[i].label ? menu[i].label : "(null)") + ": " + what);
    };
    const int left = h.nav[0], top = h.nav[1], right = h.nav[2], bottom = h.nav[3];
    if (h.kind != MK_LABEL || h.last) fault(0, "header kind or last flag");
    if (h.bar_width != std::strlen(h.label)) fault(0, "title width");
    if (centre + left < 0 || centre + right >= screen_cols || bottom >= screen_rows)
        fault(0, "box outside the screen");
    if (h.label_x <= left || h.label_x + h.bar_width > right) fault(0, "title outside the box");
    int last = 0;
    for (int i = 1; i < size; ++i)
        if (menu[i].last) {
            last = i;
            break;
        }
    if (last != size - 1) fault(0, "last flag not on the final record");
    if (last == 0) return faults;

    auto selectable = [&](int i) { return i >= 1 && i <= last && menu[i].nav[3] != 0; };
    if (!selectable(h.sel)) fault(0, "initial item not selectable");

    std::set<int> hots;
    for (int i = 1; i <= last; ++i) {
        const menu_item& it = menu[i];
        const int len = static_cast<int>(std::strlen(it.label));
        if (it.bar_width != len) fault(i, "bar width differs from the label length");
        if (it.row <= top || it.row >= bottom) fault(i, "row outside the box");
        if (it.label_x <= left || it.label_x + it.bar_width > right)
            fault(i, "label outside the box");
        if (it.kind == MK_LABEL) {
            if (it.hot || it.hot_len || it.nav[3]) fault(i, "a label with a hot key or neighbours");
            continue;
        }
        if (it.kind > MK_LABEL) fault(i, "unknown kind");
        if (it.hot >= 1 && it.hot <= 26) {
            if (it.hot_len != 2 || it.pre_len != 0 || it.label[0] != '^' ||
                it.label[1] != 'A' + it.hot - 1)
                fault(i, "Ctrl hot key not shown as ^letter");
        } else if (it.hot_len != 1 || it.pre_len >= len ||
                   std::toupper(static_cast<unsigned char>(it.label[it.pre_len])) != it.hot ||
                   !std::isalnum(it.hot) || std::toupper(it.hot) != it.hot) {
            fault(i, "hot key is not the highlighted character");
        }
        if (!hots.insert(it.hot).second) fault(i, "duplicate hot key");
        // A neighbour that is a label keeps the selection where it is, as the
        // tables intend; one outside the table must be listed.
        for (int d = 0; d < 4; ++d) {
            if (it.nav[d] >= 1 && it.nav[d] <= last) continue;
            bool ok = false;
            for (const menu_nav_exception& e : allowed)
                ok |= e.item == i && e.direction == d;
            if (!ok) fault(i, "neighbour " + std::to_string(d) + " outside the table");
        }
        const int cells = menu_value_cells(it);
        if (cells > 0 && (it.value_x <= left || it.value_x + cells > right))
            fault(i, "value outside the box");
        const bool needs_binding = it.kind <= MK_SUBMENU || it.kind == MK_COMMAND;
        if (needs_binding && !it.binding) fault(i, "no binding");
        if (it.kind == MK_CHOICE && !it.binding2) fault(i, "choice without index");
    }
    return faults;
}
