/*
 * Lays out and pages a print-out of text lines, and writes lines to a file. LayoutPrintedText
 * turns the longest line's length, the font's measures and the printer page into a logical window,
 * a device viewport, a text box and a line step. The linesPerPage it yields is what PrintedPages
 * takes to cut the lines into page texts. SaveTextLines stands apart: it writes the lines and
 * reports through ReportMessage.
 */
#include "app/help_output.h"

#include <algorithm>
#include <cstdio>

#include "support/error_record.h"

namespace vantrel {

PrintLayout LayoutPrintedText(size_t longestLine, const PrintFontMeasures& font,
                              const PrinterPage& page, PrintBox area, PrintBox margins) {
  // 64-bit steps: a long line times a wide font times a fine printer overflows 32 bits.
  const int64_t needed =
      static_cast<int64_t>(longestLine) * (font.maxCharWidth + 1 + font.internalLeading);
  // Example: 100 characters in a font with maxCharWidth 8 and internalLeading 2 need 100 * 11 =
  // 1100, more than 700, so height becomes 550 * 1100 / 700 = 864 and width 1100.
  int64_t width = area.right - area.left;
  int64_t height = area.bottom;
  int64_t top = area.top;
  if (needed > width) {
    // The page grows in both directions, so the text keeps its proportions.
    height = height * needed / width;
    top = top * needed / width;
    width = needed;
  }
  // kx and ky scale the thousandths-of-an-inch margins below, e.g. 600 dpi, width 700, page width
  // 4800 gives kx 87 and a 500 margin of 43. A zero page size gives 0, so the margins collapse
  // instead of dividing by zero.
  const int64_t kx = page.width > 0 ? page.dotsPerInchX * width / page.width : 0;
  const int64_t ky = page.height > 0 ? page.dotsPerInchY * height / page.height : 0;

  PrintLayout layout;
  layout.windowWidth = static_cast<int32_t>(width);
  layout.windowHeight = static_cast<int32_t>(height);
  layout.text.left = static_cast<int32_t>(margins.left * kx / 1000);
  layout.text.top = static_cast<int32_t>(margins.top * ky / 1000);
  layout.text.right = static_cast<int32_t>(page.width - margins.right * kx / 1000);
  layout.text.bottom = static_cast<int32_t>(page.height - margins.bottom * ky / 1000);
  layout.viewportWidth = layout.text.right;
  layout.viewportHeight = layout.text.bottom;
  const int64_t textHeight = layout.text.bottom - layout.text.top;
  const int64_t lineHeight = font.height + font.externalLeading + 1;
  // At least 1, so a top at or below the height cannot divide by zero, and lineStep's floor of 1
  // does the same for the next division.
  const int64_t usable = std::max<int64_t>(height - top, 1);
  layout.lineStep = static_cast<int32_t>(std::max<int64_t>(lineHeight * textHeight / usable, 1));
  layout.linesPerPage = static_cast<int32_t>(std::max<int64_t>(textHeight / layout.lineStep, 1));
  return layout;
}

std::vector<std::string> PrintedPages(const std::vector<std::string>& lines, int32_t linesPerPage) {
  // Zero or negative counts act as one line per page.
  const size_t perPage = static_cast<size_t>(std::max(linesPerPage, 1));
  std::vector<std::string> pages;
  for (size_t first = 0; first < lines.size(); first += perPage) {
    std::string text;
    for (size_t line = first; line < std::min(first + perPage, lines.size()); ++line)
      text += lines[line] + "\n";
    pages.push_back(std::move(text));
  }
  return pages;
}

bool SaveTextLines(const std::string& path, const std::vector<std::string>& lines) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) {
    ReportMessage("Failed File Save: %s", path.c_str());
    return false;
  }
  bool written = true;
  for (const std::string& line : lines) {
    if (std::fwrite(line.data(), 1, line.size(), file) != line.size() ||
        std::fputc('\n', file) == EOF) {
      written = false;
      break;
    }
  }
  // fclose flushes buffered data, so its failure is a write failure too.
  if (std::fclose(file) != 0) written = false;
  if (!written) ReportMessage("Failed to Write Save File: %s", path.c_str());
  return written;
}

}  // namespace vantrel
