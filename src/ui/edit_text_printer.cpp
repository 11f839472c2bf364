/*
 * Prints lines of text and chooses where they print. PrintEditText measures the font as the screen
 * shows it and hands those measures, the longest line and the printer's page to LayoutPrintedText.
 * It then draws the pages that PrintedPages makes, one per printer page, inside the logical window
 * that layout gives. ChoosePrintTarget falls back to a PDF save dialog when the system lists no
 * printer.
 */
#include "ui/edit_text_printer.h"

#include <QFileDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <algorithm>

#include "app/help_output.h"
#include "support/error_record.h"

namespace vantrel::ui {

int PrintEditText(QPrinter& printer, const std::vector<std::string>& lines, const QFont& font) {
  // The measures the font has on the screen, as the window shows it.
  const QFontMetrics metrics(font);
  const int pixelSize = QFontInfo(font).pixelSize();
  PrintFontMeasures measures;
  measures.height = metrics.height();
  measures.maxCharWidth = metrics.maxWidth();
  // The space above the glyphs: a font 19 pixels high with a pixel size of 16 gives 3. It never
  // goes below 0.
  measures.internalLeading = std::max(0, metrics.height() - pixelSize);
  measures.externalLeading = std::max(0, metrics.leading());
  size_t longest = 0;
  // The length is counted in bytes, as std::string counts it.
  for (const std::string& line : lines)
    longest = std::max(longest, line.size());

  // The printable area, in the printer's device pixels.
  const QRect paper = printer.pageLayout().paintRectPixels(printer.resolution());
  const PrinterPage page{printer.logicalDpiX(), printer.logicalDpiY(), paper.width(),
                         paper.height()};
  const PrintLayout layout = LayoutPrintedText(longest, measures, page);

  QPainter painter;
  if (!painter.begin(&printer)) {
    ReportMessage("Failed to Print: %s", printer.outputFileName().isEmpty()
                                             ? printer.printerName().toStdString().c_str()
                                             : printer.outputFileName().toStdString().c_str());
    return -1;
  }
  // The layout's logical coordinates are mapped onto the device's pixels, so the text scales with
  // the page.
  painter.setWindow(0, 0, layout.windowWidth, layout.windowHeight);
  painter.setViewport(0, 0, layout.viewportWidth, layout.viewportHeight);
  // Pixels of the logical page: the window's pixel size, scaled with the page.
  QFont printed(font);
  printed.setPixelSize(pixelSize);
  painter.setFont(printed);
  const QRect box(layout.text.left, layout.text.top, layout.text.right - layout.text.left,
                  layout.text.bottom - layout.text.top);
  int drawn = 0;
  for (const std::string& text : PrintedPages(lines, layout.linesPerPage)) {
    // A new page starts before each page but the first. If the printer cannot start one, printing
    // stops and the count so far is returned.
    if (drawn > 0 && !printer.newPage()) break;
    painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                     QString::fromStdString(text));
    ++drawn;
  }
  painter.end();
  return drawn;
}

bool ChoosePrintTarget(QWidget* parent, QPrinter& printer, const QString& pdfTitle,
                       const QString& pdfName) {
  if (QPrinterInfo::availablePrinters().isEmpty()) {
    const QString path =
        QFileDialog::getSaveFileName(parent, pdfTitle, pdfName, "PDF Files (*.pdf)");
    // An empty path means the save dialog was cancelled.
    if (path.isEmpty()) return false;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    return true;
  }
  QPrintDialog dialog(&printer, parent);
  // The print-selection choice is turned off: every line passed in is printed.
  dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace vantrel::ui
