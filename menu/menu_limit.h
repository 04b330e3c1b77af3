// Trees past the player's menu numbers. A build that would write more menus
// than four hex digits number writes the tree again, and there the deepest
// menus of the largest top-level menus give way: the menus one level above
// them list their songs instead. Every top-level menu and every entry of its
// first level stays, so "All Songs" keeps every song.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The lines of a tree as a build made them, written or not: one mark each.
class TreeShape {
public:
    void add(int depth, bool menu) {
        lines_.push_back(static_cast<std::uint8_t>((depth & kDepthMask) | (menu ? kMenuMark : 0)));
    }
    std::size_t size() const { return lines_.size(); }
    int depth(std::size_t line) const { return lines_[line] & kDepthMask; }
    bool menu(std::size_t line) const { return (lines_[line] & kMenuMark) != 0; }

private:
    static constexpr std::uint8_t kMenuMark = 0x80;
    static constexpr std::uint8_t kDepthMask = 0x7f;
    std::vector<std::uint8_t> lines_;
};

// What becomes of one top-level menu (a MENU line at depth 0).
struct CollapsedTop {
    static constexpr int kWhole = -1;
    int depth = kWhole;               // its menus of this depth list their songs
    std::vector<bool> hasSubMenus;    // per menu of that depth, in tree order
};

struct MenuCollapse {
    std::vector<CollapsedTop> tops;   // per top-level menu, in tree order
    bool fits = true;                 // whether the menus left fit the limit
};

// The rule, step by step until the menus fit: of the top-level menus that can
// still give way, the one with the most menus (the later one of equals) loses
// its deepest level of menus; a top-level menu gives way no further than its
// first level. Deterministic: the shape alone decides.
MenuCollapse planMenuCollapse(const TreeShape& shape, std::size_t menuLimit);
