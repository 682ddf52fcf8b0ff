// Qt form backend, model mirror: every model property shown in its widget (texts, states,
// palettes, fonts, geometry, the Align layout), with the widgets' signals held meanwhile.
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QIcon>
#include <QImage>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextEdit>
#include <QToolButton>

#include <algorithm>

#include "platform/ui_qt/form_views.h"

namespace wyx::ui_qt {

// Starts from the given palette (the parent's or EraPalette) and overrides only what this
// component sets. A colour counts when Color differs from its default, or when ParentColor exists
// and is false on anything but the form itself. An invalid colour, as ColorOf gives for unparsable
// text, leaves the roles untouched.
QPalette QtFormBackend::Impl::PaletteFor(const Component& c, QPalette pal) {
  if (!IsDefault(c, "Color") || (c.HasProperty("ParentColor") && !c.GetBool("ParentColor") && &c != &c.OwnerForm())) {
    QColor col = ColorOf(c.GetString("Color"));
    if (col.isValid()) {
      pal.setColor(QPalette::Window, col);
      // A form's or container's colour is its face only: the buttons and edits on it keep
      // the system's button face and window colours, as they do on Windows.
      if (&c != &c.OwnerForm() && c.Controls().empty()) {
        pal.setColor(QPalette::Base, col);
        pal.setColor(QPalette::Button, col);
      }
    }
  }
  if (OwnFont(c)) {
    // The font colour goes into the Active and Inactive groups only, so the Disabled text colour
    // of the base palette stays and disabled controls still look disabled.
    QColor fc = ColorOf(c.GetString("Font.Color"));
    if (fc.isValid())
      for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) pal.setColor(QPalette::Active, role, fc), pal.setColor(QPalette::Inactive, role, fc);
  }
  return pal;
}

// A fresh palette filled from SystemColor entries for every role the widgets use. It is the base
// for form windows and for widgets without a parent. Disabled Base takes the same entry as Window.
QPalette QtFormBackend::Impl::EraPalette() {
  QPalette pal;
  pal.setColor(QPalette::Window, SystemColor(15));
  pal.setColor(QPalette::Button, SystemColor(15));
  pal.setColor(QPalette::Base, SystemColor(5));
  pal.setColor(QPalette::AlternateBase, SystemColor(15));
  pal.setColor(QPalette::WindowText, SystemColor(8));
  pal.setColor(QPalette::Text, SystemColor(8));
  pal.setColor(QPalette::ButtonText, SystemColor(18));
  pal.setColor(QPalette::Highlight, SystemColor(13));
  pal.setColor(QPalette::HighlightedText, SystemColor(14));
  pal.setColor(QPalette::Light, SystemColor(20));
  pal.setColor(QPalette::Midlight, SystemColor(22));
  pal.setColor(QPalette::Mid, SystemColor(16));
  pal.setColor(QPalette::Dark, SystemColor(16));
  pal.setColor(QPalette::Shadow, SystemColor(21));
  pal.setColor(QPalette::ToolTipBase, SystemColor(24));
  pal.setColor(QPalette::ToolTipText, SystemColor(23));
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    pal.setColor(QPalette::Disabled, role, SystemColor(17));
  pal.setColor(QPalette::Disabled, QPalette::Base, SystemColor(15));
  return pal;
}

