// The three login pages and their routines.
#include "statement/ui/login_pages.h"

#include <initializer_list>

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "statement/ui/prompts.h"
#include "statement/ui/typed_list.h"

namespace vtm::ui {

// SetTitle shows kCompleteAllTitle and kInvalidLogin in red. The other titles are shown in black.
const char* const kNewLoginTitle = "Enter a NEW Username and Password";
const char* const kCompleteAllTitle = "Please Complete All Information";
const char* const kSecureHeader = "Enter Username and Password";
const char* const kInvalidLogin = "Invalid Username and/or Password";
const char* const kLoginUpdated = "Login successfully updated.";
const char* const kWrongHintAnswer = "The password hint answer provided is incorrect.\n\rPlease try again.";

namespace {

// Nine questions are offered. cbHint gets one empty item before them and one after, 11 items in
// all.
const char* const kHintQuestions[] = {
    "What high school did you attend?", "What was your high school mascot?",
    "Who is your favorite person?",     "What hospital were you born in?",
    "What city were you born in?",      "What is your favorite song?",
    "Who is your favorite artist?",     "What is your favorite food?",
    "What is the name of your first pet?"};

// One style sheet covers all three pages. It draws the card, sets minimum sizes for fields and
// buttons, and sets the masking character of password fields through Qt's style property.
const char* kPagesStyle = R"(
  QFrame#loginCard { background: #ffffff; border: 1px solid #b8c7da; border-radius: 6px; }
  QLineEdit, QComboBox { min-height: 24px; }
  QLineEdit { lineedit-password-character: 42; }
  QPushButton { min-width: 84px; min-height: 26px; }
)";

// Besides the colour, Mark records the state in the dynamic "marked" property, which IsMarked
// reads back.
void Mark(QLabel* label, bool red) {
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, red ? QColor(Qt::red) : QColor(Qt::black));
  label->setPalette(p);
  label->setProperty("marked", red);
}

// Text and colour are always set together, so resetting a title's text also clears any earlier
// red.
void SetTitle(QLabel* title, const char* text, bool red) {
  title->setText(QString::fromUtf8(text));
  Mark(title, red);
}

QLabel* SectionLabel(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  QFont f = l->font();
  f.setBold(true);
  l->setFont(f);
  return l;
}

QLabel* Title(QWidget* parent) {
  auto* l = new QLabel(parent);
  QFont f = l->font();
  f.setBold(true);
  // The title font is 1.3 times the default, so a 9-point font becomes 11.7 points.
  f.setPointSizeF(f.pointSizeF() * 1.3);
  l->setFont(f);
  return l;
}

QLabel* FieldLabel(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Field labels start unmarked, so their "marked" property exists and reads false before any
  // check runs.
  Mark(l, false);
  return l;
}

// Keeps what is typed into `edit` in lower case, the cursor where it was.
void LowerCaseTyping(QLineEdit* edit) {
  // textEdited fires only for user edits, not for setText, so the setText below does not call this
  // handler again. The early return leaves text that is already lower case alone.
  QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
    QString lower = text.toLower();
    if (lower == text) return;
    // The cursor position is saved first because setText moves the cursor to the end.
    int pos = edit->cursorPosition();
    edit->setText(lower);
    edit->setCursorPosition(pos);
  });
}

// A padlock drawn at run time: closed and green when protected, open and red when not.
QPixmap Padlock(bool closed) {
  // The pixmap is 56×72 and filled transparent, so only the drawn lock shows over the card.
  QPixmap pm(56, 72);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QColor c = closed ? QColor(0x2e, 0x8b, 0x57) : QColor(0xc0, 0x39, 0x2b);
  // Worked values: closed gives top = 14, open gives top = 14 − 9 = 5, lifting the whole shackle.
  const double lift = closed ? 0 : 9;  // an open shackle stands up out of the body
  const double top = 14 - lift;
  p.setPen(QPen(c, 6, Qt::SolidLine, Qt::FlatCap));
  p.setBrush(Qt::NoBrush);
  QPainterPath shackle;
  shackle.moveTo(15, 40);
  shackle.lineTo(15, top + 13);
  // The 26-wide rectangle runs from x 15 to 41. Starting at 180° and sweeping −180° draws the
  // upper half circle from the left leg over to the right leg.
  shackle.arcTo(QRectF(15, top, 26, 26), 180, -180);
  // Closed, the right leg runs down to y 40, inside the body, which starts at y 38. Open, it stops
  // at top+20 = 25, above the body, so the shackle looks released.
  shackle.lineTo(41, closed ? 40 : top + 20);
  p.drawPath(shackle);
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  // The body is 44×30 at (6,38), reaching y 68 within the 72-pixel height.
  p.drawRoundedRect(QRectF(6, 38, 44, 30), 5, 5);
  p.setBrush(Qt::white);
  // A white circle with a narrow slot below it draws the keyhole.
  p.drawEllipse(QPointF(28, 50), 4, 4);
  p.drawRect(QRectF(26.5, 52, 3, 8));
  return pm;
}

