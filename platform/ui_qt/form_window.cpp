// Qt form backend, the form window's own user actions: Escape, Enter and the close button as
// the class library's forms take them, and the place a user drags the window to.
#include <QKeyEvent>
#include <QMoveEvent>

#include "platform/ui/window_commands.h"
#include "platform/ui_qt/form_views.h"

namespace wyx::ui_qt {

namespace {

bool Usable(const Component& c) { return c.GetBool("Visible") && c.GetBool("Enabled"); }

class FormWindowWatch : public QObject {
 public:
  FormWindowWatch(QtFormBackend::Impl& d, FormView& fv) : QObject(fv.window), d_(d), form_(*fv.form), window_(fv.window) {}

 protected:
  bool eventFilter(QObject* target, QEvent* e) override {
    if (target != window_) return false;
    switch (e->type()) {
      case QEvent::Close:
        // The window never closes by itself: the form decides (OnCloseQuery, a greyed Close).
        e->ignore();
        d_.AsUser([&] { ui::SystemCommand(form_, ui::SC_CLOSE); });
        return true;
      case QEvent::KeyPress:
        return Key(*static_cast<QKeyEvent*>(e));
      case QEvent::Move:
        Moved();
        return false;
      default:
        return false;
    }
  }

 private:
  // A key no control took: Escape clicks the Cancel button, Enter the focused button or else
  // the Default button.
  bool Key(const QKeyEvent& e) {
    if (e.modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
    const int key = e.key();
    if (key != Qt::Key_Escape && key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    Component* target = nullptr;
    if (key != Qt::Key_Escape)
      if (Component* focused = Focused(); focused && focused->HasProperty("Default")) target = focused;
    const char* role = key == Qt::Key_Escape ? "Cancel" : "Default";
    if (!target)
      for (Component* c : form_.Components())
        if (c->HasProperty(role) && c->GetBool(role) && Usable(*c)) {
          target = c;
          break;
        }
    if (!target || !Usable(*target)) return false;
    d_.Answer(*target, "click");
    return true;
  }

  // The control whose widget holds the keyboard focus (nullptr: none of this form's).
  Component* Focused() const {
    auto it = d_.forms.find(&form_);
    if (it == d_.forms.end()) return nullptr;
    for (QWidget* w = window_->focusWidget(); w && w != window_; w = w->parentWidget())
      for (auto& [c, v] : it->second->views)
        if (v.w == w) return c;
    return nullptr;
  }

  // A place the backend did not give the window is the user's: the form's Left and Top follow,
  // so the next dialog of that size opens there.
  void Moved() {
    auto it = d_.forms.find(&form_);
    if (it == d_.forms.end() || !window_->isVisible()) return;
    const QPoint at = window_->pos();
    if (at == it->second->placed_at) return;
    it->second->placed_at = at;
    d_.AsUser([&] {
      if (form_.GetInt("Left") != at.x()) form_.SetInt("Left", at.x());
      if (form_.GetInt("Top") != at.y()) form_.SetInt("Top", at.y());
    });
  }

  QtFormBackend::Impl& d_;
  Form& form_;
  QWidget* window_;
};

}  // namespace

void QtFormBackend::Impl::WatchWindow(FormView& fv) { fv.window->installEventFilter(new FormWindowWatch(*this, fv)); }

}  // namespace wyx::ui_qt
