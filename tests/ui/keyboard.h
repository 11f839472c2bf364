// The keyboard as the window's tests use it: a widget takes the focus the way a click or a
// Tab gives it, and every key goes to the widget that then has the focus, as keys from a
// real keyboard do. A key sent straight to an inner widget (a combo box's line edit, whose
// focus proxy is the combo box) would reach code that no person's key reaches.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

namespace vantrel::ui {

// Makes `widget`'s window the active one, as a click on its frame would; its keys then go
// to the widget the window gives the focus.
inline void Activate(QWidget* widget) {
  ASSERT_NE(widget, nullptr);
  QWidget* top = widget->window();
  top->activateWindow();
  // Not qWaitForWindowActive: it counts a window active while a popup menu it owned still
  // holds the focus after closing, which happens on the offscreen platform.
  ASSERT_TRUE(QTest::qWaitFor([top] { return QApplication::activeWindow() == top; }))
      << top->windowTitle().toStdString();
}

// Gives `widget` the focus as a click on it would, in its active window.
inline void FocusOn(QWidget* widget) {
  ASSERT_NO_FATAL_FAILURE(Activate(widget));
  widget->setFocus(Qt::MouseFocusReason);
  ASSERT_NE(QApplication::focusWidget(), nullptr);
}

// Clicks into a text field (a line edit, or the edit of a combo or spin box) as a person
// does before typing: the window becomes active and the focus goes where the click sends it.
inline void ClickInto(QWidget* edit) {
  ASSERT_NO_FATAL_FAILURE(Activate(edit));
  QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, edit->rect().center());
  QApplication::processEvents();  // as the event loop runs between a click and the next key
  ASSERT_NE(QApplication::focusWidget(), nullptr) << "the click gave nothing the focus";
}

inline QWidget* FocusedWidget() {
  return QApplication::focusWidget();
}

// Where a key goes: to an open popup menu while one is open (the window system hands it
// the keys), else to the widget that has the focus.
inline QWidget* KeyTarget() {
  if (QWidget* popup = QApplication::activePopupWidget())
    return popup->focusWidget() != nullptr ? popup->focusWidget() : popup;
  return QApplication::focusWidget();
}

inline void PressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWidget* target = KeyTarget();
  ASSERT_NE(target, nullptr) << "no widget has the keyboard focus";
  QTest::keyClick(target, key, modifiers);
}
inline void TypeKeys(const QString& text) {
  QWidget* target = KeyTarget();
  ASSERT_NE(target, nullptr) << "no widget has the keyboard focus";
  QTest::keyClicks(target, text);
}
// Replaces what the focused field holds with `text`: select all, delete, type.
inline void TypeOver(const QString& text) {
  PressKey(Qt::Key_A, Qt::ControlModifier);
  PressKey(Qt::Key_Delete);
  TypeKeys(text);
}

}  // namespace vantrel::ui
