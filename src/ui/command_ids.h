// The window's commands by their numbers: menu items, toolbar buttons and accelerators all
// send these, and the main window carries each one out.
#pragma once

namespace vantrel::ui {

enum CommandId : int {
  kAbout = 104,
  kExitProgram = 105,
  kImmediateCommands = 142,
  kDeleteGroups = 151,
  kTimerSetup = 152,
  kGroupSetup = 153,
  kHelpGroupSetup = 1083,
  kHelpTimerSetup = 1084,
  kHelpMacroSetup = 1085,
  kHelpImmediateCommands = 1086,
  kHelpComPortMenu = 1089,
  kHelpCm17aMenu = 1090,
  kHelpEventsSetup = 1091,
  kHelpDeleteCommands = 1092,
  kHelpVoiceControl = 1093,
  kHelpFileMenu = 1094,
  kHelpCommandLine = 1095,
  kHelpInternetTestSetup = 1096,
  kInternetTestSetup = 1097,
  kHelpOptionsMenu = 1098,
  kViewErrorLog = 1099,
  kErrorLogOnAndClear = 1100,
  kErrorLogging = 1101,
  kRunCommandBox = 1141,
  kRemoveHistoryEntry = 1145,
  kInternetTestSetupButton = 8100,
  kFileOpen = 9520,
  kFileSaveAs = 9522,
  kFileSave = 9523,
  kPrint = 9524,
  kViewWebSite = 9525,
  kFileExit = 9526,
  kDefaultWindowsButton = 9530,
  kStatusBar = 32751,
  kShowTimeAmPm = 32894,
  kSaveSettingsNow = 32895,
  kDefaultWindows = 32896,
  kHelpHelpDisplay = 32897,
  kHelpTaggedFile = 32898,
  kHelpTaggedFileCommands = 32899,
  kHelpTaggedFileExample = 32900,
  kShowMainMenu = 32901,
  kShowMainMenuExpanded = 32902,
  kHelpMainDisplay = 32903,
};

}  // namespace vantrel::ui
