// The seventeen data-entry pages: one page class (TfrmEntryPage) driven by a table of members
// (EntryPageSpecs) that holds each page's caption, list table, fields, checks, choice lists,
// grid, total, derived fields and neighbours.
#pragma once

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "statement/core/data_module.h"

class QComboBox;
class QLineEdit;

namespace vtm::ui {

class TfrmMain;
class TDBGrid;

struct EntryField {
  std::string Field;      // list-table field
  QString Label;          // exactly as shown; required fields begin with an asterisk
  QStringList Choices;    // not empty: a drop-down list that also takes typed text
  QString Required;       // the check's message; empty: not required
  QString Suffix = {};    // text right of the control ("%")
  QString Hint = {};      // advice right of the control
};

struct EntryColumn {
  std::string Field;
  QString Title;  // empty: the field name
  int Width;
};

enum class DerivedFields { None, AutoDescription, MonthlyAmount };

struct EntryPageSpec {
  std::string ClassName;     // "TfrmCash"
  std::string Unit;          // "cash"
  QString Caption;           // "Assets - Cash"
  std::string Table;         // TableName of the list table
  std::string TotalField;    // Sumvex field shown in lblTotal
  std::string TotalRoutine;  // "UpdateCashTotal" (run through core::UpdateTotals by Table)
  std::string CheckName;     // "CheckCashForErrors"
  std::string SaveName;      // "UpdateExpense"; empty where the handlers save
  std::string Previous;      // class of the page before; the cash page picks by the joint test
  std::string Next;          // class of the page after ("TfrmLegal" after the expenses page)
  bool FocusOnShow;          // FormShow puts the focus on the first field
  std::vector<EntryField> Fields;  // in screen order; the required ones in check order
  std::vector<EntryColumn> Columns;
  DerivedFields Derived = DerivedFields::None;
};

// The seventeen members in the order of the Next chain.
const std::vector<EntryPageSpec>& EntryPageSpecs();
const EntryPageSpec* FindEntryPage(std::string_view className);

// The verdicts of the check.
inline constexpr const char* kGo = "Go";
inline constexpr const char* kCancel = "Cancel";
extern const char* const kDeleteRecordQuestion;  // "Do you want to delete this record?"

// One data-entry page: client area 553 x 447, no close box, left through Close, Previous, Next.
class TfrmEntryPage : public QWidget {
  Q_OBJECT
 public:
  TfrmEntryPage(TfrmMain& main, const EntryPageSpec& spec);
  ~TfrmEntryPage() override;

  const EntryPageSpec& Spec() const { return spec_; }
  core::Table& ListTable() { return *table_; }

  // The published handlers.
  void FormShow();
  void btnAddClick();
  void btnDeleteClick();
  void btnCancelClick();
  void btnOKClick();
  void btnPreviousClick();
  void btnNextClick();
  void btnCloseClick();
  // The page's check: "Go", "Cancel" (a blank row) or the message shown.
  std::string CheckForErrors();
  // The save: derived fields, ClientId, post (core::PostStatementRow). False when the database
  // refused the row or the statement is gone (the error box has been shown; the row stays
  // pending with what was typed).
  bool UpdateRow();
  void CloseToMain();

  // Controls, for the pages' users and tests.
  QWidget* FieldControl(std::string_view field) const;  // QLineEdit or QComboBox
  QLabel* FieldLabel(std::string_view field) const;
  QWidget* FirstField() const;
  QLabel* lblTotal() const { return lblTotal_; }
  QLabel* lblFullName() const { return lblName_; }
  TDBGrid* Grid() const { return grid_; }
  QPushButton* btnOK() const { return btnOK_; }
  // Types into a field as the user would (the row becomes pending).
  void TypeInto(std::string_view field, const QString& text);

 protected:
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;  // Enter runs OK, the default button

 private:
  struct Bound;
  // What the page's save-and-total routine did with the pending row.
  enum class RowFate { Saved, Dropped, Kept };
  // The one save routine of every button: the check; on "Go" the save and the page's total
  // routine; a blank row ("Cancel") dropped when `dropBlank`; an error verdict or a refused
  // save keeps the row and the page. A save refused because the statement was deleted meanwhile
  // drops the row and returns to the main window.
  RowFate SaveAndTotal(bool dropBlank);
  void Build();
  void LoadControls();
  void UserTyped(Bound& b, const QString& text);
  void BeginRow();
  void AppendRow();
  bool LeavePendingRow();
  bool RunTotals();
  void ShowTotal();
  void FocusFirst();
  void Leave(bool next);
  bool OpenNeighbour(bool next);
  void CloseSelf();
  Bound* Find(std::string_view field) const;

  TfrmMain& main_;
  const EntryPageSpec& spec_;
  core::Tdm1& dm_;
  core::Table* table_;
  std::vector<std::unique_ptr<Bound>> bound_;
  TDBGrid* grid_ = nullptr;
  QLabel* lblTotal_ = nullptr;
  QLabel* lblName_ = nullptr;
  QPushButton* btnOK_ = nullptr;
  std::unique_ptr<class DataLink> link_;
  bool writing_ = false;
  bool closing_ = false;
  bool statementGone_ = false;
};

// Creates the page of a class, shows it through the main window (which hides itself) and
// returns it; nullptr for an unknown class.
TfrmEntryPage* OpenEntryPage(TfrmMain& main, std::string_view className);
// The most recently created page of a class, while it lives.
TfrmEntryPage* LatestEntryPage(std::string_view className);

}  // namespace vtm::ui
