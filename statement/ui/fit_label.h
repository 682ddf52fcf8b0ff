// TFitLabel: a one-line text, such as an amount, that always shows whole. When the text is
// wider than the label, the font shrinks (to a floor of a few pixels) and below that the glyphs
// are narrowed, so no sign, digit or dollar sign is ever clipped or elided. The label asks the
// layout for a fixed width, so a long amount never pushes its neighbours aside.
#pragma once

#include <QFont>
#include <QLabel>

namespace vtm::ui {

class TFitLabel : public QLabel {
  Q_OBJECT
 public:
  explicit TFitLabel(QWidget* parent = nullptr) : QLabel(parent) {}
  TFitLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

  // The font the text is painted with, and the horizontal scale (1.0 unless even the smallest
  // font is too wide); the painted text's width is at most the contents' width.
  QFont FittedFont() const;
  double FittedScale() const;
  int FittedWidth() const;  // the painted width of the text in pixels

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* e) override;
};

}  // namespace vtm::ui
