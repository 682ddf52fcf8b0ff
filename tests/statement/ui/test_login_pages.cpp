// The login pages: the new-login, secure and forgotten-password paths, settings mode, the
// continue-without-protection choice, old clear values, and every text as shown.
#include <gtest/gtest.h>

#include <functional>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "statement/ui/login_pages.h"
#include "tests/statement/ui/test_personal_support.h"

namespace vtmtest {
namespace {

using namespace vtm::ui;

class Login : public StatementDb {
 protected:
  void SetUp() override {
    EnsureApp();
    StatementDb::SetUp();
  }
  // A fresh set of pages, as at each start of the program.
  std::unique_ptr<TLoginPages> Start(bool settings = false) {
    // Each callback records its name in calls. SettingsMode reads settings_ when called, so the
    // assignment below the lambda still decides the mode. DigestIterations of 1000 matches the
    // count the tests pass to CheckUserAndPassword. calls is cleared before show and again after
    // StartLogin, so each test sees only what its own clicks cause.
    LoginHost h;
    h.SettingsMode = [this] { return settings_; };
    h.ShowPages = [this] { calls.push_back("ShowPages"); };
    h.LoggedIn = [this] { calls.push_back("LoggedIn"); };
    h.ShowOverview = [this] { calls.push_back("ShowOverview"); };
    h.ShowSettings = [this] { calls.push_back("ShowSettings"); };
    settings_ = settings;
    auto p = std::make_unique<TLoginPages>(dm_, h);
    p->DigestIterations = 1000;
    p->resize(714, 460);
    calls.clear();
    p->show();
    p->StartLogin();
    EXPECT_EQ(calls, std::vector<std::string>{"ShowPages"});
    calls.clear();
    return p;
  }
  void FillNew(TLoginPages& p, const QString& user, const QString& pw, const QString& answer) {
    Type(p.edLoginUser, user);
    Type(p.edLoginPassword, pw);
    // Item 6 of the hint list is "What is your favorite song?", the question the tests read back
    // from the stored row.
    Pick(p.cbHint, 6);
    Type(p.edAnswer, answer);
  }
  std::string Stored(const char* field) {
    // Gives the text of a field of the first User row in insertion order, or "<no row>" when the
    // table is empty.
    Statement& st = dm_.db1.Prepare(std::string("SELECT ") + Database::Quote(field) +
                                    " FROM \"User\" ORDER BY rowid LIMIT 1");
    std::string out = st.Step() ? st.Text(0) : "<no row>";
    st.Reset();
    return out;
  }
  // Records each message text in shown and its kind in kinds, in the order they were shown.
  vtm::ui::testing::FakePrompter prompter;
  std::vector<std::string> calls;
  bool settings_ = false;
};

TEST_F(Login, EmptyTableAsksForANewLoginAndMayContinueWithoutOne) {
  auto p = Start();
  EXPECT_EQ(p->currentWidget(), p->tsLogin);
  EXPECT_EQ(p->lblLoginUserTitle->text(), "Enter a NEW Username and Password");
  EXPECT_FALSE(TLoginPages::IsMarked(p->lblLoginUserTitle));
  EXPECT_TRUE(p->btnLoginCancel->isHidden());
  EXPECT_TRUE(p->imNotProtected->isVisibleTo(p.get()));
  EXPECT_FALSE(p->imProtected->isVisibleTo(p.get()));
  EXPECT_EQ(p->edLoginPassword->echoMode(), QLineEdit::Password);
  EXPECT_EQ(p->cbLogin_continue->text(), "Continue without  password protection.");
  EXPECT_EQ(p->cbHint->count(), 11);
  EXPECT_EQ(p->cbHint->itemText(0), "");
  EXPECT_EQ(p->cbHint->itemText(1), "What high school did you attend?");
  EXPECT_EQ(p->cbHint->itemText(10), "");
  EXPECT_EQ(p->focusWidget(), p->edLoginUser);

  // With the continue box checked, OK logs in without storing anything, and the next start still
  // offers the new-login page.
  p->cbLogin_continue->setChecked(true);
  p->btnLoginOK->click();
  EXPECT_EQ(calls, (std::vector<std::string>{"LoggedIn", "ShowOverview"}));
  EXPECT_EQ(CountRows("User"), 0);
  auto next = Start();
  EXPECT_EQ(next->currentWidget(), next->tsLogin);
}

TEST_F(Login, IncompleteNewLoginMarksEachEmptyInputAndStoresNothing) {
  auto p = Start();
  Type(p->edLoginUser, "Ann");
  Type(p->edAnswer, "Rex");
  EXPECT_EQ(p->edAnswer->text(), "rex");  // the answer is typed in lower case
  // Only the user name and the answer are filled. OK marks the title and each empty input's label,
  // leaves filled ones unmarked, stores no row and calls no host callback.
  p->btnLoginOK->click();
  EXPECT_EQ(p->lblLoginUserTitle->text(), "Please Complete All Information");
  EXPECT_TRUE(TLoginPages::IsMarked(p->lblLoginUserTitle));
  EXPECT_FALSE(TLoginPages::IsMarked(p->lblLoginUser));
  EXPECT_TRUE(TLoginPages::IsMarked(p->lblLoginPassword));
  EXPECT_TRUE(TLoginPages::IsMarked(p->lblHintQuestion));
  EXPECT_FALSE(TLoginPages::IsMarked(p->lblHintAnswer));
  EXPECT_EQ(CountRows("User"), 0);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(p->CheckLoginPageComplete(), "Yes");
}

TEST_F(Login, StoredLoginIsAskedForAndCheckedExactly) {
  {
    auto p = Start();
    FillNew(*p, "Ann", "Pw-1", "rex");
    p->btnLoginOK->click();
    EXPECT_EQ(calls, (std::vector<std::string>{"LoggedIn", "ShowOverview"}));
  }
  ASSERT_EQ(CountRows("User"), 1);
  EXPECT_EQ(Stored("User"), "Ann");
  EXPECT_EQ(Stored("HintQuestion1"), "What is your favorite song?");
  // Both secrets are stored as digests rather than as typed.
  EXPECT_TRUE(IsLoginDigest(Stored("Password")));
  EXPECT_TRUE(IsLoginDigest(Stored("HintAnswer1")));

  auto p = Start();
  // With a stored login, the pages open on the secure page instead of the new-login page.
  EXPECT_EQ(p->currentWidget(), p->tsSecureLogin);
  EXPECT_EQ(p->lblSecureHeader->text(), "Enter Username and Password");
  EXPECT_EQ(p->edLoginUser1->text(), "");  // nothing stored is ever shown
  EXPECT_EQ(p->edLoginPassword1->echoMode(), QLineEdit::Password);

  Type(p->edLoginUser1, "Ann");
  p->btnSecureOK->click();
  EXPECT_EQ(p->lblSecureHeader->text(), "Please Complete All Information");
  EXPECT_TRUE(TLoginPages::IsMarked(p->lblLoginPassword1));
  EXPECT_FALSE(TLoginPages::IsMarked(p->lblLoginUser1));

  // A user name in other case, a password in other case and a trailing space are each refused. The
  // check is exact: the header is marked and focus returns to the user name each time.
  struct Case { const char *user, *password; };
  for (const Case& c : std::initializer_list<Case>{{"ann", "Pw-1"}, {"Ann", "pw-1"}, {"Ann ", "Pw-1"}}) {
    p->edLoginUser1->setText(c.user);
    p->edLoginPassword1->setText(c.password);
    p->btnSecureOK->click();
    EXPECT_EQ(p->lblSecureHeader->text(), "Invalid Username and/or Password") << c.user << c.password;
    EXPECT_TRUE(TLoginPages::IsMarked(p->lblSecureHeader));
    EXPECT_EQ(p->focusWidget(), p->edLoginUser1);
  }
  EXPECT_TRUE(calls.empty());
  p->edLoginUser1->setText("Ann");
  p->edLoginPassword1->setText("Pw-1");
  p->btnSecureOK->click();
  EXPECT_EQ(calls, (std::vector<std::string>{"LoggedIn", "ShowOverview"}));
  EXPECT_TRUE(prompter.shown.empty());
}

TEST_F(Login, ClearPasswordOfAnOlderVersionIsAcceptedOnceAndStoredAsDigest) {
  // A row of clear values as stored by an older version. Refresh lets tblUser see the direct
  // insert.
  dm_.db1.Exec("INSERT INTO \"User\" VALUES ('Ann', 'plain', 'Q?', 'rex')");
  dm_.tblUser.Refresh();
  auto p = Start();
  ASSERT_EQ(p->currentWidget(), p->tsSecureLogin);
  p->edLoginUser1->setText("Ann");
  p->edLoginPassword1->setText("plain");
  p->btnSecureOK->click();
  EXPECT_EQ(calls, (std::vector<std::string>{"LoggedIn", "ShowOverview"}));
  // The accepted clear password is replaced by its digest. The same password still works on the
  // next start, now against that digest.
  EXPECT_TRUE(IsLoginDigest(Stored("Password")));
  auto again = Start();
  again->edLoginUser1->setText("Ann");
  again->edLoginPassword1->setText("plain");
  again->btnSecureOK->click();
  EXPECT_EQ(calls, (std::vector<std::string>{"LoggedIn", "ShowOverview"}));
}

// A right secret whose stored older form cannot be replaced (a read-only file): the failure is
// told in the program's words, the stored value stays whole, and the right secret still goes on.
TEST_F(Login, RefusedUpgradeOfAClearValueIsToldAndLeavesTheFileAsItWas) {
  // enter drives one secret into the pages. after gives the page expected next, or is null when
  // the path should end in LoggedIn and ShowOverview.
  struct Case {
    const char* name;
    const char* field;
    std::function<void(TLoginPages&)> enter;
    QWidget* (*after)(TLoginPages&);  // the page shown once the right secret was taken
  };
  const Case cases[] = {
      {"password", "Password",
       [](TLoginPages& p) {
         p.edLoginUser1->setText("Ann");
         p.edLoginPassword1->setText("plain");
         p.btnSecureOK->click();
       },
       nullptr},
      {"hint answer", "HintAnswer1",
       [](TLoginPages& p) {
         p.ShowForgotPasswordPage();
         Type(p.edAnswerForgot, "rex");
         p.btnForgotOK->click();
       },
       [](TLoginPages& p) -> QWidget* { return p.tsLogin; }},
  };
  dm_.db1.Exec("INSERT INTO \"User\" VALUES ('Ann', 'plain', 'Q?', 'rex')");
  dm_.tblUser.Refresh();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = Start();
    dm_.db1.Exec("PRAGMA query_only = ON");
    prompter.shown.clear();
    c.enter(*p);
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].find("The statement file is read-only"), 0u) << prompter.shown[0];
    EXPECT_NE(prompter.shown[0].find(std::string("The ") + c.name + " is right"), std::string::npos)
        << prompter.shown[0];
    EXPECT_EQ(prompter.kinds[0], PromptKind::Error);
    // The stored clear value is left as inserted: "plain" for the password and "rex" for the hint
    // answer.
    EXPECT_EQ(Stored(c.field), c.field == std::string("Password") ? "plain" : "rex");
    if (c.after) EXPECT_EQ(p->currentWidget(), c.after(*p));
    else EXPECT_EQ(calls, (std::vector<std::string>{"LoggedIn", "ShowOverview"}));
    dm_.db1.Exec("PRAGMA query_only = OFF");
  }
}

