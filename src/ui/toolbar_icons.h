// The program's own pictures, drawn in code at 20 x 20 pixels: the toolbar buttons, the
// menu item images, the six LAN/Internet images of the Internet Test Setup button and the
// program icon.
#pragma once

#include <QIcon>
#include <cstdint>

namespace vantrel::ui {

QIcon ProgramIcon();
// The button of command `id` (command_ids.h); an empty icon for a command without one.
QIcon ToolbarIcon(int id);
// The image beside a menu item of command `id`.
QIcon MenuIcon(int id);
// The Internet Test Setup button for the Internet state word: the LAN's state on the left
// half, the Internet's on the right (green up, red down, yellow testing, white not tested).
QIcon InternetStateIcon(uint32_t connectionState);

}  // namespace vantrel::ui
