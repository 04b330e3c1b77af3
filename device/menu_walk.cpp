/*
 * A queue of leads drives the walk: walk() takes the front one, and walkMenu() looks at that
 * menu's pages and appends their containers to the same queue. What is found goes out through the
 * virtual callbacks.
 */
#include "device/menu_walk.h"

#include <optional>
#include <set>
#include <utility>

#include "device/page_reader.h"
#include "device/page_writer.h"

void MenuWalker::walk() {
    std::deque<MenuLead> leads(1);
    leads.front().menuId = "0";
    std::set<std::string> walked;
    while (!leads.empty()) {
        const MenuLead lead = std::move(leads.front());
        leads.pop_front();
        // Marked before its pages are read, so menus that lead back to each other cannot loop; a
        // missing menu is reported once.
        if (walked.insert(lead.menuId).second) walkMenu(lead, leads);
        if (!lead.pageName.empty()) containerMet(lead);
    }
}

void MenuWalker::walkMenu(const MenuLead& lead, std::deque<MenuLead>& leads) {
    std::vector<WalkedPage> pages;
    std::optional<long> pageTotal;
    for (long number = 0; number < pageTotal.value_or(kMaxMenuPages); ++number) {
        const std::string name = pageFileName(lead.menuId, number);
        std::string totalMatches;
        std::vector<MenuLead> containers;
        const PageFound found = lookAt(name, totalMatches, containers);
        if (found == PageFound::Missing) {
            if (number == 0) {
                menuMissing(lead);
                return;
            }
            // With a total of 3 and page 1 missing, page 2 is still looked at; without a total the
            // first gap ends the menu.
            if (pageTotal) continue;
            break;
        }
        if (number == 0 && found == PageFound::Read) {
            const long total = pageCount(totalMatches);
            if (total >= 0) pageTotal = menuPageCount(total);
        }
        for (MenuLead& next : containers) {
            next.parentId = lead.menuId;
            next.pageName = name;
            leads.push_back(std::move(next));
        }
        pages.push_back({number, name, found == PageFound::Read});
    }
    // pages.back() is valid: a missing page 0 has already returned.
    menuWalked(lead, pages, pageTotal.value_or(pages.back().number + 1));
}
