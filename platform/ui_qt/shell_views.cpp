// Qt form backend, shell views: file, folder, drive and shell controls list the run's
// drive map (never the host's own folders), sorted as the stand-in lists them.
#include <QHeaderView>
#include <QRegularExpression>

#include <algorithm>

#include "platform/ui_qt/form_views.h"

namespace wyx::ui_qt {


// The file source is asked on every call, so each fill sees whatever drive map it returns at that
// moment. An empty source yields nullptr.
const win::FileSystem* QtFormBackend::Impl::Files() { return files ? files() : nullptr; }

// A missing drive map, an empty folder name and a failed listing all return an empty list, so
// callers treat all three as an empty folder.
std::vector<win::FindEntry> QtFormBackend::Impl::Entries(const std::string& folder) {
  const win::FileSystem* fs = Files();
  if (!fs || folder.empty()) return {};
  auto r = fs->ListFolder(folder);
  return r ? *r : std::vector<win::FindEntry>{};
}

// For example, "C:\a" becomes "C:\a\". A path already ending in a backslash, or an empty one, is
// returned unchanged.
std::string QtFormBackend::Impl::WithSlash(std::string p) {
  if (!p.empty() && p.back() != '\\') p += '\\';
  return p;
}

// An empty property falls back to the root of drive C.
std::string QtFormBackend::Impl::FolderOf(const Component& c, const char* prop) {
  std::string f = c.GetString(prop);
  if (f.empty()) f = "C:\\";
  return f;
}

// Fills `items` (the texts shown) and `data` (the root paths) in step and returns the row to
// select. The result is -1 only when there is no drive map. In letter mode the rows look like "c:"
// (upper case with tcUpperCase); otherwise they are roots such as "C:\".
int QtFormBackend::Impl::DriveItems(const View& v, bool letters, QStringList& items, QStringList& data) {
  const Component& c = *v.c;
  const win::FileSystem* fs = Files();
  if (!fs) return -1;
  int index = -1;
  std::string want = letters ? c.GetString("Drive") : c.GetString("Path");
  bool upper = c.HasProperty("TextCase") && c.GetString("TextCase") == "tcUpperCase";
  for (char d : fs->Drives()) {
    QString root = QString(QChar(d)) + ":\\";
    QString shown = letters ? QString(QChar(upper ? d : d - 'A' + 'a')) + ":" : root;
    // Only a fixed drive C gets the label, and only in letter mode.
    if (fs->GetDriveType(std::string(1, d) + ":") == win::DriveType::Fixed && d == 'C') shown += letters ? " [local disk]" : "";
    items << shown;
    data << root;
    // The wanted drive is matched by the upper-cased first character of Drive or Path, so Path
    // "d:\Data" selects the D row.
    if (!want.empty() && ui::AsciiUpper(want[0]) == d) index = static_cast<int>(items.size()) - 1;
  }
  // In path mode, a path longer than a root gets its own indented row after its drive and becomes
  // the selection. With drives C and D and Path "D:\Data", the rows are "C:\", "D:\" and "
  // D:\Data", and 2 is returned.
  if (!letters && want.size() > 3 && index >= 0) {
    items.insert(index + 1, "    " + Q(want));
    data.insert(index + 1, Q(want));
    ++index;
  }
  // If no drive matched, the first row is selected.
  return index < 0 ? 0 : index;
}

// Serves both the folder list (folders true) and the file list. Signals are blocked so refilling
// fires no change handlers. The list is rebuilt only when the folder changed or the list is empty.
void QtFormBackend::Impl::ShowFolderList(View& v, bool folders) {
  Component& c = *v.c;
  auto* l = static_cast<QListWidget*>(v.w);
  QSignalBlocker block(l);
  std::string folder = FolderOf(c, "Directory");
  if (folder == v.shown_folder && l->count()) return;
  v.shown_folder = folder;
  l->clear();
  QIcon dir_icon = l->style()->standardIcon(QStyle::SP_DirIcon), open_icon = l->style()->standardIcon(QStyle::SP_DirOpenIcon),
        file_icon = l->style()->standardIcon(QStyle::SP_FileIcon);
  if (folders) {
    // The folder's ancestors, each one step further in, then its subfolders.
    std::string path = WithSlash(folder);
    std::vector<std::string> parts;
    std::string cur;
    for (std::size_t i = 0; i < path.size(); ++i) {
      cur += path[i];
      if (path[i] == '\\') parts.push_back(cur);
    }
    int depth = 0;
    for (const auto& p : parts) {
      // The root is shown whole in lower case ("c:\"); deeper levels show only their last name.
      // The stored path keeps the root's backslash and drops the trailing one elsewhere.
      std::string name = depth == 0 ? win::ToLowerAscii(p) : p.substr(0, p.size() - 1);
      if (depth) name = name.substr(name.rfind('\\') + 1);
      auto* item = new QListWidgetItem(open_icon, QString(depth * 2, ' ') + Q(name), l);
      item->setData(Qt::UserRole, Q(depth == 0 ? p : p.substr(0, p.size() - 1)));
      ++depth;
    }
    // Selects the deepest ancestor, which is the folder itself. Its subfolders follow, indented
    // one level further.
    l->setCurrentRow(depth - 1);
    for (const auto& e : Entries(folder))
      if (e.is_directory()) {
        auto* item = new QListWidgetItem(dir_icon, QString(depth * 2, ' ') + Q(e.name), l);
        item->setData(Qt::UserRole, Q(WithSlash(folder) + e.name));
      }
  } else {
    // Only the first ';'-separated pattern of Mask is used, matched case-insensitively, so
    // "*.txt;*.doc" lists only .txt files.
    QRegularExpression mask(QRegularExpression::wildcardToRegularExpression(Q(c.GetString("Mask")).split(';').value(0)),
                            QRegularExpression::CaseInsensitiveOption);
    for (const auto& e : Entries(folder))
      if (!e.is_directory() && mask.match(Q(e.name)).hasMatch())
        new QListWidgetItem(c.GetBool("ShowGlyphs") ? file_icon : QIcon(), Q(e.name), l);
    // ItemIndex is applied only when it is below the row count.
    int index = static_cast<int>(c.GetInt("ItemIndex"));
    if (index < l->count()) l->setCurrentRow(index);
  }
}

// Lists the children once. The UserRole+1 flag marks the item as filled, and any earlier children
// are deleted first. Each child shows an expand indicator before its own children are listed.
void QtFormBackend::Impl::FillFolderItem(QTreeWidgetItem* item) {
  if (item->data(0, Qt::UserRole + 1).toBool()) return;
  item->setData(0, Qt::UserRole + 1, true);
  qDeleteAll(item->takeChildren());
  std::string folder = S(item->data(0, Qt::UserRole).toString());
  QTreeWidget* t = item->treeWidget();
  for (const auto& e : Entries(folder))
    if (e.is_directory()) {
      auto* child = new QTreeWidgetItem(item, QStringList{Q(e.name)});
      child->setIcon(0, t->style()->standardIcon(QStyle::SP_DirIcon));
      child->setData(0, Qt::UserRole, Q(WithSlash(folder) + e.name));
      child->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }
}

// The Computer root and one row per drive are built once, and only when a drive map exists. The
// root is marked as filled so FillFolderItem never relists it.
void QtFormBackend::Impl::ShowShellTree(View& v) {
  auto* t = static_cast<QTreeWidget*>(v.w);
  QSignalBlocker block(t);
  const win::FileSystem* fs = Files();
  std::string path = v.c->GetString("Path");
  if (t->topLevelItemCount() == 0 && fs) {
    auto* top = new QTreeWidgetItem(t, QStringList{"Computer"});
    top->setIcon(0, t->style()->standardIcon(QStyle::SP_ComputerIcon));
    top->setData(0, Qt::UserRole + 1, true);
    for (char d : fs->Drives()) {
      auto* item = new QTreeWidgetItem(top, QStringList{QString("%1:").arg(QChar(d))});
      item->setIcon(0, t->style()->standardIcon(QStyle::SP_DriveHDIcon));
      item->setData(0, Qt::UserRole, QString("%1:\\").arg(QChar(d)));
      item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }
    top->setExpanded(true);
  }
  if (path == v.shown_folder) return;
  v.shown_folder = path;
  // Opens the tree down to the path and selects it.
  if (t->topLevelItemCount() == 0 || path.size() < 2) return;
  QTreeWidgetItem* cur = t->topLevelItem(0);
  std::string want = WithSlash(path);
  // At each level this takes the first child whose path, with a trailing backslash, is a
  // case-insensitive prefix of the wanted path. It fills that child and expands it unless it is
  // the target, and stops when no child matches. For "c:\Win", it goes through "C:\" and then
  // "C:\Win\", which is selected.
  for (bool found = true; found;) {
    found = false;
    for (int i = 0; i < cur->childCount(); ++i) {
      QTreeWidgetItem* ch = cur->child(i);
      std::string p = WithSlash(S(ch->data(0, Qt::UserRole).toString()));
      if (!p.empty() && win::ToLowerAscii(want).rfind(win::ToLowerAscii(p), 0) == 0) {
        FillFolderItem(ch);
        if (p.size() < want.size()) ch->setExpanded(true);
        cur = ch;
        found = true;
        break;
      }
    }
  }
  t->setCurrentItem(cur);
}

void QtFormBackend::Impl::ShowShellList(View& v) {
  auto* t = static_cast<QTreeWidget*>(v.w);
  QSignalBlocker block(t);
  std::string folder = FolderOf(*v.c, "Path");
  // vsReport shows three columns with a header; other styles show one column with no header. These
  // settings are reapplied on every call, even when the rows are kept.
  bool report = v.c->GetString("ViewStyle") == "vsReport";
  t->setHeaderHidden(!report);
  t->setColumnCount(report ? 3 : 1);
  t->setHeaderLabels({"Name", "Size", "Type"});
  if (folder == v.shown_folder && t->topLevelItemCount()) return;
  v.shown_folder = folder;
  t->clear();
  // Folders first, then files, each in listing order.
  auto entries = Entries(folder);
  // stable_partition keeps the listing order within the folders and within the files.
  std::stable_partition(entries.begin(), entries.end(), [](const win::FindEntry& e) { return e.is_directory(); });
  for (const auto& e : entries) {
    QStringList cols{Q(e.name)};
    // Sizes round up to whole KB: 1 byte gives 1 KB, 1024 gives 1 KB, 1025 gives 2 KB and 0 gives
    // 0 KB.
    if (report) cols << (e.is_directory() ? QString() : QString("%1 KB").arg((e.size + 1023) / 1024)) << (e.is_directory() ? "File Folder" : "File");
    auto* item = new QTreeWidgetItem(t, cols);
    item->setIcon(0, t->style()->standardIcon(e.is_directory() ? QStyle::SP_DirIcon : QStyle::SP_FileIcon));
    item->setData(0, Qt::UserRole, Q(WithSlash(folder) + e.name));
    // The UserRole+1 flag marks which rows are folders.
    item->setData(0, Qt::UserRole + 1, e.is_directory());
  }
  if (report) {
    // The Name column gets the control's width minus 108, but never less than 60. A width of 300
    // gives 192.
    t->header()->resizeSection(0, std::max(60, static_cast<int>(v.c->GetInt("Width")) - 108));
    t->header()->resizeSection(1, 44);
  }
}

}  // namespace wyx::ui_qt
