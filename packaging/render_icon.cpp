// Draws the window's icon into PNG files for the icon theme, so the menu shows the same
// picture as the window: render_icon <directory> <size>... writes <directory>/<size>.png.
// Runs without a display (the offscreen platform); a size the icon does not hold is an
// error rather than a blurred copy.
#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <cstdio>

#include "ui/toolbar_icons.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  const QStringList arguments = QGuiApplication::arguments();
  if (arguments.size() < 3) {
    std::fputs("usage: render_icon <directory> <size>...\n", stderr);
    return 2;
  }
  const QDir directory(arguments[1]);
  if (!directory.mkpath(".")) {
    std::fprintf(stderr, "render_icon: cannot make %s\n", qPrintable(arguments[1]));
    return 1;
  }
  const QIcon icon = vantrel::ui::ProgramIcon();
  const QList<QSize> drawn = icon.availableSizes();
  for (qsizetype index = 2; index < arguments.size(); ++index) {
    const int size = arguments[index].toInt();
    if (!drawn.contains(QSize(size, size))) {
      std::fprintf(stderr, "render_icon: the program icon is not drawn at %d pixels\n", size);
      return 1;
    }
    const QString path = directory.filePath(QString::number(size) + ".png");
    if (!icon.pixmap(QSize(size, size)).save(path, "PNG")) {
      std::fprintf(stderr, "render_icon: cannot write %s\n", qPrintable(path));
      return 1;
    }
  }
  return 0;
}
