#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menu/menu_limit.h"

namespace {

// A shape from a literal: per line its depth, 'M' for a MENU line, 'F' for a FILE line.
TreeShape shapeOf(const std::vector<std::string>& lines) {
    TreeShape shape;
    for (const std::string& line : lines) shape.add(line[1] - '0', line[0] == 'M');
    return shape;
}

TEST(MenuCollapse, UnderTheLimitNothingGivesWay) {
    const MenuCollapse collapse = planMenuCollapse(shapeOf({"M0", "M1", "M2", "F3", "M0"}), 5);
    EXPECT_TRUE(collapse.fits);
    ASSERT_EQ(collapse.tops.size(), 2u);
    for (const CollapsedTop& top : collapse.tops) EXPECT_EQ(top.depth, CollapsedTop::kWhole);
}

TEST(MenuCollapse, TheLargestTopGivesWayDeepestLevelFirst) {
    // Top A: 1 + 2 + 3 + 2 menus; top B: 1 + 1 + 4. Limit 10: A loses depth 3
    // (8 -> 6, total 12), then the larger of equals... A 6, B 6: the later, B,
    // loses depth 2 (6 -> 2, total 8).
    const MenuCollapse collapse = planMenuCollapse(
        shapeOf({"M0", "M1", "M2", "M3", "M3", "M2", "F3", "M1", "M2", "F2", "M0", "M1", "M2", "M2", "M2", "M2"}),
        10);
    EXPECT_TRUE(collapse.fits);
    ASSERT_EQ(collapse.tops.size(), 2u);
    EXPECT_EQ(collapse.tops[0].depth, 2);
    EXPECT_EQ(collapse.tops[0].hasSubMenus, (std::vector<bool>{true, false, false}));
    EXPECT_EQ(collapse.tops[1].depth, 1);
    EXPECT_EQ(collapse.tops[1].hasSubMenus, (std::vector<bool>{true}));
}

TEST(MenuCollapse, FirstLevelsNeverGiveWay) {
    // Menus at the top level and their first level alone pass the limit.
    const MenuCollapse collapse = planMenuCollapse(shapeOf({"M0", "M1", "M1", "M2", "M0", "M1", "M1"}), 5);
    EXPECT_FALSE(collapse.fits);
    EXPECT_EQ(collapse.tops[0].depth, 1);
    EXPECT_EQ(collapse.tops[1].depth, CollapsedTop::kWhole);
}

TEST(MenuCollapse, MenusBelowATopLevelSongCountButNeverGiveWay) {
    const MenuCollapse collapse = planMenuCollapse(shapeOf({"F0", "M1", "M2", "M0", "M1", "M2", "M3"}), 3);
    EXPECT_FALSE(collapse.fits);
    ASSERT_EQ(collapse.tops.size(), 1u);
    EXPECT_EQ(collapse.tops[0].depth, 1);
}

}  // namespace