QPushButton* Button(const QString& text, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  // With autoDefault off, a focused button does not take Enter away from the row's explicit
  // default button.
  b->setAutoDefault(false);
  return b;
}

// The page's buttons, right-aligned in their order, the last one the default (Enter).
void AddButtonRow(QVBoxLayout* v, std::initializer_list<QPushButton*> buttons) {
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  for (QPushButton* b : buttons) row->addWidget(b);
  // Example: {Cancel, OK} makes OK the default. An empty list sets no default.
  if (buttons.size() > 0) (*(buttons.end() - 1))->setDefault(true);
  v->addLayout(row);
}

// A page: a white card centred in the page control's area.
QFrame* Card(QWidget* page, int width) {
  // Stretches above, below and on both sides centre the fixed-width card in the page. Its height
  // follows its contents.
  auto* outer = new QVBoxLayout(page);
  auto* card = new QFrame(page);
  card->setObjectName("loginCard");
  card->setFixedWidth(width);
  outer->addStretch(1);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(card);
  row->addStretch(1);
  outer->addLayout(row);
  outer->addStretch(1);
  return card;
}

}  // namespace

// The pages are built before ConnectButtons because the connections need their widgets. Page order
// in the stack is tsLogin, then tsSecureLogin, then tsForgot.
TLoginPages::TLoginPages(core::Tdm1& dm, LoginHost host, QWidget* parent)
    : QStackedWidget(parent), dm_(dm), host_(std::move(host)) {
  setObjectName("LoginPages");
  setStyleSheet(kPagesStyle);
  BuildLoginPage();
  BuildSecureLoginPage();
  BuildForgotPage();
  ConnectButtons();
  SetTitle(lblLoginUserTitle, kNewLoginTitle, false);
  SetTitle(lblSecureHeader, kSecureHeader, false);
}

