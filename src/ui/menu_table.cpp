/*
 * Holds the menu bar as constant tables: one array of items per menu, with one shared empty item
 * marking separators, and one array pairing each menu label with its items. MenuBar hands out a
 * view of those static arrays, so the spans it returns stay valid for the whole run. The COM Ports
 * entry carries no items, and the View item's label is replaced at run time by WebSiteLabel.
 */
#include "ui/menu_table.h"

#include <array>

#include "app/about_text.h"
#include "ui/command_ids.h"

namespace vantrel::ui {
namespace {

// Empty label and command 0; every menu reuses this one value for its dividers, which the empty
// label marks.
constexpr MenuItem kSeparator{};

constexpr std::array kFileMenu{
    MenuItem{"&Open", kFileOpen},
    kSeparator,
    MenuItem{"Save&As", kFileSaveAs},
    MenuItem{"&Save", kFileSave},
    kSeparator,
    MenuItem{"&Print", kPrint},
    kSeparator,
    MenuItem{"&Exit", kFileExit},
};

constexpr std::array kOptionsMenu{
    MenuItem{"Show &Main Menu", kShowMainMenu},
    MenuItem{"Show &Main Menu Expanded", kShowMainMenuExpanded},
    kSeparator,
    MenuItem{"&Status Bar", kStatusBar},
    kSeparator,
    MenuItem{"Show &Time with AM/PM", kShowTimeAmPm},
    kSeparator,
    MenuItem{"&Error Logging", kErrorLogging},
    MenuItem{"Error Log On and &Clear", kErrorLogOnAndClear},
    MenuItem{"&View Error Log", kViewErrorLog},
    kSeparator,
    MenuItem{"&Internet Test Setup", kInternetTestSetup},
    kSeparator,
    MenuItem{"&View", kViewWebSite},  // labelled by WebSiteLabel()
    kSeparator,
    MenuItem{"Default &Windows Size and Position", kDefaultWindows},
    kSeparator,
    MenuItem{"Save Settings &Now", kSaveSettingsNow},
};

constexpr std::array kCm17aMenu{
    MenuItem{"&Group Setup: Create/Edit Room Groups for Housecodes and Devices", kGroupSetup},
    kSeparator,
    MenuItem{"Imm&ediate Commands: Send Housecodes/Devices, On, Off, Dim, Bright ...",
             kImmediateCommands},
    kSeparator,
    MenuItem{"&Timer Setup: Create/Edit Timers that Run Commands at Times or Sunrise/Sunset",
             kTimerSetup},
    kSeparator,
    MenuItem{"&Delete Selected Groups from a List", kDeleteGroups},
};

constexpr std::array kHelpMenu{
    MenuItem{"&Main Display", kHelpMainDisplay},
    MenuItem{"&Help Display", kHelpHelpDisplay},
    MenuItem{"&File Menu", kHelpFileMenu},
    MenuItem{"&Options Menu", kHelpOptionsMenu},
    MenuItem{"&CM17A Menu", kHelpCm17aMenu},
    MenuItem{"COM &Port Menu", kHelpComPortMenu},
    kSeparator,
    MenuItem{"&Group Setup", kHelpGroupSetup},
    MenuItem{"&Immediate Commands", kHelpImmediateCommands},
    MenuItem{"&Timer Setup", kHelpTimerSetup},
    MenuItem{"&Macro Setup", kHelpMacroSetup},
    MenuItem{"&Events Setup", kHelpEventsSetup},
    kSeparator,
    MenuItem{"&Delete Timers/Macros/Group", kHelpDeleteCommands},
    kSeparator,
    MenuItem{"&Amazon Alexa Voice Control", kHelpVoiceControl},
    kSeparator,
    MenuItem{"&Internet Test Setup", kHelpInternetTestSetup},
    kSeparator,
    MenuItem{"Command &Line and File Open Commands", kHelpCommandLine},
    kSeparator,
    MenuItem{"&Tagged File", kHelpTaggedFile},
    MenuItem{"&Tagged File Imbedded Commands", kHelpTaggedFileCommands},
    MenuItem{"&Tagged File Example", kHelpTaggedFileExample},
    kSeparator,
    MenuItem{"&About ...", kAbout},
};

// Five menus in menu-bar order; each std::array converts to the span in Menu, and the COM Ports
// menu gets an empty span because its items come from the port list.
constexpr std::array kMenuBar{
    Menu{"&File", kFileMenu},     Menu{"&Options", kOptionsMenu}, Menu{"&CM17A", kCm17aMenu},
    Menu{kComPortsMenuLabel, {}}, Menu{"&Help", kHelpMenu},
};

}  // namespace

std::span<const Menu> MenuBar() {
  return kMenuBar;
}

std::string WebSiteLabel() {
  std::string_view site = kWebSite;
  if (const size_t scheme = site.find("://"); scheme != std::string_view::npos)
    site.remove_prefix(scheme + 3);
  return "&View " + std::string(site);
}

}  // namespace vantrel::ui