// Mirrors caption, font, palette, size, border, window style and window state. Only with place
// does it compute placed_at and move the window; otherwise the window stays where it is.
void QtFormBackend::Impl::ApplyForm(FormView& fv, bool place) {
  Form& f = *fv.form;
  QWidget* win = fv.window;
  win->setWindowTitle(Q(f.GetString("Caption")));
  win->setFont(FontOf(f));
  win->setPalette(PaletteFor(f, EraPalette()));
  int w = Side(f.GetInt("ClientWidth")), h = Side(f.GetInt("ClientHeight"));
  std::string border = f.GetString("BorderStyle");
  // Outer sizes hold the frame of the border style (none for a borderless form).
  const ui::FrameSize frame = ui::FormFrame(border);
  // The client size wins; a zero or negative ClientWidth falls back to Width minus the frame, at
  // least 100 (50 for height). For example, with a frame width of 16, Width 400 gives 384, and
  // Width 0 gives 100.
  if (w <= 0) w = std::max<int>(Side(f.GetInt("Width")) - frame.width, 100);
  if (h <= 0) h = std::max<int>(Side(f.GetInt("Height")) - frame.height, 50);
  // Fixed styles lock the size. Sizeable ones first clear any minimum or maximum left by an
  // earlier fixed style, or the window would stay pinned.
  if (border == "bsDialog" || border == "bsSingle" || border == "bsToolWindow" || border == "bsNone") win->setFixedSize(w, h);
  else {
    win->setMinimumSize(0, 0);
    win->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    win->resize(w, h);
  }
  // The flags are rebuilt each time: bsDialog and the tool styles replace Qt::Window, and the
  // stay-on-top hint is added last so it survives those assignments.
  Qt::WindowFlags flags = Qt::Window;
  if (border == "bsDialog") flags = Qt::Dialog;
  if (border == "bsNone") flags |= Qt::FramelessWindowHint;
  if (border == "bsToolWindow" || border == "bsSizeToolWin") flags = Qt::Tool;
  if (f.GetString("FormStyle") == "fsStayOnTop") flags |= Qt::WindowStaysOnTopHint;
  // Comparing first means an unchanged style causes no hide and re-show.
  if (win->windowFlags() != flags) {
    // New flags take the window off screen: one on screen comes back at once.
    const bool shown = win->isVisible();
    win->setWindowFlags(flags);
    if (shown) win->show();
  }
  // The client widget fills the window from 0,0, so the children's Left and Top are relative to
  // it.
  fv.client->setGeometry(0, 0, w, h);
  const std::string state = f.GetString("WindowState");
  // Only a visible, not yet minimized window is minimized, and only a minimized one is restored;
  // any other state is not acted on here.
  if (state == "wsMinimized" && win->isVisible() && !win->isMinimized()) win->showMinimized();
  else if (state == "wsNormal" && win->isMinimized()) win->showNormal();
  if (!place) return;
  std::string pos = f.GetString("Position");
  QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry() : QRect(0, 0, 1024, 728);
  // All four centring positions centre on the primary screen's available area. For a 1024x728 area
  // at 0,0 the centre is (511,363), so a 400x300 client lands at (311,213).
  if (pos == "poScreenCenter" || pos == "poDesktopCenter" || pos == "poMainFormCenter" || pos == "poOwnerFormCenter")
    fv.placed_at = screen.center() - QPoint(w / 2, h / 2);
  else
    fv.placed_at = QPoint(Coord(f.GetInt("Left")), Coord(f.GetInt("Top")));
  win->move(fv.placed_at);
}

void QtFormBackend::Impl::SetTextIfChanged(QLineEdit* e, const QString& t) {
  // setText moves the cursor to the end and clears undo, so the same text echoed back from the
  // model is not set again.
  if (e->text() != t) e->setText(t);
}

// Mirrors every property of one control into its widget; the widget's signals stay
// quiet meanwhile, so nothing flows back into the model.
void QtFormBackend::Impl::Apply(View& v) {
  Component& c = *v.c;
  QWidget* w = v.w;
  if (!w) return;
  QSignalBlocker block(w);
  w->setEnabled(c.GetBool("Enabled"));
  if (OwnFont(c)) w->setFont(FontOf(c));
  // The base is the parent widget's current palette, so a child applied before its parent takes
  // the parent's old colours.
  QPalette base = w->parentWidget() ? w->parentWidget()->palette() : EraPalette();
  w->setPalette(PaletteFor(c, base));
  // Tells the class's apply hook whether the control has a colour of its own; the test matches
  // PaletteFor's, except that the form is not excluded.
  bool filled = !IsDefault(c, "Color") || (c.HasProperty("ParentColor") && !c.GetBool("ParentColor"));
  if (c.GetBool("ShowHint") && !c.GetString("Hint").empty()) w->setToolTip(Q(c.GetString("Hint")));
  if (v.cls->apply) v.cls->apply(*this, v, filled);
  // Controls placed by their parent keep the geometry that parent gave them; neither their rect
  // nor their visibility is touched here.
  if (v.cls->placed_by_parent) return;
  QRect r = DesignedRect(c);
  // The geometry is set only on a change, and the placed hook then sees the final rect.
  if (w->geometry() != r) w->setGeometry(r);
  if (v.cls->placed) v.cls->placed(v, r);
  w->setVisible(c.GetBool("Visible"));
}

// Left/Top/Width/Height as designed; a label that sizes itself takes its text's size.
QRect QtFormBackend::Impl::DesignedRect(const Component& c) {
  // The text's size only grows the rect, never shrinks it. For example, a designed 20x13 with a
  // size hint of 57x15 gives 57x15. A wrapping label keeps its designed size.
  QRect r(Coord(c.GetInt("Left")), Coord(c.GetInt("Top")), Side(c.GetInt("Width")), Side(c.GetInt("Height")));
  View* v = Find(c);
  if (v && v->cls->sizes_to_text && c.GetBool("AutoSize") &&
      !(c.HasProperty("WordWrap") && c.GetBool("WordWrap"))) {
    QSize hint = v->w->sizeHint();
    r.setWidth(std::max(r.width(), hint.width()));
    r.setHeight(std::max(r.height(), hint.height()));
  }
  return r;
}

