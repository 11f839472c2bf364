// Prints the lines of a text view with the page arithmetic of app/help_output.h: the font
// keeps its size in window pixels on a logical page of 700 x 550 (widened for long lines)
// that fills the printer's page.
#pragma once

#include <QFont>
#include <string>
#include <vector>

class QPrinter;
class QString;
class QWidget;

namespace vantrel::ui {

// The number of pages printed, or -1 when printing could not start ("Failed to Print: %s"
// reported).
int PrintEditText(QPrinter& printer, const std::vector<std::string>& lines, const QFont& font);

// Lets the user choose where `printer` prints: the print dialog, or, on a machine without a
// printer, a PDF file named in a save dialog titled `pdfTitle`. False when the user cancels.
bool ChoosePrintTarget(QWidget* parent, QPrinter& printer, const QString& pdfTitle,
                       const QString& pdfName);

}  // namespace vantrel::ui
