#include "menu/menu_limit.h"

#include <array>

namespace {

constexpr std::size_t kDepths = 128;   // a shape's depth is kept in seven bits

struct TopMenu {
    std::array<std::size_t, kDepths> menusAt{};   // its menus by depth
    std::vector<std::size_t> menus;              // the shape's indexes of its menus
    int keptDepth = kDepths - 1;                 // the deepest depth whose menus stay

    std::size_t menuCount() const {
        std::size_t count = 0;
        for (int depth = 0; depth <= keptDepth; ++depth) count += menusAt[static_cast<std::size_t>(depth)];
        return count;
    }
    // The deepest depth of menus it keeps; a first level stays whatever comes.
    int deepestKept() const {
        for (int depth = keptDepth; depth > 0; --depth)
            if (menusAt[static_cast<std::size_t>(depth)] > 0) return depth;
        return 0;
    }
    bool canGiveWay() const { return deepestKept() >= 2; }
};

}  // namespace

MenuCollapse planMenuCollapse(const TreeShape& shape, std::size_t menuLimit) {
    std::vector<TopMenu> tops;
    std::vector<bool> hasSubMenus(shape.size(), false);
    std::size_t outsideTops = 0;   // menus of no top-level menu (below a top-level FILE line)
    bool inTop = false;
    // The menus open at the current line, innermost last.
    std::vector<std::size_t> open;
    for (std::size_t line = 0; line < shape.size(); ++line) {
        const int depth = shape.depth(line);
        while (!open.empty() && shape.depth(open.back()) >= depth) open.pop_back();
        if (depth == 0) {
            inTop = shape.menu(line);
            if (inTop) tops.emplace_back();
        }
        if (!shape.menu(line)) continue;
        if (!open.empty()) hasSubMenus[open.back()] = true;
        open.push_back(line);
        if (!inTop) {
            ++outsideTops;
            continue;
        }
        ++tops.back().menusAt[static_cast<std::size_t>(depth)];
        tops.back().menus.push_back(line);
    }

    const auto total = [&] {
        std::size_t count = outsideTops;
        for (const TopMenu& top : tops) count += top.menuCount();
        return count;
    };
    while (total() > menuLimit) {
        TopMenu* largest = nullptr;
        for (TopMenu& top : tops)
            if (top.canGiveWay() && (!largest || top.menuCount() >= largest->menuCount())) largest = &top;
        if (!largest) break;
        largest->keptDepth = largest->deepestKept() - 1;
    }

    MenuCollapse collapse;
    collapse.fits = total() <= menuLimit;
    for (const TopMenu& top : tops) {
        CollapsedTop& made = collapse.tops.emplace_back();
        if (top.keptDepth == static_cast<int>(kDepths) - 1) continue;
        made.depth = top.keptDepth;
        for (const std::size_t line : top.menus)
            if (shape.depth(line) == made.depth) made.hasSubMenus.push_back(hasSubMenus[line]);
    }
    return collapse;
}
