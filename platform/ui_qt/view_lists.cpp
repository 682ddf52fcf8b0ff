// Qt views of the list family: list boxes and check lists, combo boxes, tree views, and page
// controls with their sheets.
#include <QComboBox>
#include <QTabWidget>

#include "platform/ui_qt/form_views.h"

namespace wyx::ui_qt {
namespace {

using Impl = QtFormBackend::Impl;

QWidget* NewListBox(Impl& d, View& v, QWidget* parent) {
  auto* l = new QListWidget(parent);
  Component* cp = v.c;
  l->setUniformItemSizes(true);
  QObject::connect(l, &QListWidget::currentRowChanged, l, [&d, cp, l](int row) {
    // In ExtendedSelection mode row changes are ignored here, and the itemSelectionChanged handler
    // below reports the selection instead.
    if (row >= 0 && l->selectionMode() != QAbstractItemView::ExtendedSelection) d.Answer(*cp, "choose", " #" + std::to_string(row));
  });
  // With MultiSelect the selection is the model's Selected state.
  QObject::connect(l, &QListWidget::itemSelectionChanged, l, [&d, cp, l] {
    if (l->selectionMode() != QAbstractItemView::ExtendedSelection || !d.owner.count(cp)) return;
    d.AsUser([&] {
      // Every row's selection is copied into the model before OnClick fires, so handlers see the
      // whole selection.
      for (int i = 0; i < l->count(); ++i) cp->SetSelected(i, l->item(i)->isSelected());
      cp->Fire("OnClick");
    });
  });
  return l;
}

QWidget* NewCheckList(Impl& d, View& v, QWidget* parent) {
  auto* l = static_cast<QListWidget*>(NewListBox(d, v, parent));
  Component* cp = v.c;
  // itemChanged fires on any item change, including text set while items are rebuilt. Answering
  // only when the check differs from the model keeps those changes silent.
  QObject::connect(l, &QListWidget::itemChanged, l, [&d, cp, l](QListWidgetItem* item) {
    if (!d.owner.count(cp)) return;
    int row = l->row(item);
    auto& checks = cp->ItemChecks();
    bool now = item->checkState() == Qt::Checked;
    // A row past the end of ItemChecks counts as unchecked, so checking it answers and unchecking
    // it does not.
    if (row >= 0 && (static_cast<std::size_t>(row) >= checks.size() ? false : checks[row]) != now)
      d.Answer(*cp, "check", " #" + std::to_string(row));
  });
  return l;
}

void ApplyListBox(Impl& d, View& v, bool) {
  Component& c = *v.c;
  auto* l = static_cast<QListWidget*>(v.w);
  QStringList items;
  for (const auto& s : c.Strings("Items")) items << Q(s);
  QStringList have;
  for (int i = 0; i < l->count(); ++i) have << l->item(i)->text();
  // Items are rebuilt only when their texts differ, since clear() would drop the current row and
  // the selection.
  if (have != items) {
    l->clear();
    l->addItems(items);
  }
  l->setSelectionMode(c.GetBool("MultiSelect") ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
  l->setFlow(QListView::TopToBottom);
  // Any Columns value above 0 turns on wrapping; with top-to-bottom flow, items then fill column
  // after column.
  l->setWrapping(c.GetInt("Columns") > 0);
  int index = static_cast<int>(c.GetInt("ItemIndex"));
  if (l->selectionMode() == QAbstractItemView::ExtendedSelection) {
    for (int i = 0; i < l->count(); ++i) l->item(i)->setSelected(c.Selected(i));
  } else if (l->currentRow() != index) {
    // setCurrentRow runs only on a real change. An ItemIndex of -1 clears the current row, and the
    // connected handler ignores negative rows.
    l->setCurrentRow(index);
  }
  // The class's sync hook runs after the items exist; for TCheckListBox it is SyncCheckList.
  if (v.cls->sync) v.cls->sync(d, v);
  l->setFrameShape(c.GetString("BorderStyle") == "bsNone" ? QFrame::NoFrame : QFrame::StyledPanel);
}

void SyncCheckList(Impl& d, View& v) { d.SyncChecks(*v.c, static_cast<QListWidget*>(v.w)); }

QWidget* NewCombo(Impl& d, View& v, QWidget* parent) {
  auto* b = new QComboBox(parent);
  Component* cp = v.c;
  QObject::connect(b, &QComboBox::activated, b, [&d, cp](int i) { d.Answer(*cp, "choose", " #" + std::to_string(i)); });
  return b;
}

void ApplyCombo(Impl& d, View& v, bool) {
  QStringList items;
  for (const auto& s : v.c->Strings("Items")) items << Q(s);
  // The combo is editable for any Style except "csDropDownList", and no item data is passed.
  d.ShowComboItems(v, items, {}, static_cast<int>(v.c->GetInt("ItemIndex")), v.c->GetString("Style") != "csDropDownList");
}

QWidget* NewTree(Impl& d, View& v, QWidget* parent) {
  auto* t = new QTreeWidget(parent);
  Component* cp = v.c;
  t->setHeaderHidden(true);
  t->setColumnCount(1);
  QObject::connect(t, &QTreeWidget::currentItemChanged, t, [&d, cp](QTreeWidgetItem* item, QTreeWidgetItem*) {
    // The answer carries the item's UserRole integer, not its position in the tree.
    if (item) d.Answer(*cp, "choose", " #" + std::to_string(item->data(0, Qt::UserRole).toInt()));
  });
  return t;
}

void SyncTree(Impl& d, View& v) { d.SyncTree(*v.c, static_cast<QTreeWidget*>(v.w)); }

QWidget* NewPages(Impl& d, View& v, QWidget* parent) {
  auto* t = new QTabWidget(parent);
  Component* cp = v.c;
  QObject::connect(t, &QTabWidget::currentChanged, t, [&d, cp, t](int i) {
    // The page is named by its objectName, which NewSheet sets to the component's Name.
    if (QWidget* page = t->widget(i)) d.Answer(*cp, "choose", " " + S(page->objectName()));
  });
  return t;
}

void ApplyPages(Impl&, View& v, bool) {
  Component& c = *v.c;
  auto* t = static_cast<QTabWidget*>(v.w);
  std::string active = c.GetString("ActivePage");
  for (int i = 0; i < t->count(); ++i)
    if (EqualsNoCase(S(t->widget(i)->objectName()), active) && t->currentIndex() != i) t->setCurrentIndex(i);
  std::string pos = c.GetString("TabPosition");
  // Any TabPosition not listed, including "tpTop", puts the tabs on top.
  t->setTabPosition(pos == "tpBottom" ? QTabWidget::South : pos == "tpLeft" ? QTabWidget::West : pos == "tpRight" ? QTabWidget::East : QTabWidget::North);
}

QWidget* NewSheet(Impl&, View& v, QWidget* parent) {
  // The page starts without a parent: addTab reparents it into the tab widget, and other parents
  // take it through setParent.
  auto* page = new QWidget();
  page->setObjectName(Q(v.c->Name()));
  page->setAutoFillBackground(true);
  if (auto* tabs = qobject_cast<QTabWidget*>(parent)) {
    // The first tab added becomes current: no user chose it, so the model hears nothing.
    QSignalBlocker block(tabs);
    tabs->addTab(page, WithoutAccel(v.c->GetString("Caption")));
  } else {
    page->setParent(parent);
  }
  return page;
}

void ApplySheet(Impl&, View& v, bool) {
  QWidget* w = v.w;
  // A page added with addTab is parented by the tab widget's internal stack, so the QTabWidget is
  // its grandparent.
  if (auto* tabs = qobject_cast<QTabWidget*>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr)) {
    int i = tabs->indexOf(w);
    if (i >= 0) {
      tabs->setTabText(i, WithoutAccel(v.c->GetString("Caption")));
      tabs->setTabVisible(i, v.c->GetBool("TabVisible"));
    }
  }
}

}  // namespace

std::vector<ViewClass> ListViews() {
  return {
      {.name = "TListBox", .create = NewListBox, .apply = ApplyListBox},
      {.name = "TCheckListBox", .create = NewCheckList, .apply = ApplyListBox, .sync = SyncCheckList},
      {.name = "TComboBox", .create = NewCombo, .apply = ApplyCombo},
      {.name = "TTreeView", .create = NewTree, .apply = [](Impl& d, View& v, bool) { SyncTree(d, v); }, .sync = SyncTree},
      {.name = "TPageControl", .create = NewPages, .apply = ApplyPages},
      {.name = "TTabSheet", .create = NewSheet, .apply = ApplySheet, .placed_by_parent = true},
  };
}

}  // namespace wyx::ui_qt
