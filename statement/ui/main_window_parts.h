// The pieces the main window's page files share: its fonts, the backdrop and clickable texts
// that report the mouse, the overview totals' text pairs and the hover swap of two pictures.
// Internal to the main window's files.
#pragma once

#include <QLabel>
#include <QMouseEvent>
#include <QWidget>
#include <functional>
#include <map>

#include "statement/ui/fit_label.h"
#include "statement/ui/image_button.h"

namespace vtm::ui::mainwindow {

inline QFont Font(int px, bool bold = false, bool condensed = false) {
  QFont f(condensed ? QStringLiteral("DejaVu Sans Condensed") : QStringLiteral("DejaVu Sans"));
  f.setPixelSize(px);
  f.setBold(bold);
  return f;
}

// A widget area that reports mouse moves over its own background.
class Backdrop : public QWidget {
 public:
  explicit Backdrop(QWidget* parent) : QWidget(parent) { setMouseTracking(true); }
  std::function<void()> OnMove;

 protected:
  void mouseMoveEvent(QMouseEvent* e) override {
    if (OnMove) OnMove();
    e->accept();
  }
};

// A text that reacts to the mouse: hand cursor, a click routine and a move routine. Amounts
// use it on a TFitLabel, so they always show whole.
template <class Base>
class ClickTextOf : public Base {
 public:
  ClickTextOf(const QString& text, QWidget* parent) : Base(text, parent) {
    this->setCursor(Qt::PointingHandCursor);
    this->setMouseTracking(true);
  }
  std::function<void()> OnClick, OnMove;

 protected:
  void mouseMoveEvent(QMouseEvent* e) override {
    if (OnMove) OnMove();
    e->accept();
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && this->rect().contains(e->position().toPoint()) && OnClick) OnClick();
    e->accept();
  }
};
using ClickText = ClickTextOf<QLabel>;
using ClickAmount = ClickTextOf<TFitLabel>;

// Shows the hover picture of a button instead of its idle one.
inline void HoverOne(std::map<QString, TImage*>& im, const QString& idle, const QString& up) {
  im[idle]->hide();
  im[up]->show();
  im[up]->raise();
}

}  // namespace vtm::ui::mainwindow

namespace vtm::ui {

// The text of one overview total: caption and value react together.
class TotalText {
 public:
  mainwindow::ClickText* Caption = nullptr;
  mainwindow::ClickAmount* Value = nullptr;
  bool Clickable = false;
  bool Blue = false;
  void SetBlue(bool blue) {
    Blue = blue && Clickable;
    const char* c = Blue ? "color: #1a5fd0;" : "color: black;";
    Caption->setStyleSheet(c);
    Value->setStyleSheet(c);
  }
};

}  // namespace vtm::ui
