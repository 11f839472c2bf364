/*
 * Keeps the sixteen window rectangles behind one mutex and does the arithmetic that moves them
 * between the table, the screen and the settings file. Rectangles enter without the cascade offset
 * through RecordWindowRect, SetSlot and the Pos command. They leave with the offset added through
 * MainWindowPlacement and PlaceChildWindow. PlaceChildWindow and WriteDisplayPositionsSection
 * clamp stored slots in place, so the table itself changes when a child window is placed or the
 * section is written. Sums are taken in 64 bits and saturated back to 32, so large coordinates or
 * instance numbers stop at the int32 limits instead of wrapping.
 */
#include "app/window_positions.h"

#include <algorithm>
#include <fstream>
#include <limits>

#include "support/command_loop.h"
#include "support/error_record.h"
#include "support/section_reader.h"
#include "support/text.h"

namespace vantrel {
namespace {

// Used only when slot 0 is not stored: a 700 x 550 window whose corner is 75 pixels from the
// screen's origin, plus the cascade offset.
constexpr int32_t kMainWindowFallbackAt = 75;
constexpr int32_t kMainWindowFallbackWidth = 700;
constexpr int32_t kMainWindowFallbackHeight = 550;
// A window keeps at least this much of itself on the screen: a left or top further right
// or down than the screen's extent less this margin goes back to 0.
constexpr int64_t kVisibleMargin = 101;

// Pins a 64-bit sum to the int32 range, so a shift or an added width ends at the limit.
int32_t Saturate(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// Moves all four edges by the same amount, which keeps width and height unless an edge saturates.
WindowRect Shifted(const WindowRect& rect, int64_t by) {
  return {Saturate(rect.left + by), Saturate(rect.top + by), Saturate(rect.right + by),
          Saturate(rect.bottom + by)};
}

bool InSlotRange(int32_t slot) {
  return slot >= 0 && slot < WindowPositions::kSlotCount;
}

// Optional white space, then an optional `mark` and the white space after it.
size_t SkipOptionalMark(std::string_view line, size_t at, char mark) {
  at = SkipSpace(line, at);
  if (at < line.size() && line[at] == mark) at = SkipSpace(line, at + 1);
  return at;
}

// A left or top edge that is off the screen, or too close to its far edge for the window
// to be reached, becomes 0.
int32_t EdgeOnScreen(int32_t edge, int32_t extent) {
  // The comparison is done in 64 bits, so a screen narrower than the margin makes every edge 0.
  // Example with extent 1920: an edge of 1819 stays, 1820 becomes 0, and -5 becomes 0.
  return edge < 0 || edge > int64_t{extent} - kVisibleMargin ? 0 : edge;
}

}  // namespace

int32_t CascadeOffset(int32_t instanceNumber) {
  // Instance 1 and anything below it give 0. Instance 3 gives 25 * 2 = 50.
  return instanceNumber > 1 ? Saturate(int64_t{kCascadeOffsetPerCopy} * (instanceNumber - 1)) : 0;
}

WindowRect ClampToScreen(WindowRect rect, ScreenSize screen) {
  rect.left = EdgeOnScreen(rect.left, screen.cx);
  rect.top = EdgeOnScreen(rect.top, screen.cy);
  // Only the far edges move, to the full extent rather than extent - 1. With cx 1920, a right of
  // 2500 or -1 becomes 1920, and 1919 stays. A zero right stays 0, so a cleared slot stays
  // unstored after clamping.
  if (rect.right < 0 || rect.right > int64_t{screen.cx} - 1) rect.right = screen.cx;
  if (rect.bottom < 0 || rect.bottom > int64_t{screen.cy} - 1) rect.bottom = screen.cy;
  return rect;
}

void WindowPositions::SetScreenSize(ScreenSize screen) {
  std::lock_guard lock(mutex_);
  screen_ = screen;
}

ScreenSize WindowPositions::Screen() const {
  std::lock_guard lock(mutex_);
  return screen_;
}

WindowPositions::Table WindowPositions::Snapshot() const {
  std::lock_guard lock(mutex_);
  return slots_;
}

WindowRect WindowPositions::Slot(int32_t slot) const {
  if (!InSlotRange(slot)) return {};
  std::lock_guard lock(mutex_);
  return slots_[static_cast<size_t>(slot)];
}

void WindowPositions::SetSlot(int32_t slot, WindowRect rect) {
  if (!InSlotRange(slot)) return;
  std::lock_guard lock(mutex_);
  slots_[static_cast<size_t>(slot)] = rect;
}

void WindowPositions::Reset() {
  std::lock_guard lock(mutex_);
  slots_ = {};
}

void WindowPositions::ResetToDefaults() {
  std::lock_guard lock(mutex_);
  slots_ = {};
  slots_[kSlotHelpWindow] = {775, 160, 1375, 625};
  slots_[kSlotInternetTestSetup] = {775, 160, 0, 0};
}

WindowRect WindowPositions::MainWindowPlacement(int32_t instanceNumber) const {
  const int32_t offset = CascadeOffset(instanceNumber);
  const WindowRect main = Slot(kSlotMainWindow);
  if (IsStored(main)) return Shifted(main, offset);
  // Example: instance 2 with slot 0 empty gives at = 100 and the rectangle {100, 100, 800, 650}.
  const int32_t at = Saturate(int64_t{offset} + kMainWindowFallbackAt);
  return {at, at, Saturate(int64_t{at} + kMainWindowFallbackWidth),
          Saturate(int64_t{at} + kMainWindowFallbackHeight)};
}

void WindowPositions::RecordWindowRect(int32_t slot, WindowRect onScreen, int32_t instanceNumber) {
  if (!InSlotRange(slot)) return;
  // Example: on screen at left 30 for instance 3, the offset of 50 makes left -20. The right edge
  // then gains 20 and left becomes 0, so the width is kept.
  WindowRect rect = Shifted(onScreen, -int64_t{CascadeOffset(instanceNumber)});
  if (rect.left < 0) {
    rect.right = Saturate(int64_t{rect.right} - rect.left);
    rect.left = 0;
  }
  if (rect.top < 0) {
    rect.bottom = Saturate(int64_t{rect.bottom} - rect.top);
    rect.top = 0;
  }
  SetSlot(slot, rect);
}

WindowRect WindowPositions::PlaceChildWindow(const WindowRect& owner, WindowRect size, int32_t slot,
                                             int32_t x, int32_t y, bool sizingBorder,
                                             int32_t instanceNumber) {
  const int64_t width = int64_t{size.right} - size.left;
  const int64_t height = int64_t{size.bottom} - size.top;
  ScreenSize screen;
  {
    std::lock_guard lock(mutex_);
    screen = screen_;
    // The check and the clamp happen under the same lock that the Pos command and the writer take.
    // The clamped values are stored back before the offset is added.
    if (InSlotRange(slot) && IsStored(slots_[static_cast<size_t>(slot)])) {
      WindowRect& stored = slots_[static_cast<size_t>(slot)];
      stored = ClampToScreen(stored, screen_);
      const WindowRect placed = Shifted(stored, CascadeOffset(instanceNumber));
      // Without a sizing border the stored size is ignored, and the window's current width and
      // height go on the stored corner.
      if (sizingBorder) return placed;
      return {placed.left, placed.top, Saturate(placed.left + width),
              Saturate(placed.top + height)};
    }
  }

  // The codes are checked only after the plain distance is computed, so an x of -2 or -1 means a
  // code and never a distance of 2 or 1 to the left. Centred example: owner 100..900 with width
  // 400 gives left 100 + (800 - 400) / 2 = 300.
  int64_t left = int64_t{owner.left} + x;
  if (x == kPlaceRightOfOwner)
    left = owner.right;
  else if (x == kPlaceCentred)
    left = owner.left + (int64_t{owner.right} - owner.left - width) / 2;
  int64_t top = int64_t{owner.top} + y;
  // The y codes are checked in the order -4, -3, -2, -1. Any other value, including other negative
  // ones, is a distance from the owner's top.
  if (y == kPlaceAlignBottoms)
    top = owner.bottom - height;
  else if (y == kPlaceAtOwnerTop)
    top = owner.top;
  else if (y == kPlaceBelowOwner)
    top = owner.bottom;
  else if (y == kPlaceCentred)
    top = owner.top + (int64_t{owner.bottom} - owner.top - height) / 2;
  // Only the left and top are checked against the screen; the far edges follow from the kept size
  // and may run past it.
  const int32_t placedLeft = EdgeOnScreen(Saturate(left), screen.cx);
  const int32_t placedTop = EdgeOnScreen(Saturate(top), screen.cy);
  return {placedLeft, placedTop, Saturate(placedLeft + width), Saturate(placedTop + height)};
}

// pos := POS [=] n [=] [left [,] top [,] right [,] bottom]     n 0-15; numbers as strtol(, 0)
// Reading the coordinates stops at the first that is missing; those not read stay 0.
int32_t WindowPositions::ParsePositionCommand(const std::string& line, size_t position,
                                              size_t& newPosition) {
  return RunCommandLoop(line, position, newPosition, [&](size_t& at) -> int32_t {
    if (!StartsWithKeyword(line, at, "POS")) return kHandlerNotMine;
    // The '=' after POS is optional, so "POS 3", "POS=3" and "POS = 3 =" all reach the slot
    // number.
    size_t next = SkipOptionalMark(line, at + 3, '=');
    int32_t slot = 0;
    if (!ReadInteger(line, next, slot)) {
      ReportMessage("Missing Display Position Array # Value");
      // On either failure the position is left after the slot text, and the slot stays untouched.
      at = next;
      return kHandlerFailed;
    }
    if (!InSlotRange(slot)) {
      ReportMessage("Invalid Display Position Array # (0-%d): %d", kSlotCount - 1, slot);
      at = next;
      return kHandlerFailed;
    }
    next = SkipOptionalMark(line, next, '=');
    std::array<int32_t, 4> sides{};
    size_t read = 0;
    while (read < sides.size()) {
      // A separator is taken only with the number after it.
      size_t number = read == 0 ? next : SkipOptionalMark(line, next, ',');
      // A missing number stops the loop, and `next` stays at the end of the last number read. Any
      // comma seen before the missing number is left unconsumed.
      if (!ReadInteger(line, number, sides[read])) break;
      next = number;
      ++read;
    }
    WindowRect rect{sides[0], sides[1], sides[2], sides[3]};
    {
      std::lock_guard lock(mutex_);
      // Only a full set of four is clamped. "Pos 3 = 10, 20" stores {10, 20, 0, 0} as it is, which
      // leaves slot 3 unstored.
      if (read == sides.size()) rect = ClampToScreen(rect, screen_);
      slots_[static_cast<size_t>(slot)] = rect;
    }
    at = next;
    return kHandlerTaken;
  });
}

void WindowPositions::WriteDisplayPositionsSection(std::ostream& out) {
  std::lock_guard lock(mutex_);
  out << "[DISPLAY_POSITIONS]\n//Order is Left, Top, Right, Bottom\n";
  for (size_t slot = 0; slot < slots_.size(); ++slot) {
    WindowRect& rect = slots_[slot];
    rect = ClampToScreen(rect, screen_);
    // Same test as IsStored, applied after clamping, so slots without a right and bottom are left
    // out of the file.
    if (rect.right != 0 && rect.bottom != 0) {
      out << "Pos" << slot << '=' << rect.left << ", " << rect.top << ", " << rect.right << ", "
          << rect.bottom << '\n';
    }
  }
  out << '\n';
}

bool WindowPositions::ReadEarly(const std::string& path) {
  std::ifstream in(path);
  if (!in) return false;
  SectionReader reader({"[DISPLAY_POSITIONS]"},
                       [this](const std::string& line, size_t at, size_t& next) {
                         return ParsePositionCommand(line, at, next);
                       });
  size_t unused = 0;
  // The reader is handed a "[]" line before any line of the file.
  reader("[]", 0, unused);
  std::string line;
  while (std::getline(in, line)) {
    size_t at = SkipSpace(line, 0);
    while (at < line.size()) {
      size_t next = at;
      reader(line, at, next);
      // A handler may leave `next` behind `at`; std::max keeps the scan moving forward. A call
      // that consumes nothing ends that line, so the loop cannot spin on text no handler takes.
      next = SkipSpace(line, std::max(next, at));
      if (next == at) break;
      at = next;
    }
  }
  return true;
}

}  // namespace vantrel