TEST_F(Login, MalformedStoredDigestLetsNobodyIn) {
  // Both stored values carry the digest prefix but are malformed. Typing the stored text itself is
  // refused, so such a value is not taken as an old clear value, and the forgotten-password path
  // stays on its page.
  dm_.db1.Exec("INSERT INTO \"User\" VALUES ('Ann', '$pbkdf2-sha256$1000$AAAA', 'Q?', '$pbkdf2-sha256$x')");
  dm_.tblUser.Refresh();
  auto p = Start();
  p->edLoginUser1->setText("Ann");
  p->edLoginPassword1->setText("$pbkdf2-sha256$1000$AAAA");
  p->btnSecureOK->click();
  EXPECT_EQ(p->lblSecureHeader->text(), "Invalid Username and/or Password");
  p->ShowForgotPasswordPage();
  p->edAnswerForgot->setText("$pbkdf2-sha256$x");
  p->btnForgotOK->click();
  EXPECT_EQ(p->currentWidget(), p->tsForgot);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "LoggedIn"), 0);
}

TEST_F(Login, ForgottenPasswordPath) {
  dm_.db1.Exec("INSERT INTO \"User\" VALUES ('Ann', 'plain', 'Who taught you to swim?', 'rex')");
  dm_.tblUser.Refresh();
  auto p = Start();
  // Emitting the label's link signal opens the forgotten-password page.
  emit p->lblForgot->linkActivated("#forgot");
  EXPECT_EQ(p->currentWidget(), p->tsForgot);
  EXPECT_EQ(p->lblQuestion->text(), "Who taught you to swim?");  // a question of the user's own
  EXPECT_EQ(p->focusWidget(), p->edAnswerForgot);

  Type(p->edAnswerForgot, "Max");
  p->btnForgotOK->click();
  ASSERT_EQ(prompter.shown.size(), 1u);
  // The message text is compared exactly, including its \n\r line break.
  EXPECT_EQ(prompter.shown[0], "The password hint answer provided is incorrect.\n\rPlease try again.");
  EXPECT_EQ(prompter.kinds[0], PromptKind::Error);
  EXPECT_EQ(p->currentWidget(), p->tsForgot);

  p->btnForgotCancel->click();
  EXPECT_EQ(p->currentWidget(), p->tsSecureLogin);
  emit p->lblForgot->linkActivated("#forgot");
  // Reopening the page clears the earlier answer.
  EXPECT_EQ(p->edAnswerForgot->text(), "");
  Type(p->edAnswerForgot, "REX");  // typed answers are lower case: the hint is not case-sensitive
  p->btnForgotOK->click();
  // A right answer shows no further message. It opens the new-login page with the user name kept
  // and the password blank, and the stored hint answer becomes a digest.
  EXPECT_EQ(prompter.shown.size(), 1u);
  EXPECT_EQ(p->currentWidget(), p->tsLogin);
  EXPECT_EQ(p->edLoginUser->text(), "Ann");
  EXPECT_EQ(p->edLoginPassword->text(), "");
  EXPECT_TRUE(IsLoginDigest(Stored("HintAnswer1")));

  Type(p->edLoginPassword, "new-pw");
  // The hint box takes typed text, so a question of the user's own is stored as HintQuestion1. The
  // one existing row is updated rather than added to.
  Type(p->cbHint, "My own question?");
  Type(p->edAnswer, "bob");
  calls.clear();
  p->btnLoginOK->click();
  EXPECT_EQ(calls, (std::vector<std::string>{"LoggedIn", "ShowOverview"}));
  EXPECT_EQ(CountRows("User"), 1);
  EXPECT_EQ(Stored("HintQuestion1"), "My own question?");
  // Only the new password is accepted after the change.
  EXPECT_TRUE(CheckUserAndPassword(dm_.tblUser, "Ann", "new-pw", 1000));
  EXPECT_FALSE(CheckUserAndPassword(dm_.tblUser, "Ann", "plain", 1000));
}

