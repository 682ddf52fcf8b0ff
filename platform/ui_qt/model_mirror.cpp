// Qt form backend, model mirror: every model property shown in its widget (texts, states,
// palettes, fonts, geometry, the Align layout), with the widgets' signals held meanwhile.
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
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
    QColor fc = ColorOf(c.GetString("Font.Color"));
    if (fc.isValid())
      for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) pal.setColor(QPalette::Active, role, fc), pal.setColor(QPalette::Inactive, role, fc);
  }
  return pal;
}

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

void QtFormBackend::Impl::ApplyForm(FormView& fv, bool place) {
  Form& f = *fv.form;
  QWidget* win = fv.window;
  win->setWindowTitle(Q(f.GetString("Caption")));
  win->setFont(FontOf(f));
  win->setPalette(PaletteFor(f, EraPalette()));
  int w = Side(f.GetInt("ClientWidth")), h = Side(f.GetInt("ClientHeight"));
  // Outer sizes hold the frame of a dialog of that time: 8 pixels across, 34 down.
  if (w <= 0) w = std::max<int>(Side(f.GetInt("Width")) - 8, 100);
  if (h <= 0) h = std::max<int>(Side(f.GetInt("Height")) - 34, 50);
  std::string border = f.GetString("BorderStyle");
  if (border == "bsDialog" || border == "bsSingle" || border == "bsToolWindow" || border == "bsNone") win->setFixedSize(w, h);
  else {
    win->setMinimumSize(0, 0);
    win->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    win->resize(w, h);
  }
  Qt::WindowFlags flags = Qt::Window;
  if (border == "bsDialog") flags = Qt::Dialog;
  if (border == "bsNone") flags |= Qt::FramelessWindowHint;
  if (border == "bsToolWindow" || border == "bsSizeToolWin") flags = Qt::Tool;
  if (f.GetString("FormStyle") == "fsStayOnTop") flags |= Qt::WindowStaysOnTopHint;
  if (win->windowFlags() != flags) win->setWindowFlags(flags);
  fv.client->setGeometry(0, 0, w, h);
  if (!place) return;
  std::string pos = f.GetString("Position");
  QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry() : QRect(0, 0, 1024, 728);
  if (pos == "poScreenCenter" || pos == "poDesktopCenter" || pos == "poMainFormCenter" || pos == "poOwnerFormCenter")
    win->move(screen.center() - QPoint(w / 2, h / 2));
  else
    win->move(Coord(f.GetInt("Left")), Coord(f.GetInt("Top")));
}

