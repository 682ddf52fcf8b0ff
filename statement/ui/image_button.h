// TImage: a picture on a form that reports mouse moves and clicks, the building block of the
// main window's image buttons (an idle, a hover and an active picture lying on top of each other).
#pragma once

#include <QLabel>

namespace vtm::ui {

class TImage : public QLabel {
  Q_OBJECT
 public:
  TImage(const QString& name, const QPixmap& picture, QWidget* parent);
  // Clicks as the user would: only a visible, enabled picture reacts.
  void Click();

 signals:
  void clicked();
  void mouseMoved();

 protected:
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
};

}  // namespace vtm::ui
