/*
 * Draws every picture with QPainter onto transparent pixmaps in a 20 by 20 unit design space. Each
 * picture function paints shapes in those units, and Draw scales the painter so that the same
 * function fills any pixel size. ToolbarIcon maps a command id to one picture, or to two pictures
 * painted one over the other, and MenuIcon reuses some of those pictures. InternetStateIcon picks
 * one of six colour pairs from the state word. ProgramIcon paints a lamp at four sizes into one
 * icon.
 */
#include "ui/toolbar_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <array>
#include <functional>

#include "app/status_bar_text.h"
#include "ui/command_ids.h"

namespace vantrel::ui {
namespace {

// Side of the design grid; every coordinate in the picture functions is in these units, whatever
// the pixel size.
constexpr int kSize = 20;

const QColor kInk(40, 48, 72);
const QColor kBlue(52, 101, 164);
const QColor kGreen(20, 132, 8);
const QColor kRed(204, 0, 0);
const QColor kYellow(237, 212, 0);
const QColor kPaper(250, 250, 250);

// Fills with transparent first so only the painted shapes show. The scale factor is size / kSize;
// for size 48 that is 2.4, so design point (10, 10) lands on pixel (24, 24). The painter is ended
// before the pixmap is wrapped, so all painting is finished first.
QIcon Draw(const std::function<void(QPainter&)>& paint, int size = kSize) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(size / double(kSize), size / double(kSize));
  paint(painter);
  painter.end();
  return QIcon(pixmap);
}

void Folder(QPainter& p) {
  p.setPen(QPen(QColor(150, 110, 20), 1));
  p.setBrush(QColor(245, 194, 17));
  // Half-unit edges such as 2.5 put the middle of a 1-unit pen on a pixel's centre at 20 pixels,
  // so outlines cover whole pixels.
  p.drawRect(QRectF(2.5, 6.5, 15, 10));
  p.drawRect(QRectF(2.5, 4.5, 6, 2));
}

void Floppy(QPainter& p) {
  p.setPen(QPen(kInk, 1));
  p.setBrush(kBlue);
  p.drawRoundedRect(QRectF(3.5, 3.5, 13, 13), 1.5, 1.5);
  p.setBrush(kPaper);
  p.drawRect(QRectF(6.5, 3.5, 7, 5));
  p.drawRect(QRectF(5.5, 11.5, 9, 5));
}

// Has no brush of its own and is only ever drawn over another picture, such as the floppy for Save
// As.
void Pencil(QPainter& p) {
  p.setPen(QPen(kRed, 2.2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(11, 17), QPointF(18, 10));
}

void Printer(QPainter& p) {
  p.setPen(QPen(kInk, 1));
  p.setBrush(kPaper);
  p.drawRect(QRectF(6.5, 2.5, 7, 5));
  p.setBrush(QColor(136, 138, 133));
  p.drawRoundedRect(QRectF(2.5, 7.5, 15, 7), 1.5, 1.5);
  p.setBrush(kPaper);
  p.drawRect(QRectF(5.5, 12.5, 9, 5));
}

void Globe(QPainter& p) {
  p.setPen(QPen(kBlue, 1.2));
  p.setBrush(QColor(200, 225, 250));
  p.drawEllipse(QRectF(3, 3, 14, 14));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QRectF(7, 3, 6, 14));
  p.drawLine(QPointF(3, 10), QPointF(17, 10));
}

void Windows(QPainter& p) {
  p.setPen(QPen(kInk, 1));
  // The second window is drawn after the first, so it covers the first one's lower right corner.
  // The paper brush is set again on each pass because the title bar leaves the brush blue.
  for (const QPointF corner : {QPointF(2.5, 2.5), QPointF(7.5, 7.5)}) {
    p.setBrush(kPaper);
    p.drawRect(QRectF(corner, QSizeF(10, 9)));
    p.setBrush(kBlue);
    p.drawRect(QRectF(corner, QSizeF(10, 2.5)));
  }
}

void Question(QPainter& p) {
  p.setPen(Qt::NoPen);
  p.setBrush(kBlue);
  p.drawEllipse(QRectF(2, 2, 16, 16));
  p.setPen(Qt::white);
  QFont font = p.font();
  font.setBold(true);
  font.setPixelSize(13);
  p.setFont(font);
  p.drawText(QRectF(2, 2, 16, 16), Qt::AlignCenter, "?");
}

// A list of groups: three lines, the first marked.
void List(QPainter& p) {
  p.setPen(QPen(kInk, 1));
  p.setBrush(kPaper);
  p.drawRect(QRectF(2.5, 2.5, 15, 15));
  // Rows are 4 units apart, at y 5.5, 9.5 and 13.5. The pen is switched off inside the loop
  // because the frame above needs it on.
  for (int row = 0; row < 3; ++row) {
    p.setBrush(row == 0 ? kGreen : QColor(186, 189, 182));
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(5, 5.5 + row * 4, 10, 2));
  }
}