// tsLogin: the user name and password, the hint, the continue box, the advice and the padlock.
void TLoginPages::BuildLoginPage() {
  tsLogin = new QWidget(this);
  tsLogin->setObjectName("tsLogin");
  QFrame* card = Card(tsLogin, 640);
  auto* v = new QVBoxLayout(card);
  v->setContentsMargins(24, 18, 24, 18);
  lblLoginUserTitle = Title(card);
  v->addWidget(lblLoginUserTitle);
  v->addSpacing(8);
  auto* body = new QHBoxLayout;
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(8);
  grid->addWidget(SectionLabel("Login:", card), 0, 0, 1, 2);
  lblLoginUser = FieldLabel("Username:", card);
  edLoginUser = new QLineEdit(card);
  lblLoginPassword = FieldLabel("Password:", card);
  edLoginPassword = new QLineEdit(card);
  edLoginPassword->setEchoMode(QLineEdit::Password);
  grid->addWidget(lblLoginUser, 1, 0);
  grid->addWidget(edLoginUser, 1, 1);
  grid->addWidget(lblLoginPassword, 2, 0);
  grid->addWidget(edLoginPassword, 2, 1);
  grid->setRowMinimumHeight(3, 8);
  grid->addWidget(SectionLabel("Hint:", card), 4, 0, 1, 2);
  lblHintQuestion = FieldLabel("Hint Question:", card);
  cbHint = new QComboBox(card);
  MakeTypedList(cbHint);
  // The leading empty item lets index 0 show a blank hint; ShowNewLoginPage selects it.
  cbHint->addItem(QString());
  for (const char* q : kHintQuestions) cbHint->addItem(QString::fromUtf8(q));
  cbHint->addItem(QString());
  cbHint->setMinimumWidth(280);
  lblHintAnswer = FieldLabel("Hint Answer:", card);
  edAnswer = new QLineEdit(card);
  // The hint answer is lowered as it is typed. SaveLogin and ConfirmForgotAnswer lower it too, so
  // answers compare without regard to case.
  LowerCaseTyping(edAnswer);
  grid->addWidget(lblHintQuestion, 5, 0);
  grid->addWidget(cbHint, 5, 1);
  grid->addWidget(lblHintAnswer, 6, 0);
  grid->addWidget(edAnswer, 6, 1);
  // When this box is ticked, ConfirmNewLogin enters without saving and ConfirmLoginUpdate clears
  // the stored login.
  cbLogin_continue = new QCheckBox("Continue without  password protection.", card);
  grid->addWidget(cbLogin_continue, 7, 1);
  auto* note = new QLabel("* Store password in a safe place.", card);
  grid->addWidget(note, 8, 1);
  body->addLayout(grid, 1);

  auto* side = new QVBoxLayout;
  // Both pictures share one place of fixed height, so showing one or the other moves nothing.
  auto* pictures = new QWidget(card);
  // A fixed 76-pixel height holds the 72-pixel padlock whichever picture is visible.
  pictures->setFixedHeight(76);
  auto* pictureRow = new QHBoxLayout(pictures);
  pictureRow->setContentsMargins(0, 0, 0, 0);
  imProtected = new QLabel(pictures);
  imProtected->setPixmap(Padlock(true));
  imNotProtected = new QLabel(pictures);
  imNotProtected->setPixmap(Padlock(false));
  for (QLabel* im : {imProtected, imNotProtected}) {
    im->setAlignment(Qt::AlignCenter);
    pictureRow->addWidget(im);
  }
  auto* advice = new QLabel(
      "Valuable financial and \npersonal information is \nstored in this applicaton. \n"
      "It is recommended that \nyou password protect \nthis application and its \ncontents.",
      card);
  advice->setStyleSheet("color: #444;");
  side->addSpacing(24);
  side->addWidget(pictures);
  side->addSpacing(10);
  side->addWidget(advice);
  side->addStretch(1);
  body->addSpacing(16);
  body->addLayout(side);
  v->addLayout(body);
  v->addSpacing(8);

  btnLoginCancel = Button("Cancel", card);
  btnLoginOK = Button("OK", card);
  AddButtonRow(v, {btnLoginCancel, btnLoginOK});
  addWidget(tsLogin);
}

void TLoginPages::BuildSecureLoginPage() {
  tsSecureLogin = new QWidget(this);
  tsSecureLogin->setObjectName("tsSecureLogin");
  QFrame* card = Card(tsSecureLogin, 420);
  auto* v = new QVBoxLayout(card);
  v->setContentsMargins(24, 18, 24, 18);
  lblSecureHeader = Title(card);
  v->addWidget(lblSecureHeader);
  v->addSpacing(6);
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(8);
  lblLoginUser1 = FieldLabel("Username:", card);
  edLoginUser1 = new QLineEdit(card);
  lblLoginPassword1 = FieldLabel("Password:", card);
  edLoginPassword1 = new QLineEdit(card);
  edLoginPassword1->setEchoMode(QLineEdit::Password);
  grid->addWidget(lblLoginUser1, 0, 0);
  grid->addWidget(edLoginUser1, 0, 1);
  grid->addWidget(lblLoginPassword1, 1, 0);
  grid->addWidget(edLoginPassword1, 1, 1);
  // The link target is never read. Activating the link only raises linkActivated, which opens the
  // forgot page.
  lblForgot = new QLabel("<a href=\"#forgot\">I forgot my password.</a>", card);
  lblForgot->setCursor(Qt::PointingHandCursor);
  grid->addWidget(lblForgot, 2, 1);
  v->addLayout(grid);
  v->addSpacing(10);
  btnSecureOK = Button("OK", card);
  AddButtonRow(v, {btnSecureOK});
  addWidget(tsSecureLogin);
}

