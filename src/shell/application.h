#pragma once

class QApplication;

namespace brindlow {

// The desktop's name for the program: its desktop entry, its icon in the
// hicolor theme and its notifications' desktop-entry hint.
inline constexpr const char* kApplicationId = "org.example.brindlow.Brindlow";

// The application's look and its place on the desktop, shared by the program
// and its GUI tests: the style, the 9-point Chinese UI font, Qt's own dialog
// texts in Chinese, the window icon and the desktop file name.
void setUpApplication(QApplication& app);

}  // namespace brindlow
