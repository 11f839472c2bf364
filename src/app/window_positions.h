// Where the windows were: sixteen rectangles (the main window, the dialogs, the help
// window, the toolbars), kept without the cascade offset that shifts the windows of later
// copies, clamped to the screen, read back through the Pos command and written to the
// [DISPLAY_POSITIONS] section of the settings file. The window applies and records them;
// everything here is plain geometry on numbers the window hands in.
//
// The Pos command runs on the command worker's thread while the window reads and records
// on its own, so the table sits behind a mutex and is handed out as copies.
//
// The screen size starts at 32767 x 32767, the largest extent X11 can address: until the
// window tells the real virtual-screen size (SetScreenSize), only negative coordinates are
// clamped, so a run without a window writes back the positions it read.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>

namespace vantrel {

struct WindowRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;

  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  bool operator==(const WindowRect&) const = default;
};

struct ScreenSize {
  int32_t cx = 0;
  int32_t cy = 0;
  bool operator==(const ScreenSize&) const = default;
};

// Slots of the windows that keep a position.
enum WindowSlot : int32_t {
  kSlotMainWindow = 0,
  kSlotGroupSetup = 1,
  kSlotImmediateCommands = 2,
  // Taken from the free slots, so the table keeps its sixteen entries and the Pos command
  // its range: a settings file written before the Timer Setup dialog reads as it did.
  kSlotTimerSetup = 3,
  kSlotDeleteGroups = 6,
  kSlotCm17aToolbar = 9,
  kSlotHelpToolbar = 10,
  kSlotMainToolbar = 11,
  kSlotSecondHelpWindow = 13,
  kSlotInternetTestSetup = 14,
  kSlotHelpWindow = 15,
};

// Horizontal and vertical codes of PlaceChildWindow; any other value is a distance from the
// owner's left or top edge.
inline constexpr int32_t kPlaceRightOfOwner = -2;     // x: left edge at the owner's right edge
inline constexpr int32_t kPlaceCentred = -1;          // x and y: centred on the owner
inline constexpr int32_t kPlaceAlignBottoms = -4;     // y: bottom on the owner's bottom
inline constexpr int32_t kPlaceAtOwnerTop = -3;       // y: top on the owner's top
inline constexpr int32_t kPlaceBelowOwner = -2;       // y: top on the owner's bottom
inline constexpr int32_t kCascadeOffsetPerCopy = 25;  // pixels per copy running before this one

// The cascade offset of the copy with this instance number (1 = the first copy: 0).
int32_t CascadeOffset(int32_t instanceNumber);
// Left outside 0..cx-101 becomes 0, top outside 0..cy-101 becomes 0, right outside 0..cx-1
// becomes cx, bottom outside 0..cy-1 becomes cy.
WindowRect ClampToScreen(WindowRect rect, ScreenSize screen);
// A slot counts as stored when right and bottom are both non-zero.
inline bool IsStored(const WindowRect& rect) {
  return rect.right != 0 && rect.bottom != 0;
}

class WindowPositions {
 public:
  static constexpr int32_t kSlotCount = 16;
  static constexpr ScreenSize kDefaultScreen{32767, 32767};
  using Table = std::array<WindowRect, kSlotCount>;

  void SetScreenSize(ScreenSize screen);
  ScreenSize Screen() const;

  Table Snapshot() const;
  // A slot's rectangle; all zero for a slot outside 0..15.
  WindowRect Slot(int32_t slot) const;
  // Ignored for a slot outside 0..15.
  void SetSlot(int32_t slot, WindowRect rect);
  // Clears all sixteen slots.
  void Reset();
  // The table of "Default Windows Size and Position": cleared, the help window at 775,
  // 160, 1375, 625, and the Internet Test Setup dialog's left and top kept (775, 160) but
  // not stored, so that it opens beside its owner.
  void ResetToDefaults();

  // The main window's rectangle on screen: slot 0 shifted by the cascade offset, or
  // 700 x 550 at (offset + 75, offset + 75) when slot 0 is not stored.
  WindowRect MainWindowPlacement(int32_t instanceNumber) const;
  // Records a window's rectangle on screen into `slot` (ignored outside 0..15): the cascade
  // offset comes off, and a left or top that became negative is moved to 0 with the
  // opposite side, so the size stays.
  void RecordWindowRect(int32_t slot, WindowRect onScreen, int32_t instanceNumber);
  // Where a dialog or tool window of `size` (its current width and height in right and
  // bottom, left and top 0) goes. A stored slot is clamped (the table keeps the clamped
  // values) and, shifted by the cascade offset, gives the whole rectangle when the window
  // has a sizing border, else only its left and top. Otherwise the window keeps its size
  // and is placed by `x` and `y` against the owner's rectangle on screen; a left or top
  // that falls off the screen becomes 0.
  WindowRect PlaceChildWindow(const WindowRect& owner, WindowRect size, int32_t slot, int32_t x,
                              int32_t y, bool sizingBorder, int32_t instanceNumber);

  // Pos command handler (command handler convention: 0, 3, or -2 with the failure reported).
  int32_t ParsePositionCommand(const std::string& line, size_t position, size_t& newPosition);
  // Writes [DISPLAY_POSITIONS]; every slot is clamped first, and the table keeps the
  // clamped values.
  void WriteDisplayPositionsSection(std::ostream& out);
  // Reads the [DISPLAY_POSITIONS] section alone from the settings file at `path`, before
  // the main window exists, so that its first placement is known. False when the file
  // cannot be opened (nothing happens then).
  bool ReadEarly(const std::string& path);

 private:
  mutable std::mutex mutex_;
  Table slots_{};
  ScreenSize screen_ = kDefaultScreen;
};

}  // namespace vantrel
