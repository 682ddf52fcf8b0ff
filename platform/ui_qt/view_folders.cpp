// Qt views of the folder family: file and folder lists, drive and filter combos, and the shell
// tree, list and combo, over the run's drive map (shell_views.cpp).
#include <QComboBox>

#include <algorithm>

#include "platform/ui_qt/form_views.h"

namespace wyx::ui_qt {
namespace {

using Impl = QtFormBackend::Impl;

QWidget* NewFileList(Impl& d, View& v, QWidget* parent) {
  auto* l = new QListWidget(parent);
  Component* cp = v.c;
  l->setUniformItemSizes(true);
  QObject::connect(l, &QListWidget::currentRowChanged, l, [&d, cp, l](int row) {
    // A negative row means the current row was cleared. A component missing from d.owner is
    // skipped, so no property is written.
    if (row < 0 || !d.owner.count(cp)) return;
    d.AsUser([&] {
      cp->SetInt("ItemIndex", row);
      // FileName is Directory passed through Impl::WithSlash with the chosen item's text appended.
      // ItemIndex is written first, and both are set before OnChange fires.
      cp->SetProperty("FileName", Impl::WithSlash(cp->GetString("Directory")) + S(l->item(row)->text()));
      cp->Fire("OnChange");
    });
  });
  return l;
}

QWidget* NewDirList(Impl& d, View& v, QWidget* parent) {
  auto* l = new QListWidget(parent);
  Component* cp = v.c;
  l->setUniformItemSizes(true);
  QObject::connect(l, &QListWidget::itemActivated, l, [&d, cp](QListWidgetItem* item) {
    // The written value comes from the item's UserRole data, not its visible text, and it is
    // written on activation only, not on every selection change.
    d.Write(*cp, "Directory", S(item->data(Qt::UserRole).toString()));
  });
  return l;
}

// A combo whose choice writes the folder (or drive) behind the item chosen.
QWidget* NewFolderCombo(Impl& d, View& v, QWidget* parent, const char* property, bool letter) {
  auto* b = new QComboBox(parent);
  Component* cp = v.c;
  QObject::connect(b, &QComboBox::activated, b, [&d, cp, b, property, letter](int i) {
    QString data = b->itemData(i).toString();
    // In letter mode only the first character of the data is written, lower-cased: data "C:\"
    // writes "c". Otherwise the whole data string is written.
    d.Write(*cp, property, S(letter ? data.left(1).toLower() : data));
  });
  return b;
}

void ApplyDriveCombo(Impl& d, View& v, bool letters) {
  QStringList items, data;
  // DriveItems fills both lists, and its return value becomes the selected index; the combo is
  // shown as not editable.
  int index = d.DriveItems(v, letters, items, data);
  d.ShowComboItems(v, items, data, index, false);
}

QWidget* NewFilterCombo(Impl& d, View& v, QWidget* parent) {
  auto* b = new QComboBox(parent);
  Component* cp = v.c;
  QObject::connect(b, &QComboBox::activated, b, [&d, cp](int i) { d.Answer(*cp, "choose", " #" + std::to_string(i)); });
  return b;
}

void ApplyFilterCombo(Impl& d, View& v, bool) {
  QStringList items, data;
  QStringList parts = Q(v.c->GetString("Filter")).split('|');
  // Filter parts pair up as text and pattern: "Text|*.txt|All|*" gives items "Text" and "All" with
  // data "*.txt" and "*". A trailing unpaired part is dropped.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) items << parts[i], data << parts[i + 1];
  // A negative ItemIndex such as -1 is raised to 0, so the first filter is shown as chosen.
  d.ShowComboItems(v, items, data, std::max<int>(0, static_cast<int>(v.c->GetInt("ItemIndex"))), false);
}

QWidget* NewShellTree(Impl& d, View& v, QWidget* parent) {
  auto* t = new QTreeWidget(parent);
  Component* cp = v.c;
  t->setHeaderHidden(true);
  t->setColumnCount(1);
  // Children are filled when a folder is expanded rather than up front.
  QObject::connect(t, &QTreeWidget::itemExpanded, t, [&d](QTreeWidgetItem* item) { d.FillFolderItem(item); });
  QObject::connect(t, &QTreeWidget::currentItemChanged, t, [&d, cp](QTreeWidgetItem* item, QTreeWidgetItem*) {
    // Qt passes a null current item when the tree is cleared; that case writes nothing.
    if (item) d.Write(*cp, "Path", S(item->data(0, Qt::UserRole).toString()));
  });
  return t;
}

QWidget* NewShellList(Impl& d, View& v, QWidget* parent) {
  auto* t = new QTreeWidget(parent);
  Component* cp = v.c;
  t->setRootIsDecorated(false);
  QObject::connect(t, &QTreeWidget::itemActivated, t, [&d, cp](QTreeWidgetItem* item, int) {
    // Only items whose UserRole+1 flag is true write Path on activation; the rest do nothing.
    if (item->data(0, Qt::UserRole + 1).toBool()) d.Write(*cp, "Path", S(item->data(0, Qt::UserRole).toString()));
  });
  return t;
}

}  // namespace

std::vector<ViewClass> FolderViews() {
  return {
      {.name = "TFileListBox", .create = NewFileList, .apply = [](Impl& d, View& v, bool) { d.ShowFolderList(v, false); }},
      {.name = "TDirectoryListBox", .create = NewDirList, .apply = [](Impl& d, View& v, bool) { d.ShowFolderList(v, true); }},
      {.name = "TDriveComboBox",
       .create = [](Impl& d, View& v, QWidget* parent) { return NewFolderCombo(d, v, parent, "Drive", true); },
       .apply = [](Impl& d, View& v, bool) { ApplyDriveCombo(d, v, true); }},
      {.name = "TFilterComboBox", .create = NewFilterCombo, .apply = ApplyFilterCombo},
      {.name = "TPTShellTree", .create = NewShellTree, .apply = [](Impl& d, View& v, bool) { d.ShowShellTree(v); }},
      {.name = "TPTShellList", .create = NewShellList, .apply = [](Impl& d, View& v, bool) { d.ShowShellList(v); }},
      {.name = "TPTShellCombo",
       .create = [](Impl& d, View& v, QWidget* parent) { return NewFolderCombo(d, v, parent, "Path", false); },
       .apply = [](Impl& d, View& v, bool) { ApplyDriveCombo(d, v, false); }},
  };
}

}  // namespace wyx::ui_qt