void TLoginPages::BuildForgotPage() {
  tsForgot = new QWidget(this);
  tsForgot->setObjectName("tsForgot");
  QFrame* card = Card(tsForgot, 480);
  auto* v = new QVBoxLayout(card);
  v->setContentsMargins(24, 18, 24, 18);
  auto* header = Title(card);
  header->setText("Answer the Password Hint Question");
  v->addWidget(header);
  v->addSpacing(6);
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(8);
  lblQuestion = new QLabel(card);
  lblQuestion->setWordWrap(true);
  // Plain text shows the stored hint question exactly as saved, never interpreted as rich text.
  lblQuestion->setTextFormat(Qt::PlainText);
  edAnswerForgot = new QLineEdit(card);
  LowerCaseTyping(edAnswerForgot);
  grid->addWidget(FieldLabel("Question:", card), 0, 0);
  grid->addWidget(lblQuestion, 0, 1);
  grid->addWidget(FieldLabel("Answer:", card), 1, 0);
  grid->addWidget(edAnswerForgot, 1, 1);
  grid->setColumnStretch(1, 1);
  v->addLayout(grid);
  v->addSpacing(10);
  btnForgotCancel = Button("Cancel", card);
  btnForgotOK = Button("OK", card);
  AddButtonRow(v, {btnForgotCancel, btnForgotOK});
  addWidget(tsForgot);
}

void TLoginPages::ConnectButtons() {
  connect(btnLoginOK, &QPushButton::clicked, this, &TLoginPages::ConfirmLoginPage);
  connect(btnLoginCancel, &QPushButton::clicked, this, &TLoginPages::CancelLoginPage);
  connect(btnSecureOK, &QPushButton::clicked, this, &TLoginPages::ConfirmSecureLogin);
  connect(lblForgot, &QLabel::linkActivated, this, [this] { ShowForgotPasswordPage(); });
  connect(edAnswerForgot, &QLineEdit::textChanged, this, [this] { CheckForgotAnswer(); });
  connect(btnForgotOK, &QPushButton::clicked, this, &TLoginPages::ConfirmForgotAnswer);
  connect(btnForgotCancel, &QPushButton::clicked, this, &TLoginPages::ShowSecureLoginPage);
  // Enter in a field acts as the page's default button.
  for (QLineEdit* e : {edLoginUser, edLoginPassword, edAnswer})
    connect(e, &QLineEdit::returnPressed, this, &TLoginPages::ConfirmLoginPage);
  for (QLineEdit* e : {edLoginUser1, edLoginPassword1})
    connect(e, &QLineEdit::returnPressed, this, &TLoginPages::ConfirmSecureLogin);
  // The forgot page's answer field confirms on Enter, like its OK button.
  connect(edAnswerForgot, &QLineEdit::returnPressed, this, &TLoginPages::ConfirmForgotAnswer);
}

bool TLoginPages::IsMarked(const QLabel* label) { return label->property("marked").toBool(); }

// The host is first asked to show the page control, then the requested page becomes current.
void TLoginPages::Select(QWidget* page) {
  if (host_.ShowPages) host_.ShowPages();
  setCurrentWidget(page);
}

std::string TLoginPages::HasStoredLogin() { return core::HasStoredLogin(dm_.tblUser); }

// Routing: settings mode goes to the update page; a stored login ("Yes") goes to the secure login
// page; anything else goes to the new-login page.
void TLoginPages::StartLogin() {
  if (SettingsMode()) ShowUpdateLoginPage();
  else if (HasStoredLogin() == "Yes") ShowSecureLoginPage();
  else ShowNewLoginPage();
}

// Outside settings mode, Cancel would only restart this same routing, so the new-login page hides
// it at the end.
void TLoginPages::ShowNewLoginPage() {
  for (QLabel* l : {lblLoginUser, lblLoginPassword, lblHintQuestion, lblHintAnswer}) Mark(l, false);
  SetTitle(lblLoginUserTitle, kNewLoginTitle, false);
  imNotProtected->show();
  imProtected->hide();
  cbLogin_continue->setChecked(false);
  Select(tsLogin);
  edLoginUser->clear();
  edLoginPassword->clear();
  // Index 0 is the blank item, and clearing the edit text leaves the hint empty, so the
  // completeness check flags it until one is chosen.
  cbHint->setCurrentIndex(0);
  cbHint->setEditText(QString());
  edAnswer->clear();
  edLoginUser->setFocus(Qt::OtherFocusReason);
  btnLoginCancel->hide();
}

