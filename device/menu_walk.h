// The walk over a drive's menus as the player makes it, for the check and the
// preview: from the root menu "0" through every container to its sub-menu,
// breadth first, each menu once. Of a menu it takes the pages its first
// page's TotalMatches asks for (menuPageCount), passing over any missing
// among them; when that count cannot be read, the pages that follow on from
// the first.
#pragma once

#include <deque>
#include <string>
#include <vector>

// How the walk reaches a menu: from a container on a page, or, for the root,
// from nowhere (everything but menuId empty).
struct MenuLead {
    std::string menuId;      // "0" for the root; its pages are "<menuId>.000", ...
    std::string parentId;    // the menu whose page holds the container
    std::string pageName;    // that page ("menu0001.000")
    std::string title;       // the container's
    std::string childCount;  // the container's, as written
};

enum class PageFound { Missing, Unreadable, Read };

// A page of a menu the walk found, in the menu's order.
struct WalkedPage {
    long number = 0;
    std::string name;
    bool readable = false;
};

class MenuWalker {
public:
    virtual ~MenuWalker() = default;
    void walk();

protected:
    // Looks at a page: when Read, its TotalMatches text and the containers
    // on it, in page order (menuId, title and childCount set).
    virtual PageFound lookAt(const std::string& pageName, std::string& totalMatches,
                             std::vector<MenuLead>& containers) = 0;
    // A menu reached for the first time whose first page is missing.
    virtual void menuMissing(const MenuLead& lead) = 0;
    // A menu walked, with the pages it found; pageTotal is the number the
    // player asks for (the pages found, when its count cannot be read).
    virtual void menuWalked(const MenuLead& lead, const std::vector<WalkedPage>& pages, long pageTotal) = 0;
    // Every container met, also one leading to a menu walked before, after
    // that menu's walk.
    virtual void containerMet(const MenuLead&) {}

private:
    void walkMenu(const MenuLead& lead, std::deque<MenuLead>& leads);
};