void Cross(QPainter& p) {
  p.setPen(QPen(kRed, 2.4, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(9, 9), QPointF(17, 17));
  p.drawLine(QPointF(17, 9), QPointF(9, 17));
}

// A lamp with its light: a group of lamps switched together.
void Lamp(QPainter& p, const QPointF& at, double scale) {
  // save/restore keeps this translation and scale from reaching the caller's later drawing; Group
  // relies on that to place two lamps with separate origins. Shapes are relative to `at`: the bulb
  // spans -5..5 by -6..4 and the base sits below it.
  p.save();
  p.translate(at);
  p.scale(scale, scale);
  p.setPen(QPen(QColor(150, 110, 20), 1));
  p.setBrush(QColor(252, 233, 79));
  p.drawEllipse(QRectF(-5, -6, 10, 10));
  p.setBrush(QColor(136, 138, 133));
  p.drawRect(QRectF(-2.5, 4, 5, 3));
  p.restore();
}

void Group(QPainter& p) {
  Lamp(p, QPointF(6, 8), 0.8);
  Lamp(p, QPointF(14, 8), 0.8);
  p.setPen(QPen(kInk, 1.2));
  p.drawLine(QPointF(4, 16.5), QPointF(16, 16.5));
}

void Bolt(QPainter& p) {
  QPainterPath path;
  path.moveTo(11, 1.5);
  path.lineTo(4.5, 11);
  path.lineTo(9.5, 11);
  path.lineTo(8, 18.5);
  path.lineTo(15.5, 8);
  path.lineTo(10.5, 8);
  path.closeSubpath();
  p.setPen(QPen(QColor(150, 110, 20), 1));
  p.setBrush(QColor(252, 175, 62));
  p.drawPath(path);
}

// A clock face with a small sun at its corner: a timer, by the clock or by the sun.
void Clock(QPainter& p) {
  // The sun is painted first so the larger clock face, which overlaps it at x 12.5..15.5, covers
  // part of it.
  p.setPen(QPen(QColor(196, 160, 0), 1));
  p.setBrush(kYellow);
  p.drawEllipse(QRectF(12.5, 1.5, 6, 6));
  p.setPen(QPen(kInk, 1.2));
  p.setBrush(kPaper);
  p.drawEllipse(QRectF(1.5, 4.5, 14, 14));
  p.setPen(QPen(kInk, 1.6, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(8.5, 11.5), QPointF(8.5, 6.8));
  p.drawLine(QPointF(8.5, 11.5), QPointF(11.8, 13.2));
  p.setPen(Qt::NoPen);
  p.setBrush(kRed);
  p.drawEllipse(QPointF(8.5, 11.5), 1.2, 1.2);
}

void Door(QPainter& p) {
  p.setPen(QPen(kInk, 1));
  p.setBrush(QColor(193, 125, 17));
  p.drawRect(QRectF(3.5, 2.5, 9, 15));
  p.setPen(QPen(kGreen, 2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(10, 10), QPointF(18, 10));
  p.drawLine(QPointF(15, 7), QPointF(18, 10));
  p.drawLine(QPointF(15, 13), QPointF(18, 10));
}

void Log(QPainter& p) {
  p.setPen(QPen(kInk, 1));
  p.setBrush(kPaper);
  p.drawRect(QRectF(3.5, 2.5, 12, 15));
  p.setPen(QPen(QColor(136, 138, 133), 1));
  for (int row = 0; row < 4; ++row)
    p.drawLine(QPointF(6, 6.5 + row * 3), QPointF(13, 6.5 + row * 3));
  p.setPen(QPen(kGreen, 2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(12, 15), QPointF(14, 17));
  p.drawLine(QPointF(14, 17), QPointF(18, 11));
}

// The six images of the LAN and Internet states, indexed from the first (13).
struct StateColours {
  QColor lan;
  QColor internet;
};
// Indexed by the image number minus kInternetButtonFirstImage; the numbers in the notes are those
// image numbers.
const std::array<StateColours, 6> kStateImages = {{
    {kRed, Qt::white},    // 13: LAN down, Internet not tested
    {kGreen, Qt::white},  // 14: LAN up, not tested
    {kGreen, kYellow},    // 15: LAN up, testing
    {kGreen, kRed},       // 16: LAN up, Internet down
    {kGreen, kGreen},     // 17: both up
    {kRed, kRed},         // 18: both down
}};

}  // namespace

QIcon ProgramIcon() {
  QIcon icon;
  // Each size is painted fresh from the design rather than by scaling one pixmap. drawArc takes
  // angles in 1/16 degree, so each arc runs from -30 to +90 degrees, giving two rays to the upper
  // right of the bulb.
  for (int size : {16, 32, 48, 64}) {
    icon.addPixmap(Draw(
                       [](QPainter& p) {
                         p.setPen(Qt::NoPen);
                         p.setBrush(QColor(46, 52, 64));
                         p.drawRoundedRect(QRectF(0.5, 0.5, 19, 19), 4, 4);
                         Lamp(p, QPointF(8, 11), 1.0);
                         p.setPen(QPen(kYellow, 1.2));
                         p.setBrush(Qt::NoBrush);
                         p.drawArc(QRectF(10, 3, 7, 7), -30 * 16, 120 * 16);
                         p.drawArc(QRectF(9, 1, 10, 10), -30 * 16, 120 * 16);
                       },
                       size)
                       .pixmap(size, size));
  }
  return icon;
}

QIcon ToolbarIcon(int id) {
  switch (id) {
    case kFileOpen:
      return Draw(Folder);
    case kFileSaveAs:
      return Draw([](QPainter& p) {
        Floppy(p);
        Pencil(p);
      });
    case kFileSave:
      return Draw(Floppy);
    case kPrint:
      return Draw(Printer);
    case kInternetTestSetupButton:
      // The button starts with the picture for state word 0.
      return InternetStateIcon(0);
    case kViewWebSite:
      return Draw(Globe);
    case kDefaultWindowsButton:
      return Draw(Windows);
    case kHelpImmediateCommands:
      return Draw(Question);
    case kDeleteGroups:
      return Draw([](QPainter& p) {
        List(p);
        Cross(p);
      });
    case kGroupSetup:
      return Draw(Group);
    case kImmediateCommands:
      return Draw(Bolt);
    case kTimerSetup:
      return Draw(Clock);
    default:
      return {};
  }
}

QIcon MenuIcon(int id) {
  switch (id) {
    case kFileExit:
    case kSaveSettingsNow:
      // Exit and Save Settings Now share the door picture.
      return Draw(Door);
    case kErrorLogOnAndClear:
      return Draw(Log);
    case kFileSaveAs:
    case kDeleteGroups:
      return ToolbarIcon(id);
    default:
      // Any id not handled above gets the question mark, not only the Help items.
      return Draw(Question);  // every Help item
  }
}

QIcon InternetStateIcon(uint32_t connectionState) {
  // The difference is cast to size_t, so a number below the first image wraps to a huge index. The
  // bound check below sends that, and any index of 6 or more, to entry 5, both halves red.
  const size_t image =
      static_cast<size_t>(InternetButtonImage(connectionState) - kInternetButtonFirstImage);
  const StateColours colours = kStateImages.at(image < kStateImages.size() ? image : 5);
  return Draw([colours](QPainter& p) {
    p.setPen(QPen(kInk, 1));
    p.setBrush(colours.lan);
    p.drawRoundedRect(QRectF(1.5, 3.5, 8.5, 13), 2, 2);
    p.setBrush(colours.internet);
    p.drawRoundedRect(QRectF(10, 3.5, 8.5, 13), 2, 2);
    // A cable on the LAN half, a globe's meridian on the Internet half.
    p.setPen(QPen(kInk, 1.2));
    p.drawLine(QPointF(5.75, 6), QPointF(5.75, 14));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(11.5, 7, 5.5, 6));
  });
}

}  // namespace vantrel::ui