// The padlock shows whether a login is stored. The user name and hint question are prefilled,
// while the password and answer are cleared and must be typed again to save.
void TLoginPages::ShowUpdateLoginPage() {
  bool stored = HasStoredLogin() == "Yes";
  imProtected->setVisible(stored);
  imNotProtected->setVisible(!stored);
  for (QLabel* l : {lblLoginUser, lblLoginPassword, lblHintQuestion, lblHintAnswer}) Mark(l, false);
  SetTitle(lblLoginUserTitle, kNewLoginTitle, false);
  cbLogin_continue->setChecked(false);
  Select(tsLogin);
  edLoginUser->setText(QString::fromStdString(core::StoredUserName(dm_.tblUser)));
  cbHint->setEditText(QString::fromStdString(core::StoredHintQuestion(dm_.tblUser)));
  edLoginPassword->clear();
  edAnswer->clear();
  btnLoginCancel->show();
  edLoginUser->setFocus(Qt::OtherFocusReason);
}

// The fields are cleared on every visit, so an earlier attempt's typing and red marks do not
// remain.
void TLoginPages::ShowSecureLoginPage() {
  Select(tsSecureLogin);
  Mark(lblLoginUser1, false);
  Mark(lblLoginPassword1, false);
  SetTitle(lblSecureHeader, kSecureHeader, false);
  edLoginUser1->clear();
  edLoginPassword1->clear();
  edLoginUser1->setFocus(Qt::OtherFocusReason);
}

void TLoginPages::ShowForgotPasswordPage() {
  Select(tsForgot);
  // The question is read from the stored user row each time the page opens.
  lblQuestion->setText(QString::fromStdString(core::StoredHintQuestion(dm_.tblUser)));
  edAnswerForgot->clear();
  edAnswerForgot->setFocus(Qt::OtherFocusReason);
}

void TLoginPages::ConfirmLoginPage() {
  if (SettingsMode()) ConfirmLoginUpdate();
  else ConfirmNewLogin();
}

// The continue box enters without saving anything. Otherwise all four fields must be filled and
// the save must succeed before entering.
void TLoginPages::ConfirmNewLogin() {
  if (cbLogin_continue->isChecked()) {
    EnterApplication();
    return;
  }
  // "No" means nothing is missing. The && short-circuits, so SaveLogin runs only when the page is
  // complete.
  if (CheckLoginPageComplete() == "No" && SaveLogin()) EnterApplication();
}

// In settings mode, a ticked box clears the stored login; otherwise the page is checked and saved
// as for a new login. Either failure returns with the page as typed, and success informs the user
// before entering.
void TLoginPages::ConfirmLoginUpdate() {
  if (cbLogin_continue->isChecked()) {
    if (!ClearLogin()) return;
  } else if (CheckLoginPageComplete() != "No" || !SaveLogin()) {
    return;
  }
  ShowInformation(this, QString::fromUtf8(kLoginUpdated));
  EnterApplication();
}

// Returns "Yes" when any field is empty. Every field is tested without an early exit, so an empty
// password and an empty answer both turn red together. The title is reset first so an earlier red
// title clears once the page is complete.
std::string TLoginPages::CheckLoginPageComplete() {
  SetTitle(lblLoginUserTitle, kNewLoginTitle, false);
  bool missing = false;
  auto test = [&missing](QLabel* label, const QString& text) {
    bool empty = text.isEmpty();
    Mark(label, empty);
    missing |= empty;
  };
  test(lblLoginUser, edLoginUser->text());
  test(lblLoginPassword, edLoginPassword->text());
  test(lblHintQuestion, cbHint->currentText());
  test(lblHintAnswer, edAnswer->text());
  if (missing) SetTitle(lblLoginUserTitle, kCompleteAllTitle, true);
  return missing ? "Yes" : "No";
}

bool TLoginPages::SaveLogin() {
  std::string detail;
  if (core::SaveLogin(dm_.tblUser, edLoginUser->text().toStdString(),
                      edLoginPassword->text().toStdString(), cbHint->currentText().toStdString(),
                      edAnswer->text().toLower().toStdString(), DigestIterations, &detail))
    return true;
  // The detail text filled in by core::SaveLogin becomes the error message. The page stays as
  // typed.
  ShowError(this, QString::fromStdString(detail));
  return false;
}

