// The menu bar as data: each menu's label and its items in order (label and command
// number; a separator has no label), so the window builds the menus from one table and the
// tests read the same one. The COM Ports menu is built from the port list each time it
// opens.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace vantrel::ui {

struct MenuItem {
  std::string_view label;  // empty: a separator
  int command = 0;
};

struct Menu {
  std::string_view label;
  std::span<const MenuItem> items;  // empty for the COM Ports menu
};

std::span<const Menu> MenuBar();
// The label of the menu whose items are the ports.
inline constexpr std::string_view kComPortsMenuLabel = "COM &Ports";
// The label of the item that names the web site ("&View" and the site's host).
std::string WebSiteLabel();

}  // namespace vantrel::ui
