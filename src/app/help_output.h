// Printing and saving the lines of a text control, the help window's and the main
// display's: the page arithmetic of the print-out (a page is laid out as a 700 x 550 area
// of window pixels, widened when the longest line needs more, and mapped onto the
// printer's page), and writing the lines to a file. The drawing itself is the window's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel {

struct PrintBox {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  bool operator==(const PrintBox&) const = default;
};

// The measures of the font the text is printed in, in the window's pixels.
struct PrintFontMeasures {
  int32_t height = 0;           // ascent + descent
  int32_t maxCharWidth = 0;     // widest character
  int32_t internalLeading = 0;  // room for accents inside the height
  int32_t externalLeading = 0;  // space the font asks for between lines
};

// The printer's page: its resolution and its printable size, in device pixels.
struct PrinterPage {
  int32_t dotsPerInchX = 0;
  int32_t dotsPerInchY = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// What the print-out draws: the logical page (windowWidth x windowHeight) is mapped onto
// (viewportWidth x viewportHeight) device pixels from the page's top left corner; each
// page's lines are drawn into `text` (logical), linesPerPage of them.
struct PrintLayout {
  int32_t windowWidth = 0;
  int32_t windowHeight = 0;
  int32_t viewportWidth = 0;
  int32_t viewportHeight = 0;
  PrintBox text;
  int32_t lineStep = 0;
  int32_t linesPerPage = 0;
};

// The help window's page area and margins (left, top, right, bottom in thousandths of an
// inch).
inline constexpr PrintBox kHelpPrintArea{0, 0, 700, 550};
inline constexpr PrintBox kHelpPrintMargins{500, 500, 500, 1000};

// The layout for lines of which the longest holds `longestLine` characters. Every page gets
// at least one line, whatever the measures.
PrintLayout LayoutPrintedText(size_t longestLine, const PrintFontMeasures& font,
                              const PrinterPage& page, PrintBox area = kHelpPrintArea,
                              PrintBox margins = kHelpPrintMargins);

// The pages' texts: linesPerPage lines each, every line followed by a line feed.
std::vector<std::string> PrintedPages(const std::vector<std::string>& lines, int32_t linesPerPage);

// Writes every line followed by a line feed to `path`, truncating it. True when written;
// otherwise false with "Failed File Save: <path>" (not opened) or "Failed to Write Save
// File: <path>" reported.
bool SaveTextLines(const std::string& path, const std::vector<std::string>& lines);

}  // namespace vantrel
