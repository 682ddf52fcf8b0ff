// The login of the statement program: three pages of the main window's page control (create or
// change the login, enter it, answer the hint question), over the one stored login of the User
// table, whose password and hint answer are kept only as salted digests.
#pragma once

#include <QStackedWidget>

#include <functional>
#include <string>

#include "statement/core/data_module.h"
#include "statement/core/login_digest.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vtm::ui {

// The main window's side of the login. Every member may be empty.
struct LoginHost {
  std::function<bool()> SettingsMode;   // the login was reached from the settings page
  std::function<void()> ShowPages;      // bring these pages forward in the main page control
  std::function<void()> LoggedIn;       // LoginState := "In" and the tab images enabled
  std::function<void()> ShowOverview;
  std::function<void()> ShowSettings;
};

// Texts of the pages, exactly as shown.
extern const char* const kNewLoginTitle;        // Enter a NEW Username and Password
extern const char* const kCompleteAllTitle;     // Please Complete All Information
extern const char* const kSecureHeader;         // Enter Username and Password
extern const char* const kInvalidLogin;         // Invalid Username and/or Password
extern const char* const kLoginUpdated;         // Login successfully updated.
extern const char* const kWrongHintAnswer;      // The password hint answer provided is incorrect. LF CR Please try again.

class TLoginPages : public QStackedWidget {
  Q_OBJECT
 public:
  TLoginPages(core::Tdm1& dm, LoginHost host, QWidget* parent = nullptr);

  // The work factor of new digests (tests lower it; stored digests carry their own).
  int DigestIterations = core::kLoginDigestIterations;

  // Pages and controls, named as the main window's form names them.
  QWidget* tsLogin = nullptr;
  QWidget* tsSecureLogin = nullptr;
  QWidget* tsForgot = nullptr;
  QLabel *lblLoginUserTitle = nullptr, *lblLoginUser = nullptr, *lblLoginPassword = nullptr,
         *lblHintQuestion = nullptr, *lblHintAnswer = nullptr, *imProtected = nullptr,
         *imNotProtected = nullptr;
  QLineEdit *edLoginUser = nullptr, *edLoginPassword = nullptr, *edAnswer = nullptr;
  QComboBox* cbHint = nullptr;
  QCheckBox* cbLogin_continue = nullptr;
  QPushButton *btnLoginOK = nullptr, *btnLoginCancel = nullptr;
  QLabel *lblSecureHeader = nullptr, *lblLoginUser1 = nullptr, *lblLoginPassword1 = nullptr,
         *lblForgot = nullptr;
  QLineEdit *edLoginUser1 = nullptr, *edLoginPassword1 = nullptr;
  QPushButton* btnSecureOK = nullptr;
  QLabel* lblQuestion = nullptr;
  QLineEdit* edAnswerForgot = nullptr;
  QPushButton *btnForgotOK = nullptr, *btnForgotCancel = nullptr;

  // The login routines.
  void StartLogin();
  void ShowNewLoginPage();
  void ShowUpdateLoginPage();
  void ShowSecureLoginPage();
  void ShowForgotPasswordPage();
  void ConfirmLoginPage();       // OK of tsLogin
  void ConfirmNewLogin();
  void ConfirmLoginUpdate();
  void CancelLoginPage();
  void ConfirmSecureLogin();     // OK of tsSecureLogin
  void CheckForgotAnswer();      // every change of the answer box: reveals nothing
  void ConfirmForgotAnswer();    // OK of tsForgot
  void EnterApplication();
  // "Yes" when something is missing (the labels of the empty inputs turn red), else "No".
  std::string CheckLoginPageComplete();
  std::string CheckSecureLoginComplete();
  std::string CheckUserAndPassword();  // "Yes" on a match
  std::string HasStoredLogin();
  bool SaveLogin();
  bool ClearLogin();

  // Whether a label is marked red as missing or wrong.
  static bool IsMarked(const QLabel* label);

 private:
  bool SettingsMode() const { return host_.SettingsMode && host_.SettingsMode(); }
  void Select(QWidget* page);
  bool Matches(core::SecretMatch m, const char* field, const std::string& typed);
  // The three pages, built once by the constructor, and the wiring of their controls.
  void BuildLoginPage();
  void BuildSecureLoginPage();
  void BuildForgotPage();
  void ConnectButtons();
  core::Tdm1& dm_;
  LoginHost host_;
};

}  // namespace vtm::ui