void QtFormBackend::Impl::SetTextIfChanged(QLineEdit* e, const QString& t) {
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
  QPalette base = w->parentWidget() ? w->parentWidget()->palette() : EraPalette();
  w->setPalette(PaletteFor(c, base));
  bool filled = !IsDefault(c, "Color") || (c.HasProperty("ParentColor") && !c.GetBool("ParentColor"));
  if (c.GetBool("ShowHint") && !c.GetString("Hint").empty()) w->setToolTip(Q(c.GetString("Hint")));
  switch (v.kind) {
    case Kind::Label:
    case Kind::StaticText: {
      auto* l = static_cast<QLabel*>(w);
      bool accel = c.GetBool("ShowAccelChar");
      QString t = accel ? WithoutAccel(c.GetString("Caption")) : Q(c.GetString("Caption"));
      if (l->text() != t) l->setText(t);
      l->setTextFormat(Qt::PlainText);
      // A word-wrapped label wraps; a static text wraps unless it sizes itself.
      l->setWordWrap(v.kind == Kind::StaticText ? !c.GetBool("AutoSize") : c.HasProperty("WordWrap") && c.GetBool("WordWrap"));
      Qt::Alignment h = Qt::AlignLeft;
      std::string a = c.GetString("Alignment");
      if (a == "taRightJustify") h = Qt::AlignRight;
      if (a == "taCenter") h = Qt::AlignHCenter;
      Qt::Alignment vert = Qt::AlignTop;
      if (c.HasProperty("Layout") && c.GetString("Layout") == "tlCenter") vert = Qt::AlignVCenter;
      if (c.HasProperty("Layout") && c.GetString("Layout") == "tlBottom") vert = Qt::AlignBottom;
      l->setAlignment(h | vert);
      bool transparent = c.GetBool("Transparent") && v.kind == Kind::Label;
      l->setAutoFillBackground(filled && !transparent);
      if (v.kind == Kind::StaticText) {
        std::string b = c.GetString("BorderStyle");
        l->setFrameStyle(b == "sbsSunken" ? (QFrame::Panel | QFrame::Sunken) : b == "sbsSingle" ? QFrame::Box : QFrame::NoFrame);
      }
      break;
    }
    case Kind::Edit:
    case Kind::MaskEdit: {
      auto* e = static_cast<QLineEdit*>(w);
      if (v.kind == Kind::MaskEdit) {
        EditMask m = ParseEditMask(c.GetString("EditMask"));
        if (m.qt_mask != v.mask.qt_mask) {
          v.mask = m;
          e->setInputMask(m.qt_mask);
        }
        QString want = Q(c.GetString("Text"));
        if (Q(EditText(v, e)) != want) e->setText(want);
      } else {
        SetTextIfChanged(e, Q(c.GetString("Text")));
      }
      int max = static_cast<int>(c.GetInt("MaxLength"));
      if (v.kind == Kind::Edit) e->setMaxLength(max > 0 ? max : 32767);
      e->setReadOnly(c.GetBool("ReadOnly"));
      e->setEchoMode(c.GetString("PasswordChar").empty() ? QLineEdit::Normal : QLineEdit::Password);
      e->setFrame(c.GetString("BorderStyle") != "bsNone");
      break;
    }
    case Kind::Memo:
    case Kind::RichEdit: {
      QString t = LinesText(c, "Lines");
      auto* area = static_cast<QAbstractScrollArea*>(w);
      if (auto* m = qobject_cast<QPlainTextEdit*>(w)) {
        if (m->toPlainText() != t) m->setPlainText(t);
        m->setReadOnly(c.GetBool("ReadOnly"));
        m->setLineWrapMode(c.GetBool("WordWrap") ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
      } else if (auto* r = qobject_cast<QTextEdit*>(w)) {
        // A rich-text file shows with its formats; its source is kept to see changes.
        if (t.startsWith("{\\rtf")) {
          if (r->property("wyx_rtf").toString() != t) {
            r->setHtml(RtfToHtml(S(t)));
            r->setProperty("wyx_rtf", t);
          }
        } else {
          r->setProperty("wyx_rtf", QVariant());
          if (r->toPlainText() != t) r->setPlainText(t);
        }
        r->setReadOnly(c.GetBool("ReadOnly"));
        r->setLineWrapMode(c.GetBool("WordWrap") ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
      }
      std::string sb = c.GetString("ScrollBars");
      bool always = v.kind == Kind::RichEdit && !c.GetBool("HideScrollBars");
      auto policy = [&](bool on) { return on ? Qt::ScrollBarAlwaysOn : (always ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff); };
      area->setVerticalScrollBarPolicy(policy(sb == "ssVertical" || sb == "ssBoth"));
      area->setHorizontalScrollBarPolicy(policy(sb == "ssHorizontal" || sb == "ssBoth"));
      if (filled) area->viewport()->setAutoFillBackground(true);
      break;
    }
    case Kind::Button:
    case Kind::BitBtn:
    case Kind::BmpButton: {
      auto* b = static_cast<QPushButton*>(w);
      QString t = Q(c.GetString("Caption"));
      if (b->text() != t) b->setText(t);
      b->setDefault(c.GetBool("Default"));
      b->setAutoDefault(false);
      QPixmap pm;
      if (v.kind == Kind::BitBtn) {
        pm = PictureOf(c, "Glyph.Data", false, static_cast<int>(c.GetInt("NumGlyphs")));
        if (pm.isNull()) {
          static const std::map<std::string, QStyle::StandardPixmap> kinds = {
              {"bkOK", QStyle::SP_DialogOkButton}, {"bkCancel", QStyle::SP_DialogCancelButton},
              {"bkHelp", QStyle::SP_DialogHelpButton}, {"bkYes", QStyle::SP_DialogYesButton},
              {"bkNo", QStyle::SP_DialogNoButton}, {"bkClose", QStyle::SP_DialogCloseButton},
              {"bkAbort", QStyle::SP_BrowserStop}, {"bkRetry", QStyle::SP_BrowserReload},
              {"bkIgnore", QStyle::SP_DialogDiscardButton}, {"bkAll", QStyle::SP_DialogApplyButton}};
          auto it = kinds.find(c.GetString("Kind"));
          if (it != kinds.end()) pm = w->style()->standardIcon(it->second).pixmap(16, 16);
        }
      } else if (v.kind == Kind::BmpButton) {
        pm = PictureOf(c, "Bitmaps.Up.Data", false);
      }
      if (!pm.isNull()) {
        b->setIcon(pm);
        b->setIconSize(pm.size());
      }
      break;
    }
    case Kind::SpeedButton: {
      auto* b = static_cast<QToolButton*>(w);
      QString t = Q(c.GetString("Caption"));
      if (b->text() != t) b->setText(t);
      b->setAutoRaise(c.GetBool("Flat"));
      QPixmap pm = PictureOf(c, "Glyph.Data", false, static_cast<int>(c.GetInt("NumGlyphs")));
      if (!pm.isNull()) {
        b->setIcon(pm);
        b->setIconSize(pm.size());
      }
      b->setToolButtonStyle(pm.isNull() ? Qt::ToolButtonTextOnly : t.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
      b->setCheckable(c.GetInt("GroupIndex") != 0);
      b->setChecked(c.GetBool("Down"));
      break;
    }
    case Kind::CheckBox:
    case Kind::Radio: {
      auto* b = static_cast<QAbstractButton*>(w);
      QString t = Q(c.GetString("Caption"));
      if (b->text() != t) b->setText(t);
      if (auto* cb = qobject_cast<QCheckBox*>(w)) {
        cb->setTristate(c.GetBool("AllowGrayed"));
        std::string st = c.GetString("State");
        cb->setCheckState(st == "cbGrayed" ? Qt::PartiallyChecked : st == "cbChecked" ? Qt::Checked : Qt::Unchecked);
      } else {
        b->setChecked(c.GetBool("Checked"));
      }
      b->setLayoutDirection(c.GetString("Alignment") == "taLeftJustify" ? Qt::RightToLeft : Qt::LeftToRight);
      b->setAutoFillBackground(filled);
      break;
    }
    case Kind::ListBox:
    case Kind::CheckListBox: {
      auto* l = static_cast<QListWidget*>(w);
      QStringList items;
      for (const auto& s : c.Strings("Items")) items << Q(s);
      QStringList have;
      for (int i = 0; i < l->count(); ++i) have << l->item(i)->text();
      if (have != items) {
        l->clear();
        l->addItems(items);
      }
      l->setSelectionMode(c.GetBool("MultiSelect") ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
      int cols = static_cast<int>(c.GetInt("Columns"));
      l->setFlow(cols > 0 ? QListView::TopToBottom : QListView::TopToBottom);
      l->setWrapping(cols > 0);
      int index = static_cast<int>(c.GetInt("ItemIndex"));
      if (l->selectionMode() == QAbstractItemView::ExtendedSelection) {
        for (int i = 0; i < l->count(); ++i) l->item(i)->setSelected(c.Selected(i));
      } else if (l->currentRow() != index) {
        l->setCurrentRow(index);
      }
      if (v.kind == Kind::CheckListBox) SyncChecks(c, l);
      l->setFrameShape(c.GetString("BorderStyle") == "bsNone" ? QFrame::NoFrame : QFrame::StyledPanel);
      break;
    }
    case Kind::FileList:
    case Kind::DirList: ShowFolderList(v); break;
    case Kind::ComboBox:
    case Kind::FilterCombo:
    case Kind::DriveCombo:
    case Kind::ShellCombo: {
      auto* b = static_cast<QComboBox*>(w);
      QStringList items;
      QStringList data;
      int index = -1;
      if (v.kind == Kind::ComboBox) {
        for (const auto& s : c.Strings("Items")) items << Q(s);
        index = static_cast<int>(c.GetInt("ItemIndex"));
      } else if (v.kind == Kind::FilterCombo) {
        QStringList parts = Q(c.GetString("Filter")).split('|');
        for (qsizetype i = 0; i + 1 < parts.size(); i += 2) items << parts[i], data << parts[i + 1];
        index = std::max<int>(0, static_cast<int>(c.GetInt("ItemIndex")));
      } else {
        index = DriveItems(v, items, data);
      }
      QStringList have;
      for (int i = 0; i < b->count(); ++i) have << b->itemText(i);
      if (have != items) {
        b->clear();
        b->addItems(items);
        for (qsizetype i = 0; i < data.size(); ++i) b->setItemData(static_cast<int>(i), data[i]);
      }
      bool editable = v.kind == Kind::ComboBox && c.GetString("Style") != "csDropDownList";
      if (b->isEditable() != editable) {
        b->setEditable(editable);
        if (editable)
          QObject::connect(b->lineEdit(), &QLineEdit::textEdited, b, [this, cp = &c](const QString& t) {
            if (!owner.count(cp)) return;
            Write(*cp, "Text", S(t));
            AsUser([&] { cp->Fire("OnChange"); });
          });
      }
      if (b->currentIndex() != index) b->setCurrentIndex(index);
      if (editable && b->currentText() != Q(c.GetString("Text"))) b->setEditText(Q(c.GetString("Text")));
      break;
    }
    case Kind::GroupBox: {
      auto* g = static_cast<QGroupBox*>(w);
      QString t = WithoutAccel(c.GetString("Caption"));
      if (g->title() != t) g->setTitle(t);
      g->setAutoFillBackground(filled);
      break;
    }
    case Kind::Panel:
    case Kind::Flash:
    case Kind::Gauge:
    case Kind::Image:
    case Kind::FormShape:
      w->setAutoFillBackground(false);
      w->update();
      break;
    case Kind::Shape:
    case Kind::Bevel:
    case Kind::Animate:
    case Kind::Unknown: w->update(); break;
    case Kind::PageControl: {
      auto* t = static_cast<QTabWidget*>(w);
      std::string active = c.GetString("ActivePage");
      for (int i = 0; i < t->count(); ++i)
        if (EqualsNoCase(S(t->widget(i)->objectName()), active) && t->currentIndex() != i) t->setCurrentIndex(i);
      std::string pos = c.GetString("TabPosition");
      t->setTabPosition(pos == "tpBottom" ? QTabWidget::South : pos == "tpLeft" ? QTabWidget::West : pos == "tpRight" ? QTabWidget::East : QTabWidget::North);
      break;
    }
    case Kind::TabSheet: {
      if (auto* tabs = qobject_cast<QTabWidget*>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr)) {
        int i = tabs->indexOf(w);
        if (i >= 0) {
          tabs->setTabText(i, WithoutAccel(c.GetString("Caption")));
          tabs->setTabVisible(i, c.GetBool("TabVisible"));
        }
      }
      break;
    }
    case Kind::TrackBar: {
      auto* s = static_cast<QSlider*>(w);
      s->setOrientation(c.GetString("Orientation") == "trVertical" ? Qt::Vertical : Qt::Horizontal);
      s->setRange(static_cast<int>(c.GetInt("Min")), static_cast<int>(c.GetInt("Max")));
      s->setValue(static_cast<int>(c.GetInt("Position")));
      s->setSingleStep(static_cast<int>(c.GetInt("LineSize")));
      s->setPageStep(static_cast<int>(c.GetInt("PageSize")));
      s->setTickInterval(static_cast<int>(c.GetInt("Frequency")));
      std::string marks = c.GetString("TickMarks");
      s->setTickPosition(c.GetString("TickStyle") == "tsNone" ? QSlider::NoTicks
                         : marks == "tmBoth"                   ? QSlider::TicksBothSides
                         : marks == "tmTopLeft"                ? QSlider::TicksAbove
                                                               : QSlider::TicksBelow);
      break;
    }
    case Kind::ProgressBar: {
      auto* p = static_cast<QProgressBar*>(w);
      p->setOrientation(c.GetString("Orientation") == "pbVertical" ? Qt::Vertical : Qt::Horizontal);
      // A marquee bar runs without a position.
      if (c.GetString("Style") == "pbstMarquee") p->setRange(0, 0);
      else p->setRange(static_cast<int>(c.GetInt("Min")), static_cast<int>(c.GetInt("Max")));
      p->setValue(std::clamp<int>(static_cast<int>(c.GetInt("Position")), p->minimum(), p->maximum()));
      p->setTextVisible(false);
      break;
    }
    case Kind::UpDown: {
      bool horizontal = c.GetString("Orientation") == "udHorizontal";
      auto* up = w->findChild<QToolButton*>("up");
      auto* down = w->findChild<QToolButton*>("down");
      up->setArrowType(horizontal ? Qt::RightArrow : Qt::UpArrow);
      down->setArrowType(horizontal ? Qt::LeftArrow : Qt::DownArrow);
      break;
    }
    case Kind::TreeView: SyncTree(c, static_cast<QTreeWidget*>(w)); break;
    case Kind::ShellTree: ShowShellTree(v); break;
    case Kind::ShellList: ShowShellList(v); break;
    case Kind::Html: {
      auto* b = static_cast<QTextBrowser*>(w);
      QFont f(FontFamily(c.GetString("DefFontName")));
      f.setPixelSize(static_cast<int>((c.GetInt("DefFontSize") * 96 + 36) / 72));
      b->document()->setDefaultFont(f);
      QPalette pal = b->palette();
      if (QColor bg = ColorOf(c.GetString("DefBackground")); bg.isValid()) pal.setColor(QPalette::Base, bg);
      if (QColor fg = ColorOf(c.GetString("DefFontColor")); fg.isValid()) pal.setColor(QPalette::Text, fg);
      b->setPalette(pal);
      int margin = static_cast<int>(c.GetInt("MarginWidth"));
      b->document()->setDocumentMargin(margin);
      // The viewer's document: its source text, else the file it was pointed at.
      std::string source = c.GetString("DocumentSource"), file = c.GetString("CurrentFile");
      QString want = !source.empty() ? Q(source) : QString();
      if (source.empty() && !file.empty()) b->setSource(QUrl::fromLocalFile(Q(file)));
      else if (b->property("wyx_source").toString() != want) {
        b->setHtml(want);
        b->setProperty("wyx_source", want);
      }
      std::string sb = c.GetString("ScrollBars");
      b->setVerticalScrollBarPolicy(sb == "ssVertical" || sb == "ssBoth" ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
      b->setHorizontalScrollBarPolicy(sb == "ssHorizontal" || sb == "ssBoth" ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
      b->setFrameShape(c.GetString("BorderStyle") == "htNone" ? QFrame::NoFrame : QFrame::StyledPanel);
      break;
    }
  }
  if (v.kind != Kind::TabSheet) {
    QRect r = DesignedRect(c);
    if (w->geometry() != r) w->setGeometry(r);
    if (v.kind == Kind::UpDown) {
      bool horizontal = c.GetString("Orientation") == "udHorizontal";
      auto* up = w->findChild<QToolButton*>("up");
      auto* down = w->findChild<QToolButton*>("down");
      if (horizontal) {
        down->setGeometry(0, 0, r.width() / 2, r.height());
        up->setGeometry(r.width() / 2, 0, r.width() - r.width() / 2, r.height());
      } else {
        up->setGeometry(0, 0, r.width(), r.height() / 2);
        down->setGeometry(0, r.height() / 2, r.width(), r.height() - r.height() / 2);
      }
    }
    w->setVisible(c.GetBool("Visible"));
  }
}

// Left/Top/Width/Height as designed; a label that sizes itself takes its text's size.
QRect QtFormBackend::Impl::DesignedRect(const Component& c) {
  QRect r(Coord(c.GetInt("Left")), Coord(c.GetInt("Top")), Side(c.GetInt("Width")), Side(c.GetInt("Height")));
  View* v = Find(c);
  if (v && (v->kind == Kind::Label || v->kind == Kind::StaticText) && c.GetBool("AutoSize") &&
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
  QWidget* area = parent == fv.form ? fv.client : (Find(*parent) ? Find(*parent)->container : nullptr);
  if (!area) return;
  QRect rest = area->rect();
  if (parent != fv.form && Find(*parent) && Find(*parent)->kind == Kind::GroupBox) rest.adjust(2, 15, -2, -2);
  if (parent != fv.form && Find(*parent) && (Find(*parent)->kind == Kind::Panel)) {
    int edge = static_cast<int>(parent->GetInt("BorderWidth"));
    if (parent->GetString("BevelOuter") != "bvNone") edge += static_cast<int>(parent->GetInt("BevelWidth"));
    if (parent->GetString("BevelInner") != "bvNone") edge += static_cast<int>(parent->GetInt("BevelWidth"));
    rest.adjust(edge, edge, -edge, -edge);
  }
  for (const char* pass : {"alTop", "alBottom", "alLeft", "alRight", "alClient"})
    for (Component* child : parent->Controls()) {
      View* v = Find(*child);
      if (!v || !child->GetBool("Visible") || child->GetString("Align") != pass || v->kind == Kind::TabSheet) continue;
      int w = Side(child->GetInt("Width")), h = Side(child->GetInt("Height"));
      QRect r;
      std::string a = pass;
      if (a == "alTop") r = QRect(rest.left(), rest.top(), rest.width(), h), rest.setTop(rest.top() + h);
      else if (a == "alBottom") r = QRect(rest.left(), rest.bottom() - h + 1, rest.width(), h), rest.setBottom(rest.bottom() - h);
      else if (a == "alLeft") r = QRect(rest.left(), rest.top(), w, rest.height()), rest.setLeft(rest.left() + w);
      else if (a == "alRight") r = QRect(rest.right() - w + 1, rest.top(), w, rest.height()), rest.setRight(rest.right() - w);
      else r = rest;
      v->w->setGeometry(r);
    }
}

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
  bool same = static_cast<int>(nodes.size()) == CountItems(t);
  std::vector<QTreeWidgetItem*> items;
  if (!same) {
    t->clear();
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      const TreeNode& n = nodes[i];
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
  QTreeWidgetItem* want = sel >= 0 && static_cast<std::size_t>(sel) < items.size() ? items[sel] : nullptr;
  if (t->currentItem() != want) t->setCurrentItem(want);
  t->setIndentation(static_cast<int>(c.GetInt("Indent")));
  t->setRootIsDecorated(c.GetBool("ShowRoot") && c.GetBool("ShowButtons"));
}

int QtFormBackend::Impl::CountItems(QTreeWidget* t) {
  int n = 0;
  for (QTreeWidgetItemIterator it(t); *it; ++it) ++n;
  return n;
}

// Check marks and tree nodes are no properties: they are compared after every action.
void QtFormBackend::Impl::SyncLists(FormView& fv) {
  for (auto& [c, v] : fv.views) {
    if (v.kind == Kind::CheckListBox) SyncChecks(*c, static_cast<QListWidget*>(v.w));
    if (v.kind == Kind::TreeView) SyncTree(*c, static_cast<QTreeWidget*>(v.w));
  }
}

}  // namespace wyx::ui_qt
