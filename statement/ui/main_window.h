// TfrmMain, the main window of the statement program: the page stack (login pages, overview,
// statement, settings), the image buttons, the overview grid with its totals, the statement
// page's labels, every Open routine and the program-wide page state. The frame, switches and
// start are in main_window.cpp; each page in its own file (main_overview.cpp,
// main_statement_page.cpp, main_settings.cpp), the Open routines in main_open_routines.cpp.
//
// Other windows: a form opened from here (or by a form opened from here) is shown through
// ShowSubWindow, which shows it without blocking, hides the main window and deletes the form
// when it closes. At most one such window is open at a time: a form that opens its neighbour
// shows the neighbour first and then closes itself. A form being left calls ReturnToMain (or
// ReturnToMainAfterCancel) before it closes. Closing the main window ends the program.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "statement/core/data_module.h"

class QLabel;
class QStackedWidget;

namespace vtm::ui {

class DataLink;
class TDBGrid;
class TImage;
class TotalText;

class TfrmMain : public QWidget {
  Q_OBJECT
 public:
  // FormCreate: creates the data module and connects to the located database (an error box
  // when that fails).
  explicit TfrmMain(QWidget* parent = nullptr);
  ~TfrmMain() override;

  core::Tdm1& dm() { return *dm_; }
  bool Connected() const;

  // Program-wide state. The flags say which top-level page is current (all 0 until the first
  // switch); EditMode is the data module's ("Append", "Edit" or empty); LoginState is "" until
  // a login page has been passed, then "In".
  int OverviewTabActive = 0;
  int StatementTabActive = 0;
  int SettingsTabActive = 0;
  std::string LoginState;
  std::string& EditMode() { return dm_->EditMode; }

  // The page stack and its pages. The login widget made by Hooks().CreateLoginPages stands
  // in pc1 as tsLogin; ShowPage selects any widget of the stack.
  QStackedWidget* pc1() const { return pc1_; }
  QWidget* tsLogin() const { return tsLogin_; }
  QWidget* tsOverview() const { return tsOverview_; }
  QWidget* tsFinancialStatement() const { return tsStatement_; }
  QWidget* tsSettings() const { return tsSettings_; }
  void ShowPage(QWidget* page);

  // Page switches and picture routines.
  void ShowOverview();
  void ShowStatementPage();
  void ShowSettings();
  void ResetMainImages();
  void ResetCommandImages();
  void ResetSettingsImages();
  void DisableTabImages();
  void EnableTabImages();
  void HoverOverviewTab();
  void HoverStatementTab();
  void HoverSettingsTab();
  void HoverExit();
  void HoverAdd();
  void HoverEdit();
  void HoverDelete();
  void HoverPrint();
  void HoverUpdateLogin();
  void HoverBackup();
  void HoverRestore();
  void HoverCheckUpdate();
  void HoverTotal(const std::string& sumvexField);

  // The Open routines with their guards.
  void OpenPersonalInfo();
  void OpenPersonalEmployment();
  void OpenPersonalContacts();
  void OpenSpouseInfo();
  void OpenSpouseEmployment();
  void OpenSpouseContacts();
  void OpenCash();
  void OpenInvestments();
  void OpenRealEstate();
  void OpenAutos();
  void OpenLifeInsurance();
  void OpenPersonal();
  void OpenBusiness();
  void OpenOther();
  void OpenBankLiabilities();
  void OpenRealEstateLiabilities();
  void OpenCreditCardLiabilities();
  void OpenAutosLiabilities();
  void OpenTaxLiabilities();
  void OpenOtherLiabilities();
  void OpenContingentLiabilities();
  void OpenIncome();
  void OpenExpenses();
  void OpenLegal();
  void OpenLegal2();
  void OpenPrint();
  void OpenBackup();
  void OpenRestore();
  void OpenInfo();
  void ShowPersonalInfoRequired();

  // Coming back from another window.
  void ReturnToMain();
  void ReturnToMainAfterCancel();
  void ShowMainOverview();

  // Shows `window` (a top-level widget, deleted when it closes) and hides the main window.
  void ShowSubWindow(QWidget* window);
  QWidget* CurrentSubWindow() const { return sub_; }

  // Handlers of the clickable pictures and labels (what a click on them runs).
  void imover_orangeClick() { ShowOverview(); }
  void imfs_orangeClick() { ShowStatementPage(); }
  void imset_orangeClick() { ShowSettings(); }
  void imExit_UpClick() { close(); }
  void imAdd_UpClick();
  void imEdit_UpClick();
  void imDelete_UpClick();
  void imPrint_UpClick() { OpenPrint(); }
  void imUpdateLogin_upClick() { StartLogin(); }
  void imBackup_upClick() { OpenBackup(); }
  void imRestore_upClick() { OpenRestore(); }
  void imCheckUpdate_upClick();
  void lblInfoClick();
  void lblHelpClick();
  // A statement-page label by its group and caption ("Person", "Spouse", "Assets",
  // "Liabilities", "Other"), or an overview total by its Sumvex field: SelectStatement, then
  // the label's Open routine.
  void StatementLabelClick(const QString& group, const QString& caption);
  void OverviewTotalClick(const std::string& sumvexField);

  // The login step: Hooks().RunLoginStep, or, without one, the user is let in at once.
  void StartLogin();

  // Pictures and texts by name, for the forms of other files and for tests.
  TImage* Image(const QString& name) const;
  QLabel* OverviewTotal(const std::string& sumvexField) const;  // the value text
  bool OverviewTotalIsBlue(const std::string& sumvexField) const;
  QLabel* StatementTotal(const std::string& sumvexField) const;
  QLabel* StatementName() const { return lblStatementName_; }
  TDBGrid* DBGrid1() const { return grid_; }

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;

 private:
  void Build();
  void BuildOverview();
  void BuildStatementPage();
  void BuildSettings();
  void FormShow();
  void dbIDChange();
  void RefreshTotals();
  void LetInWithoutLogin();
  bool NeedsStatement();
  bool NeedsJoint();
  void OpenPersonPage(const std::function<void(TfrmMain&)>& hook, bool spouse);
  void OpenEntry(const char* className);
  void SetTabLooks();
  void Settle();
  // Runs database work; a failure is shown in the program's words and the answer is false.
  bool Attempt(const std::function<void()>& work);

  std::unique_ptr<core::Tdm1> dm_;
  QStackedWidget* pc1_ = nullptr;
  QWidget* tsLogin_ = nullptr;
  QWidget* tsOverview_ = nullptr;
  QWidget* tsStatement_ = nullptr;
  QWidget* tsSettings_ = nullptr;
  QLabel* lblInfo_ = nullptr;
  QLabel* lblHelp_ = nullptr;
  TDBGrid* grid_ = nullptr;
  QLabel* lblStatementName_ = nullptr;
  std::map<QString, TImage*> images_;
  std::map<std::string, std::unique_ptr<TotalText>> overviewTotals_;
  std::map<std::string, QLabel*> statementTotals_;
  std::unique_ptr<DataLink> clientLink_, sumvexLink_;
  std::string lastId_;
  bool quietId_ = false;
  bool firstShowDone_ = false;
  QPointer<QWidget> sub_;                   // the window shown last
  std::vector<QPointer<QWidget>> shown_;    // every shown window that may still live
};

}  // namespace vtm::ui
