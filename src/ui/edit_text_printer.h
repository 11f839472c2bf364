// Prints the lines of a text view with the page arithmetic of app/help_output.h: the font
// keeps its size in window pixels on a logical page of 700 x 550 (widened for long lines)
// that fills the printer's page.
#pragma once

#include <QFont>
#include <string>
#include <vector>

class QPrinter;

namespace vantrel::ui {

// The number of pages printed, or -1 when printing could not start ("Failed to Print: %s"
// reported).
int PrintEditText(QPrinter& printer, const std::vector<std::string>& lines, const QFont& font);

}  // namespace vantrel::ui
