// Mouse handling of TImage.
#include "statement/ui/image_button.h"

#include <QMouseEvent>

namespace vtm::ui {

// The fixed size is the pixmap's size in device-independent pixels, so a 200×100 picture at ratio
// 2 gives a 100×50 label.
TImage::TImage(const QString& name, const QPixmap& picture, QWidget* parent) : QLabel(parent) {
  setObjectName(name);
  setPixmap(picture);
  setFixedSize(picture.size() / picture.devicePixelRatio());
  setMouseTracking(true);
  setAttribute(Qt::WA_TranslucentBackground);
}

void TImage::Click() {
  if (isVisible() && isEnabled()) emit clicked();
}

void TImage::mouseMoveEvent(QMouseEvent* e) {
  emit mouseMoved();
  e->accept();
}

void TImage::mouseReleaseEvent(QMouseEvent* e) {
  // A click counts only on a left-button release inside the picture, so pressing and then dragging
  // off the picture cancels it.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit clicked();
  e->accept();
}

}  // namespace vtm::ui