// Align: top and bottom controls take the full width first, then left and right the
// rest of the height, then client controls what is left (in control order, as designed).
void QtFormBackend::Impl::Relayout(FormView& fv, Component* parent) {
  // The area is the form's client widget or the parent view's container. A parent with no view or
  // no container lays nothing out.
  QWidget* area = parent == fv.form ? fv.client : (Find(*parent) ? Find(*parent)->container : nullptr);
  if (!area) return;
  QRect rest = area->rect();
  // client_area lets a class keep part of its container before aligned children share the rest.
  if (View* pv = parent != fv.form ? Find(*parent) : nullptr; pv && pv->cls->client_area)
    rest = pv->cls->client_area(*parent, rest);
  // The pass is the outer loop, so every alTop child takes its strip, in control order, before any
  // alBottom child. Each alClient child gets the whole remainder. Children whose Align matches no
  // pass are not touched.
  for (const char* pass : {"alTop", "alBottom", "alLeft", "alRight", "alClient"})
    for (Component* child : parent->Controls()) {
      View* v = Find(*child);
      if (!v || !child->GetBool("Visible") || child->GetString("Align") != pass || v->cls->placed_by_parent) continue;
      int w = Side(child->GetInt("Width")), h = Side(child->GetInt("Height"));
      QRect r;
      std::string a = pass;
      // For example, with rest at 0,0 300x200, alTop with h 30 gives 0,0 300x30 and rest starts at
      // 30. Then alBottom with h 20 gives y 180 (199-20+1), and rest ends at 179.
      if (a == "alTop") r = QRect(rest.left(), rest.top(), rest.width(), h), rest.setTop(rest.top() + h);
      else if (a == "alBottom") r = QRect(rest.left(), rest.bottom() - h + 1, rest.width(), h), rest.setBottom(rest.bottom() - h);
      else if (a == "alLeft") r = QRect(rest.left(), rest.top(), w, rest.height()), rest.setLeft(rest.left() + w);
      else if (a == "alRight") r = QRect(rest.right() - w + 1, rest.top(), w, rest.height()), rest.setRight(rest.right() - w);
      else r = rest;
      v->w->setGeometry(r);
    }
}

// Every item is made checkable. Items past the model's check list show unchecked. An item with no
// check state yet always gets one, so its box appears.
void QtFormBackend::Impl::SyncChecks(Component& c, QListWidget* l) {
  QSignalBlocker block(l);
  auto& checks = c.ItemChecks();
  for (int i = 0; i < l->count(); ++i) {
    QListWidgetItem* item = l->item(i);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    bool on = static_cast<std::size_t>(i) < checks.size() && checks[i];
    if (!item->data(Qt::CheckStateRole).isValid() || (item->checkState() == Qt::Checked) != on)
      item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
  }
}

void QtFormBackend::Impl::SyncTree(Component& c, QTreeWidget* t) {
  QSignalBlocker block(t);
  auto& nodes = c.Nodes();
  // The tree is rebuilt only when the node count differs from the item count at every depth. With
  // equal counts, the items in pre-order are taken as nodes in order.
  bool same = static_cast<int>(nodes.size()) == CountItems(t);
  std::vector<QTreeWidgetItem*> items;
  if (!same) {
    t->clear();
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      const TreeNode& n = nodes[i];
      // A node whose parent index is negative or not yet built becomes a top-level item.
      QTreeWidgetItem* parent = n.parent >= 0 && static_cast<std::size_t>(n.parent) < items.size() ? items[n.parent] : nullptr;
      auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(t);
      item->setData(0, Qt::UserRole, static_cast<int>(i));
      items.push_back(item);
    }
  } else {
    for (QTreeWidgetItemIterator it(t); *it; ++it) items.push_back(*it);
  }
  for (std::size_t i = 0; i < nodes.size() && i < items.size(); ++i) {
    if (items[i]->text(0) != Q(nodes[i].text)) items[i]->setText(0, Q(nodes[i].text));
    if (items[i]->isExpanded() != nodes[i].expanded) items[i]->setExpanded(nodes[i].expanded);
  }
  int sel = c.SelectedNode();
  // Each node shows its image of the tree's image list (its selected image while selected).
  const Component* list = ui::ReferencedComponent(c, "Images");
  const CutImageList* cut = list ? &ImageListPixmaps(*list) : nullptr;
  const std::vector<QPixmap>* icons = cut ? &cut->pixmaps : nullptr;
  if (list) t->setIconSize(QSize(static_cast<int>(list->GetInt("Width")), static_cast<int>(list->GetInt("Height"))));
  for (std::size_t i = 0; i < nodes.size() && i < items.size(); ++i) {
    const int index = static_cast<int>(i) == sel ? nodes[i].selected_image : nodes[i].image;
    const bool shows = icons && index >= 0 && static_cast<std::size_t>(index) < icons->size();
    // The key joins the image list's generation and the index (generation 3, image 2 gives "3:2").
    // An unchanged key skips setIcon, and a recut list forces new icons.
    const QVariant key = shows ? QVariant(QString::number(cut->generation) + ":" + QString::number(index)) : QVariant();
    if (items[i]->data(0, Qt::UserRole + 1) == key) continue;
    items[i]->setData(0, Qt::UserRole + 1, key);
    items[i]->setIcon(0, shows ? QIcon((*icons)[static_cast<std::size_t>(index)]) : QIcon());
  }
  // A negative or out-of-range selection clears the current item.
  QTreeWidgetItem* want = sel >= 0 && static_cast<std::size_t>(sel) < items.size() ? items[sel] : nullptr;
  if (t->currentItem() != want) t->setCurrentItem(want);
  t->setIndentation(static_cast<int>(c.GetInt("Indent")));
  t->setRootIsDecorated(c.GetBool("ShowRoot") && c.GetBool("ShowButtons"));
}

