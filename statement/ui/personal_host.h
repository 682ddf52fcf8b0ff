// What the statement's person and legal pages need of the main window, the window frame they
// share, and the data-aware binding of their edits to the fields of one table.
#pragma once

#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "statement/core/client_texts.h"
#include "statement/core/data_module.h"

class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace vtm::ui {

// The main window's side of the pages. Every member may be empty (a test that does not care).
struct WizardHost {
  std::function<void()> ReturnToMain;             // back to the page that was active
  std::function<void()> ReturnToMainAfterCancel;  // the same, after a Cancel of the wizard
  // The neighbours outside the wizard; each answers whether a window opened. When none did,
  // the page returns to the main window rather than leave the program without a window.
  std::function<bool()> OpenCash;                 // the first entry page, after the contacts
  std::function<bool()> OpenExpenses;             // the last entry page, before the legal pages
  // Shows a new page (the main window's ShowSubWindow); empty: the page shows itself.
  std::function<void(QWidget*)> ShowWindow;
  std::function<core::CivilDate()> Today;         // the statement date; the local date when empty
};
using WizardHostPtr = std::shared_ptr<const WizardHost>;

// Writes what the user types into a field of the table's current row, putting the table into
// editing first (on an empty table that appends a row), as data-aware controls do.
class WizardFieldBinder {
 public:
  enum class Case { AsTyped, Upper, Lower };
  explicit WizardFieldBinder(core::Table& table) : table_(table) {}
  void Bind(QLineEdit* edit, std::string field, Case c = Case::AsTyped);
  void Bind(QComboBox* box, std::string field, Case c = Case::AsTyped);  // an editable list
  void Display(QLabel* label, std::string field);                         // read-only text
  // Fills every bound control from the current row, without counting as typing.
  void Load();
  core::Table& GetTable() { return table_; }

 private:
  void Write(const std::string& field, const QString& text);
  core::Table& table_;
  std::vector<std::pair<QPointer<QLineEdit>, std::string>> edits_;
  std::vector<std::pair<QPointer<QComboBox>, std::string>> boxes_;
  std::vector<std::pair<QPointer<QLabel>, std::string>> displays_;
};

// A sub-window of the statement: a fixed window without a close box, centred on the screen,
// left only through its own buttons (Escape and the window manager's close do nothing), and
// freed when it closes. It shows its caption and the statement's name at the top.
class TWizardWindow : public QDialog {
  Q_OBJECT
 public:
  TWizardWindow(core::Tdm1& dm, WizardHostPtr host, const QString& caption);

  core::Tdm1& dm() { return dm_; }
  const WizardHost& host() const { return *host_; }
  WizardHostPtr hostPtr() const { return host_; }
  QLabel* lblFullName2 = nullptr;  // Client.FullName2 of the statement

  // Closes and frees the window (the only way it closes). Callers show the next window (or the
  // main window) first, so that the application never sees its last window close.
  void Leave();
  void reject() override {}

 protected:
  void closeEvent(QCloseEvent* e) override;
  // Layout helpers: a form grid under the header, a button row at the bottom.
  QGridLayout* FormGrid() { return grid_; }
  QLabel* AddField(int row, int col, const QString& label, QWidget* field);
  QLineEdit* AddEdit(int row, int col, const QString& label);
  QComboBox* AddList(int row, int col, const QString& label, const QStringList& items);
  QPushButton* AddButton(const QString& text, bool isDefault = false);
  void FinishLayout();
  void Call(const std::function<void()>& f) const { if (f) f(); }
  // Opens a neighbour outside the wizard, or returns to the main window when none opened.
  void OpenOrReturn(const std::function<bool()>& open) const {
    if (!open || !open()) Call(host_->ReturnToMain);
  }

 private:
  core::Tdm1& dm_;
  WizardHostPtr host_;
  QVBoxLayout* outer_ = nullptr;
  QGridLayout* grid_ = nullptr;
  QHBoxLayout* buttons_ = nullptr;
  bool leaving_ = false;
};

// Creates a window of class T and shows it without blocking, through the host when it has a way.
template <class T>
T* ShowWizardWindow(core::Tdm1& dm, WizardHostPtr host) {
  auto* w = new T(dm, host);
  if (host && host->ShowWindow) {
    host->ShowWindow(w);
  } else {
    w->show();
    w->raise();
    w->activateWindow();
  }
  return w;
}

}  // namespace vtm::ui