bool TLoginPages::ClearLogin() {
  std::string detail;
  if (core::ClearLogin(dm_.tblUser, &detail)) return true;
  ShowError(this, QString::fromStdString(detail));
  return false;
}

void TLoginPages::CancelLoginPage() {
  // In settings mode Cancel returns to the settings page; otherwise the login routing starts
  // again.
  if (SettingsMode()) {
    if (host_.ShowSettings) host_.ShowSettings();
  } else {
    StartLogin();
  }
}

// Returns "Yes" when the user name or password is empty, after marking each empty label red and
// showing the red title.
std::string TLoginPages::CheckSecureLoginComplete() {
  SetTitle(lblSecureHeader, kSecureHeader, false);
  bool userEmpty = edLoginUser1->text().isEmpty();
  bool passwordEmpty = edLoginPassword1->text().isEmpty();
  Mark(lblLoginUser1, userEmpty);
  Mark(lblLoginPassword1, passwordEmpty);
  if (userEmpty || passwordEmpty) {
    SetTitle(lblSecureHeader, kCompleteAllTitle, true);
    return "Yes";
  }
  return "No";
}

// A right secret stored in an older version's form is replaced by its digest; a refused
// replacement is told as every refused save is, and the right secret still lets the user in (a
// read-only file can be read and printed).
bool TLoginPages::Matches(core::SecretMatch m, const char* field, const std::string& typed) {
  // The upgrade stores the digest with the same DigestIterations that the match used.
  if (m == core::SecretMatch::MatchUpgrade)
    SaveOrTell(this, [&] { core::UpgradeStoredSecret(dm_.tblUser, field, typed, DigestIterations); });
  // Both Match and MatchUpgrade let the user in. Only NoMatch refuses.
  return m != core::SecretMatch::NoMatch;
}

std::string TLoginPages::CheckUserAndPassword() {
  std::string password = edLoginPassword1->text().toStdString();
  auto m = core::MatchUserAndPassword(dm_.tblUser, edLoginUser1->text().toStdString(), password, DigestIterations);
  // The typed password is passed on so that an upgrade stores the digest of exactly what matched,
  // in the "Password" field.
  return Matches(m, "Password", password) ? "Yes" : "No";
}

void TLoginPages::ConfirmSecureLogin() {
  // An incomplete page stays as it is, with its empty labels marked red.
  if (CheckSecureLoginComplete() != "No") return;
  if (CheckUserAndPassword() == "Yes") {
    EnterApplication();
    return;
  }
  // On a wrong login the title turns red and focus returns to the user name; both fields keep what
  // was typed.
  SetTitle(lblSecureHeader, kInvalidLogin, true);
  edLoginUser1->setFocus(Qt::OtherFocusReason);
}

void TLoginPages::CheckForgotAnswer() {}

void TLoginPages::ConfirmForgotAnswer() {
  // The answer is lowered before matching because the saved answer was lowered before it was
  // stored.
  std::string answer = edAnswerForgot->text().toLower().toStdString();
  bool right = Matches(core::MatchHintAnswer(dm_.tblUser, answer, DigestIterations), "HintAnswer1", answer);
  if (!right) {
    ShowError(this, QString::fromUtf8(kWrongHintAnswer));
    edAnswerForgot->setFocus(Qt::OtherFocusReason);
    return;
  }
  // After a right answer, the new-login page opens with the stored user name filled in, so the
  // user sets a new password for the same name.
  std::string user = core::StoredUserName(dm_.tblUser);
  ShowNewLoginPage();
  edLoginUser->setText(QString::fromStdString(user));
}

void TLoginPages::EnterApplication() {
  // LoggedIn runs before routing. Settings mode returns to the settings page; otherwise the
  // overview opens. Each hook is skipped when empty.
  if (host_.LoggedIn) host_.LoggedIn();
  if (SettingsMode()) {
    if (host_.ShowSettings) host_.ShowSettings();
  } else if (host_.ShowOverview) {
    host_.ShowOverview();
  }
}

}  // namespace vtm::ui