const QtFormBackend::Impl::CutImageList& QtFormBackend::Impl::ImageListPixmaps(const Component& list) {
  const std::string* data = list.Binary("Bitmap");
  // Entries are cached per image-list component. The list is cut again only when its Bitmap bytes
  // differ from the cached copy; a generation of 0 means never cut, since the shared counter is
  // pre-incremented.
  CutImageList& cut = image_lists[&list];
  if (cut.generation && (data ? *data : std::string()) == cut.data) return cut;
  cut.data = data ? *data : std::string();
  cut.generation = ++image_generation;
  cut.pixmaps.clear();
  for (const ui::Picture& p : ui::ImageListImages(list)) {
    // This QImage only wraps the pixel buffer, so copy() gives the pixmap its own pixels. The
    // stride is 4 bytes per pixel.
    const QImage image(reinterpret_cast<const uchar*>(p.pixels.data()), p.width, p.height, p.width * 4,
                       QImage::Format_ARGB32);
    cut.pixmaps.push_back(QPixmap::fromImage(image.copy()));
  }
  return cut;
}

int QtFormBackend::Impl::CountItems(QTreeWidget* t) {
  int n = 0;
  for (QTreeWidgetItemIterator it(t); *it; ++it) ++n;
  return n;
}

// Check marks and tree nodes are no properties: they are compared after every action.
void QtFormBackend::Impl::SyncLists(FormView& fv) {
  // Runs each view's class sync hook; classes without one are skipped.
  for (auto& [c, v] : fv.views)
    if (v.cls->sync) v.cls->sync(*this, v);
}

void QtFormBackend::Impl::ShowComboItems(View& v, const QStringList& items, const QStringList& data, int index,
                                         bool editable) {
  auto* b = static_cast<QComboBox*>(v.w);
  Component& c = *v.c;
  QStringList have;
  for (int i = 0; i < b->count(); ++i) have << b->itemText(i);
  // Items are replaced only when their texts differ. Data entries are then attached by position.
  if (have != items) {
    b->clear();
    b->addItems(items);
    for (qsizetype i = 0; i < data.size(); ++i) b->setItemData(static_cast<int>(i), data[i]);
  }
  if (b->isEditable() != editable) {
    b->setEditable(editable);
    // Turning editability off drops the combo's line edit, so each switch to editable connects the
    // new one. textEdited fires only for the user's typing, not for setEditText, so the model's
    // own text does not loop back.
    if (editable)
      QObject::connect(b->lineEdit(), &QLineEdit::textEdited, b, [this, cp = &c](const QString& t) {
        // Edits arriving after the component is gone are dropped.
        if (!owner.count(cp)) return;
        Write(*cp, "Text", S(t));
        AsUser([&] { cp->Fire("OnChange"); });
      });
  }
  if (b->currentIndex() != index) b->setCurrentIndex(index);
  // The edit text is set after the index, so the model's Text overrides whatever text the selected
  // item put there.
  if (editable && b->currentText() != Q(c.GetString("Text"))) b->setEditText(Q(c.GetString("Text")));
}

}  // namespace wyx::ui_qt
