// Qt form backend, widget factory: one widget per model control, its user signals turned
// into model writes or answer-script lines (so both backends give the same results).
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include "platform/ui_qt/form_views.h"

namespace wyx::ui_qt {

Kind KindOf(const Component& c) {
  static const std::pair<const char*, Kind> kOrder[] = {
      {"TFlashFrame", Kind::Flash}, {"TPanel", Kind::Panel}, {"TRzBmpButton", Kind::BmpButton},
      {"TBitBtn", Kind::BitBtn}, {"TButton", Kind::Button}, {"TSpeedButton", Kind::SpeedButton},
      {"TCheckBox", Kind::CheckBox}, {"TRzCheckBox", Kind::CheckBox}, {"TRadioButton", Kind::Radio},
      {"TRzRadioButton", Kind::Radio}, {"TCheckListBox", Kind::CheckListBox}, {"TFileListBox", Kind::FileList},
      {"TDirectoryListBox", Kind::DirList}, {"TListBox", Kind::ListBox}, {"TDriveComboBox", Kind::DriveCombo},
      {"TFilterComboBox", Kind::FilterCombo}, {"TComboBox", Kind::ComboBox}, {"TGroupBox", Kind::GroupBox},
      {"TMaskEdit", Kind::MaskEdit}, {"TEdit", Kind::Edit}, {"TRichEdit", Kind::RichEdit}, {"TMemo", Kind::Memo},
      {"TLabel", Kind::Label}, {"TStaticText", Kind::StaticText}, {"TImage", Kind::Image},
      {"TRzFormShape", Kind::FormShape}, {"TShape", Kind::Shape}, {"TBevel", Kind::Bevel}, {"TGauge", Kind::Gauge},
      {"TPageControl", Kind::PageControl}, {"TTabSheet", Kind::TabSheet}, {"TTrackBar", Kind::TrackBar},
      {"TProgressBar", Kind::ProgressBar}, {"TUpDown", Kind::UpDown}, {"TAnimate", Kind::Animate},
      {"TTreeView", Kind::TreeView}, {"THTMLViewer", Kind::Html}, {"TPTShellTree", Kind::ShellTree},
      {"TPTShellList", Kind::ShellList}, {"TPTShellCombo", Kind::ShellCombo}};
  for (const auto& [name, kind] : kOrder)
    if (c.InheritsFrom(name)) return kind;
  return Kind::Unknown;
}

void QtFormBackend::Impl::Styled(QWidget* w) {
  if (style) w->setStyle(style);
}

QWidget* QtFormBackend::Impl::Create(FormView& fv, Component& c, QWidget* parent, View& v) {
  v.c = &c;
  v.kind = KindOf(c);
  Component* cp = &c;
  switch (v.kind) {
    case Kind::Label:
    case Kind::StaticText: {
      auto* l = new ClickLabel(parent);
      l->released = [this, cp] { Answer(*cp, "click"); };
      v.w = l;
      break;
    }
    case Kind::Edit:
    case Kind::MaskEdit: {
      auto* e = new QLineEdit(parent);
      QObject::connect(e, &QLineEdit::textEdited, e, [this, cp, e](const QString&) { if (View* v = Find(*cp)) Write(*cp, "Text", EditText(*v, e)); });
      v.w = e;
      break;
    }
    case Kind::Memo:
    case Kind::RichEdit: {
      QWidget* w;
      if (v.kind == Kind::Memo) {
        auto* m = new QPlainTextEdit(parent);
        QObject::connect(m, &QPlainTextEdit::textChanged, m, [this, cp, m] {
          Write(*cp, "Lines", S(m->toPlainText().replace('\n', "\r\n")));
        });
        w = m;
      } else {
        auto* m = new QTextEdit(parent);
        m->setAcceptRichText(false);
        QObject::connect(m, &QTextEdit::textChanged, m, [this, cp, m] {
          Write(*cp, "Lines", S(m->toPlainText().replace('\n', "\r\n")));
        });
        w = m;
      }
      // The scroll watch: a scroll that shows the last page is told to the dialog.
      auto* area = static_cast<QAbstractScrollArea*>(w);
      QObject::connect(area->verticalScrollBar(), &QScrollBar::actionTriggered, w, [this, cp, area](int) {
        QTimer::singleShot(0, area, [this, cp, area] {
          QScrollBar* sb = area->verticalScrollBar();
          EventArgs a;
          a.y = sb->value() >= sb->maximum() ? 1 : 0;
          if (owner.count(cp)) AsUser([&] { cp->Fire("WM_VSCROLL", a); });
        });
      });
      v.w = w;
      break;
    }
    case Kind::Button:
    case Kind::BitBtn:
    case Kind::BmpButton: {
      auto* b = new QPushButton(parent);
      QObject::connect(b, &QPushButton::clicked, b, [this, cp] { Answer(*cp, "click"); });
      v.w = b;
      break;
    }
    case Kind::SpeedButton: {
      auto* b = new QToolButton(parent);
      b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
      QObject::connect(b, &QToolButton::clicked, b, [this, cp] { Answer(*cp, "click"); });
      v.w = b;
      break;
    }
    case Kind::CheckBox: {
      auto* b = new QCheckBox(parent);
      QObject::connect(b, &QCheckBox::clicked, b, [this, cp] { Answer(*cp, "click"); if (View* v = Find(*cp)) Apply(*v); });
      v.w = b;
      break;
    }
    case Kind::Radio: {
      auto* b = new QRadioButton(parent);
      b->setAutoExclusive(false);  // the model unchecks the siblings
      QObject::connect(b, &QRadioButton::clicked, b, [this, cp] { Answer(*cp, "click"); if (View* v = Find(*cp)) Apply(*v); });
      v.w = b;
      break;
    }
    case Kind::ListBox:
    case Kind::CheckListBox:
    case Kind::FileList:
    case Kind::DirList: {
      auto* l = new QListWidget(parent);
      l->setUniformItemSizes(true);
      if (v.kind == Kind::CheckListBox)
        QObject::connect(l, &QListWidget::itemChanged, l, [this, cp, l](QListWidgetItem* item) {
          if (!owner.count(cp)) return;
          int row = l->row(item);
          auto& checks = cp->ItemChecks();
          bool now = item->checkState() == Qt::Checked;
          if (row >= 0 && (static_cast<std::size_t>(row) >= checks.size() ? false : checks[row]) != now)
            Answer(*cp, "check", " #" + std::to_string(row));
        });
      if (v.kind == Kind::DirList) {
        QObject::connect(l, &QListWidget::itemActivated, l, [this, cp](QListWidgetItem* item) {
          Write(*cp, "Directory", S(item->data(Qt::UserRole).toString()));
        });
      } else if (v.kind == Kind::FileList) {
        QObject::connect(l, &QListWidget::currentRowChanged, l, [this, cp, l](int row) {
          if (row < 0 || !owner.count(cp)) return;
          AsUser([&] {
            cp->SetInt("ItemIndex", row);
            cp->SetProperty("FileName", WithSlash(cp->GetString("Directory")) + S(l->item(row)->text()));
            cp->Fire("OnChange");
          });
        });
      } else {
        QObject::connect(l, &QListWidget::currentRowChanged, l, [this, cp, l](int row) {
          if (row >= 0 && l->selectionMode() != QAbstractItemView::ExtendedSelection)
            Answer(*cp, "choose", " #" + std::to_string(row));
        });
        // With MultiSelect the selection is the model's Selected state.
        QObject::connect(l, &QListWidget::itemSelectionChanged, l, [this, cp, l] {
          if (l->selectionMode() != QAbstractItemView::ExtendedSelection || !owner.count(cp)) return;
          AsUser([&] {
            for (int i = 0; i < l->count(); ++i) cp->SetSelected(i, l->item(i)->isSelected());
            cp->Fire("OnClick");
          });
        });
      }
      v.w = l;
      break;
    }
    case Kind::ComboBox:
    case Kind::DriveCombo:
    case Kind::FilterCombo:
    case Kind::ShellCombo: {
      auto* b = new QComboBox(parent);
      if (v.kind == Kind::DriveCombo)
        QObject::connect(b, &QComboBox::activated, b, [this, cp, b](int i) {
          Write(*cp, "Drive", S(b->itemData(i).toString().left(1).toLower()));
        });
      else if (v.kind == Kind::ShellCombo)
        QObject::connect(b, &QComboBox::activated, b, [this, cp, b](int i) { Write(*cp, "Path", S(b->itemData(i).toString())); });
      else
        QObject::connect(b, &QComboBox::activated, b, [this, cp](int i) { Answer(*cp, "choose", " #" + std::to_string(i)); });
      v.w = b;
      break;
    }
    case Kind::GroupBox: {
      auto* g = new QGroupBox(parent);
      v.w = g;
      break;
    }
    case Kind::Panel:
    case Kind::Flash:
    case Kind::Image:
    case Kind::FormShape:
    case Kind::Shape:
    case Kind::Bevel:
    case Kind::Gauge:
    case Kind::Animate:
    case Kind::Unknown: {
      auto* p = new Painted(parent);
      p->paint = [this, cp](QPainter& painter, const QRect& r) {
        if (View* view = Find(*cp)) Paint(*view, painter, r);
      };
      p->released = [this, cp](QMouseEvent*) { Answer(*cp, "click"); };
      v.w = p;
      break;
    }
    case Kind::PageControl: {
      auto* t = new QTabWidget(parent);
      QObject::connect(t, &QTabWidget::currentChanged, t, [this, cp, t](int i) {
        if (QWidget* page = t->widget(i)) Answer(*cp, "choose", " " + S(page->objectName()));
      });
      v.w = t;
      break;
    }
    case Kind::TabSheet: {
      auto* page = new QWidget();
      page->setObjectName(Q(c.Name()));
      page->setAutoFillBackground(true);
      if (auto* tabs = qobject_cast<QTabWidget*>(parent)) {
        // The first tab added becomes current: no user chose it, so the model hears nothing.
        QSignalBlocker block(tabs);
        tabs->addTab(page, WithoutAccel(c.GetString("Caption")));
      } else {
        page->setParent(parent);
      }
      v.w = page;
      break;
    }
    case Kind::TrackBar: {
      auto* s = new QSlider(parent);
      QObject::connect(s, &QSlider::valueChanged, s, [this, cp](int value) { Write(*cp, "Position", std::to_string(value)); });
      v.w = s;
      break;
    }
    case Kind::ProgressBar: v.w = new QProgressBar(parent); break;
    case Kind::UpDown: {
      auto* box = new QWidget(parent);
      for (int i = 0; i < 2; ++i) {
        auto* b = new QToolButton(box);
        b->setObjectName(i == 0 ? "up" : "down");
        b->setAutoRepeat(true);
        Styled(b);
        QObject::connect(b, &QToolButton::clicked, b, [this, cp, i] { Step(*cp, i == 0 ? 1 : -1); });
      }
      v.w = box;
      break;
    }
    case Kind::TreeView:
    case Kind::ShellTree: {
      auto* t = new QTreeWidget(parent);
      t->setHeaderHidden(true);
      t->setColumnCount(1);
      if (v.kind == Kind::TreeView)
        QObject::connect(t, &QTreeWidget::currentItemChanged, t, [this, cp](QTreeWidgetItem* item, QTreeWidgetItem*) {
          if (item) Answer(*cp, "choose", " #" + std::to_string(item->data(0, Qt::UserRole).toInt()));
        });
      else {
        QObject::connect(t, &QTreeWidget::itemExpanded, t, [this](QTreeWidgetItem* item) { FillFolderItem(item); });
        QObject::connect(t, &QTreeWidget::currentItemChanged, t, [this, cp](QTreeWidgetItem* item, QTreeWidgetItem*) {
          if (item) Write(*cp, "Path", S(item->data(0, Qt::UserRole).toString()));
        });
      }
      v.w = t;
      break;
    }
    case Kind::ShellList: {
      auto* t = new QTreeWidget(parent);
      t->setRootIsDecorated(false);
      QObject::connect(t, &QTreeWidget::itemActivated, t, [this, cp](QTreeWidgetItem* item, int) {
        if (item->data(0, Qt::UserRole + 1).toBool()) Write(*cp, "Path", S(item->data(0, Qt::UserRole).toString()));
      });
      v.w = t;
      break;
    }
    case Kind::Html: {
      auto* b = new QTextBrowser(parent);
      b->setOpenLinks(false);
      // A link goes to the viewer's OnHotSpotClick; a link nobody took loads its page.
      QObject::connect(b, &QTextBrowser::anchorClicked, b, [this, cp, b](const QUrl& url) {
        if (!owner.count(cp)) return;
        bool taken = false;
        AsUser([&] { taken = ui::ClickHotSpot(*cp, S(url.toString())); });
        if (!taken && url.isRelative()) b->setSource(url);
      });
      v.w = b;
      break;
    }
  }
  Styled(v.w);
  v.container = v.w;
  return v.w;
}

void QtFormBackend::Impl::Build(FormView& fv) {
  Form& form = *fv.form;
  auto* win = new QWidget(nullptr, Qt::Window);
  win->setAttribute(Qt::WA_DeleteOnClose, false);
  Styled(win);
  fv.window = win;
  auto* client = new Painted(win);
  fv.client = client;
  client->setAutoFillBackground(true);
  Styled(client);
  owner[&form] = &fv;
  for (Component* c : form.Components()) {
    if (!c->IsControl()) continue;
    QWidget* parent = client;
    if (Component* p = c->Parent(); p && p != &form) {
      View* pv = Find(*p);
      if (!pv) continue;
      parent = pv->container;
    }
    View& v = fv.views[c];
    owner[c] = &fv;
    Create(fv, *c, parent, v);
  }
  // Glass margins have no counterpart here: they stay plain, and say so when pointed at.
  for (Component* c : form.Components())
    if (c->InheritsFrom("TVistaGlass") && c->GetBool("GlassEnabled")) client->setToolTip("Glass frame: not available on Linux");
  ApplyForm(fv, true);
  for (auto& [c, v] : fv.views) Apply(v);
  Relayout(fv, &form);
  client->installEventFilter(new ResizeWatch(client, [this, f = fv.form] {
    auto it = forms.find(f);
    if (it != forms.end()) Relayout(*it->second, f);
  }));
  for (auto& [c, v] : fv.views)
    if (c->Controls().size()) {
      Relayout(fv, c);
      Component* cp = c;
      v.container->installEventFilter(new ResizeWatch(v.container, [this, cp] {
        if (owner.count(cp)) Relayout(*owner[cp], cp);
      }));
    }
}

}  // namespace wyx::ui_qt