TEST_F(Login, SettingsModeUpdatesOrRemovesTheLogin) {
  { auto p = Start(); FillNew(*p, "Ann", "pw", "rex"); p->btnLoginOK->click(); }
  auto p = Start(true);
  // In settings mode the new-login page opens with Cancel shown and the protected image. The user
  // name and question are filled in, and both secrets are left blank.
  EXPECT_EQ(p->currentWidget(), p->tsLogin);
  EXPECT_FALSE(p->btnLoginCancel->isHidden());
  EXPECT_TRUE(p->imProtected->isVisibleTo(p.get()));
  EXPECT_EQ(p->edLoginUser->text(), "Ann");
  EXPECT_EQ(p->cbHint->currentText(), "What is your favorite song?");
  EXPECT_EQ(p->edLoginPassword->text(), "");
  EXPECT_EQ(p->edAnswer->text(), "");
  p->btnLoginCancel->click();
  EXPECT_EQ(calls, std::vector<std::string>{"ShowSettings"});

  // After Cancel the same pages take new secrets. OK reports the update as information, then calls
  // LoggedIn and ShowSettings.
  calls.clear();
  Type(p->edLoginPassword, "pw2");
  Type(p->edAnswer, "fido");
  p->btnLoginOK->click();
  EXPECT_EQ(prompter.shown, std::vector<std::string>{"Login successfully updated."});
  EXPECT_EQ(prompter.kinds[0], PromptKind::Information);
  EXPECT_EQ(calls, (std::vector<std::string>{"LoggedIn", "ShowSettings"}));
  EXPECT_TRUE(CheckUserAndPassword(dm_.tblUser, "Ann", "pw2", 1000));

  auto q = Start(true);
  // Continuing without protection in settings mode shows a second message and blanks the user name
  // and password. The row itself stays, as Stored finds it, and the next normal start again asks
  // for a new login.
  q->cbLogin_continue->setChecked(true);
  q->btnLoginOK->click();
  EXPECT_EQ(prompter.shown.size(), 2u);
  EXPECT_EQ(Stored("User"), "");
  EXPECT_EQ(Stored("Password"), "");
  auto next = Start();
  EXPECT_EQ(next->currentWidget(), next->tsLogin);  // protection is off: the new-login page
}

}  // namespace
}  // namespace vtmtest

namespace vtmtest {
namespace {

TEST_F(Login, Screenshots) {
  // The pages are captured in turn: an incomplete new login, the secure page, a refused login, the
  // forgotten-password page and settings mode.
  auto p = Start();
  Type(p->edLoginUser, "Ann");
  p->btnLoginOK->click();  // incomplete: red labels and title
  Screenshot(p.get(), "login_1_new_login");
  dm_.db1.Exec("INSERT INTO \"User\" VALUES ('Ann', 'pw', 'What city were you born in?', 'rex')");
  dm_.tblUser.Refresh();
  auto s = Start();
  Screenshot(s.get(), "login_2_secure_login");
  s->edLoginUser1->setText("Ann");
  s->edLoginPassword1->setText("nope");
  s->btnSecureOK->click();
  Screenshot(s.get(), "login_3_secure_login_invalid");
  s->ShowForgotPasswordPage();
  Screenshot(s.get(), "login_4_forgot");
  auto u = Start(true);
  Screenshot(u.get(), "login_5_update_login");
}

}  // namespace
}  // namespace vtmtest
