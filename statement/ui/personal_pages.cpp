// The six person pages of the statement wizard and the routines behind their buttons.
#include "statement/ui/personal_pages.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>

#include "statement/core/db_functions.h"
#include "statement/ui/prompts.h"

namespace vtm::ui {

// The verdict UpdatePersonalInfo and UpdateSpouseInfo return when SaveOrTell reports a refused
// save; the pages compare every verdict with "Go", so this one, like a check's message, keeps the
// page open.
const char* const kSaveRefused = "Refused";

using core::DatabaseError;
using core::DataSetState;
using core::Table;
using core::Tdm1;

// Only the spouse gets the "S" prefix, so "City" becomes "SCity" and a derived name such as
// "dlbdate" becomes "Sdlbdate"; the first person's columns keep the bare name.
std::string PersonColumn(Person p, const std::string& field) {
  return p == Person::Spouse ? "S" + field : field;
}

namespace {

using Case = WizardFieldBinder::Case;

// An inactive Client table reads as empty text, so the checks then see every field as empty.
std::string Read(Tdm1& dm, Person p, const std::string& field) {
  if (!dm.tblClient.Active()) return "";
  return dm.tblClient.FieldByName(PersonColumn(p, field)).AsString();
}

// Writes to the person's column of the current row; callers put the row into editing first with
// EnsureEditing.
void Write(Tdm1& dm, Person p, const std::string& field, const std::string& value) {
  dm.tblClient.FieldByName(PersonColumn(p, field)).SetAsString(value);
}

// The row must be in editing for the derived fields to be written; a page that lost it (an
// earlier failed post) gets it back rather than losing the user's save.
void EnsureEditing(Tdm1& dm) {
  // Only a row in Browse is put into editing; a row already being edited or appended keeps its
  // state and its pending values.
  if (dm.tblClient.State() == DataSetState::Browse) dm.tblClient.Edit();
}

// Maps a missing field to the bare field name under which TPersonPage registers its control, so
// the same key finds the control on both persons' pages; a value outside the four cases falls back
// to "FirstName".
const char* FieldOf(core::PersonField f) {
  switch (f) {
    case core::PersonField::FirstName: return "FirstName";
    case core::PersonField::LastName: return "LastName";
    case core::PersonField::MaritalStatus: return "MaritalStatus";
    case core::PersonField::Dependants: return "Dependants";
  }
  return "FirstName";
}

// Reads the four required fields by bare name (Read adds the spouse prefix) and returns the first
// one FirstMissingPersonField reports, or nothing when all are present.
std::optional<core::PersonField> Missing(Tdm1& dm, Person p) {
  return core::FirstMissingPersonField(Read(dm, p, "FirstName"), Read(dm, p, "LastName"),
                                       Read(dm, p, "MaritalStatus"), Read(dm, p, "Dependants"));
}

// Returns "Go" when nothing is missing, otherwise the message text itself, which the caller passes
// on as the verdict; the error box is shown even without a page, but focus moves only when the
// page has a control for that field.
std::string CheckForErrors(Tdm1& dm, Person p, TInfoPage* page) {
  auto missing = Missing(dm, p);
  if (!missing) return "Go";
  const char* message = core::PersonFieldMessage(*missing);
  ShowError(page, QString::fromUtf8(message));
  if (page)
    if (QWidget* w = page->Control(FieldOf(*missing))) w->setFocus(Qt::OtherFocusReason);
  return message;
}

// The person's derived information texts.
void SetInfoTexts(Tdm1& dm, Person p) {
  // Each derived text is built from the person's own columns and written back to them, so the
  // spouse's full name lands in SFullName2 while the first person's lands in FullName2.
  auto r = [&](const char* f) { return Read(dm, p, f); };
  Write(dm, p, "CityStateZip", core::CityStateZipText(r("City"), r("State"), r("Zip")));
  Write(dm, p, "dlbdate",
        core::LicenseAndBirthdayText(r("DriversLicense"), r("DriversLicense_State"), r("Birthday")));
  Write(dm, p, "DriversLicenseandState",
        core::LicenseAndStateText(r("DriversLicense"), r("DriversLicense_State")));
  Write(dm, p, "FullName", core::FullNameText(r("FirstName"), r("MiddleInitial"), r("LastName")));
  Write(dm, p, "FullName2", core::FullName2Text(r("FirstName"), r("MiddleInitial"), r("LastName")));
  Write(dm, p, "marrieddependants", core::MarriedDependantsText(r("MaritalStatus"), r("Dependants")));
}

// The city line is always rewritten; YearsEmployed2 is written only when YearsEmployedText yields
// a value, otherwise its stored text stays as it was.
void SetEmploymentTexts(Tdm1& dm, Person p) {
  auto r = [&](const char* f) { return Read(dm, p, f); };
  Write(dm, p, "ECityStateZip", core::CityStateZipText(r("ECity"), r("EState"), r("EZip")));
  if (auto years = core::YearsEmployedText(r("YearsEmployed"))) Write(dm, p, "YearsEmployed2", *years);
}

// The Client row's post. A refused post throws and leaves the row pending as typed.
void PostClient(Tdm1& dm) {
  // Does nothing on an inactive table; a refused post throws out of here to the caller's
  // SaveOrTell.
  if (dm.tblClient.Active()) dm.tblClient.Post();
}

bool SaveEmployment(Tdm1& dm, Person p, QWidget* page) {
  // Editing, derived texts and post all run inside SaveOrTell, so a refusal at any of them is told
  // on the page and gives false.
  return SaveOrTell(page, [&] {
    EnsureEditing(dm);
    SetEmploymentTexts(dm, p);
    PostClient(dm);
  });
}

// The statement's totals row, made once, with the date the statement was first saved.
void CreateSumvexRow(Tdm1& dm, const WizardHost& host) {
  // Returns without a row when there is no current statement id or the totals table is inactive.
  Table& s = dm.tblSumvex;
  // Without an id the row would belong to no statement; the post of a new statement failed.
  if (dm.CurrentClientId.empty() || !s.Active()) return;
  // A row whose ClientId is already set means the totals row exists, so a second save of the
  // statement adds none.
  if (!s.IsEmpty() && !s.FieldByName("ClientId").AsString().empty()) return;
  core::CivilDate today = host.Today ? host.Today() : core::LocalToday();
  // Checked before Append, so a failure here throws before any totals row is pending.
  core::RequireStatementRow(dm.db1, dm.CurrentClientId);  // not for a statement deleted meanwhile
  s.Append();
  s.FieldByName("ClientId").SetAsString(dm.CurrentClientId);
  s.FieldByName("Date").SetAsString(core::StatementDateText(today));
  // Copies the first person's FullName2, which SetInfoTexts wrote just before the Client post.
  s.FieldByName("Description").SetAsString(dm.tblClient.FieldByName("FullName2").AsString());
  s.Post();
}

// The filters and the current statement as they stood before a save, to be put back when its
// transaction rolls back.
struct Selection {
  // Snapshots the statement id and, for the Client table and each detail table, its filter and
  // filtered flag; filters[i] always belongs to tables[i].
  explicit Selection(Tdm1& dm) : id(dm.CurrentClientId) {
    tables.push_back(&dm.tblClient);
    for (Table* t : core::DetailTables(dm)) tables.push_back(t);
    for (Table* t : tables) filters.emplace_back(t->GetFilter(), t->Filtered());
  }
  void Restore(Tdm1& dm) const {
    dm.CurrentClientId = id;
    // First every unsaved row goes (the totals row the save was making), so that no re-read
    // below posts it.
    for (Table* t : tables)
      if (t->Active() && t->State() != DataSetState::Browse) t->Cancel();
    for (size_t i = 0; i < tables.size(); ++i) {
      Table& t = *tables[i];
      // Filtering is turned off before the old filter is set and only then given its old flag, so
      // the old filter is never applied under the flag the save left.
      t.SetFiltered(false);
      t.SetFilter(filters[i].first);
      t.SetFiltered(filters[i].second);
    }
  }
  std::string id;
  std::vector<Table*> tables;
  std::vector<std::pair<core::Filter, bool>> filters;
};

// The first person's row and, for a new statement, its totals row, in one transaction: a
// refusal of either stores neither, and the person's row is pending again as typed.
void SavePersonalInfo(Tdm1& dm, const WizardHost& host, TInfoPage* infoPage) {
  Table& c = dm.tblClient;
  EnsureEditing(dm);
  // JointStatement is written only from a page that has the joint choice, that is the first
  // person's information page; other callers leave the stored value alone.
  if (infoPage && infoPage->rbJointYes)
    Write(dm, Person::First, "JointStatement", infoPage->rbJointYes->isChecked() ? "Yes" : "No");
  SetInfoTexts(dm, Person::First);
  // Captured after the derived texts are written, so a restore brings back the typed values
  // together with their derived fields.
  const Table::PendingRow typed = c.Pending();
  // Taken before the post, since SelectStatement inside the transaction may change the id and
  // filters.
  const Selection before(dm);
  bool posted = false;
  try {
    core::Database::Transaction tx(dm.db1);
    c.Post();
    // Set only once the post succeeded: if Post itself throws, the row is still pending as typed
    // and there is nothing to restore.
    posted = true;
    core::SelectStatement(dm);
    CreateSumvexRow(dm, host);
    tx.Commit();
  } catch (...) {
    if (posted) {
      // Filters and current id go back first, then the typed row is pending again, so the user can
      // correct and save without retyping.
      before.Restore(dm);
      c.RestorePending(typed);
    }
    // Rethrown so the caller's SaveOrTell tells the user and reports the save refused.
    throw;
  }
}

// Runs a button's work; a database error that escapes it is told in the program's words, and
// the page stays as it is.
template <class F>
void Guard(QWidget* page, F&& f) {
  // Only DatabaseError is caught and shown here; any other exception passes on to the caller.
  try {
    f();
  } catch (const DatabaseError& e) {
    ShowDatabaseError(page, e);
  }
}

}  // namespace

// Same four tests as the silent validators, but with the error box and focus.
std::string CheckPersonalInfoForErrors(Tdm1& dm, TInfoPage* page) {
  return CheckForErrors(dm, Person::First, page);
}
std::string CheckSpouseInfoForErrors(Tdm1& dm, TInfoPage* page) {
  return CheckForErrors(dm, Person::Spouse, page);
}
// The silent validators return "Error" rather than a message, for callers that must not show a
// box.
std::string ValidatePersonalInfo(Tdm1& dm) { return Missing(dm, Person::First) ? "Error" : "Go"; }
std::string ValidateSpouseInfo(Tdm1& dm) { return Missing(dm, Person::Spouse) ? "Error" : "Go"; }

std::string UpdatePersonalInfo(Tdm1& dm, const WizardHost& host, TInfoPage* infoPage, QWidget* from) {
  // A failed check returns its message and saves nothing.
  std::string verdict = CheckPersonalInfoForErrors(dm, infoPage);
  if (verdict != "Go") return verdict;
  // The refusal message goes to the calling page when given, else to the information page.
  QWidget* page = from ? from : infoPage;
  return SaveOrTell(page, [&] { SavePersonalInfo(dm, host, infoPage); }) ? verdict : kSaveRefused;
}

// Unlike the first person's save, no transaction, no totals row and no JointStatement: only the
// spouse's derived texts and the post.
std::string UpdateSpouseInfo(Tdm1& dm, TInfoPage* page, QWidget* from) {
  std::string verdict = CheckSpouseInfoForErrors(dm, page);
  if (verdict != "Go") return verdict;
  bool saved = SaveOrTell(from ? from : page, [&] {
    EnsureEditing(dm);
    SetInfoTexts(dm, Person::Spouse);
    PostClient(dm);
  });
  return saved ? verdict : kSaveRefused;
}

bool UpdatePersonalEmployment(Tdm1& dm, QWidget* page) { return SaveEmployment(dm, Person::First, page); }
bool UpdateSpouseEmployment(Tdm1& dm, QWidget* page) { return SaveEmployment(dm, Person::Spouse, page); }
// The contacts posts write no derived fields and run no check.
bool PostPersonalContacts(Tdm1& dm, QWidget* page) { return SaveOrTell(page, [&] { PostClient(dm); }); }
bool PostSpouseContacts(Tdm1& dm, QWidget* page) { return SaveOrTell(page, [&] { PostClient(dm); }); }

std::string IsJointStatement(Tdm1& dm) {
  // Any other value, including an empty one or an inactive table, counts as "No".
  return Read(dm, Person::First, "JointStatement") == "Yes" ? "Yes" : "No";
}

// ---- the page frame ----

TPersonPage::TPersonPage(Tdm1& dm, WizardHostPtr host, Person person, const QString& caption)
    : TWizardWindow(dm, std::move(host), caption), binder_(dm.tblClient), person_(person) {}

// Keys are bare field names, without the spouse prefix.
QWidget* TPersonPage::Control(const std::string& field) const {
  auto it = controls_.find(field);
  return it == controls_.end() ? nullptr : it->second;
}
QLineEdit* TPersonPage::Edit(const std::string& field) const {
  return qobject_cast<QLineEdit*>(Control(field));
}
QComboBox* TPersonPage::List(const std::string& field) const {
  return qobject_cast<QComboBox*>(Control(field));
}

// Binds to the person's column but registers under the bare name, which is the name FieldOf
// produces for focusing.
QLineEdit* TPersonPage::BindEdit(int row, int col, const QString& label, const std::string& field,
                                 Case c) {
  QLineEdit* e = AddEdit(row, col, label);
  binder_.Bind(e, PersonColumn(person_, field), c);
  controls_[field] = e;
  return e;
}

QComboBox* TPersonPage::BindList(int row, int col, const QString& label, const std::string& field,
                                 const QStringList& items, Case c) {
  QComboBox* b = AddList(row, col, label, items);
  binder_.Bind(b, PersonColumn(person_, field), c);
  controls_[field] = b;
  return b;
}

// Cancel is added first and OK last as the default button; Previous exists only when asked for,
// otherwise btnPrevious stays null.
void TPersonPage::AddButtons(bool withPrevious) {
  btnCancel = AddButton(QStringLiteral("Cancel"));
  if (withPrevious) btnPrevious = AddButton(QStringLiteral("<< Previous"));
  btnNext = AddButton(QStringLiteral("Next >>"));
  btnOK = AddButton(QStringLiteral("OK"), true);
  // Each click runs through Guard, so a database error leaves the page open with its message
  // shown.
  connect(btnCancel, &QPushButton::clicked, this, [this] { Guard(this, [this] { btnCancelClick(); }); });
  connect(btnNext, &QPushButton::clicked, this, [this] { Guard(this, [this] { btnNextClick(); }); });
  connect(btnOK, &QPushButton::clicked, this, [this] { Guard(this, [this] { btnOKClick(); }); });
  if (btnPrevious)
    connect(btnPrevious, &QPushButton::clicked, this,
            [this] { Guard(this, [this] { btnPreviousClick(); }); });
  // Called after the buttons are in place.
  FinishLayout();
}

// Only the window's own show fills it: a spontaneous one (un-minimising) keeps what was typed.
void TPersonPage::showEvent(QShowEvent* e) {
  // A show the program requests reloads the controls from the current row; a spontaneous one, such
  // as un-minimising, keeps what was typed.
  if (!e->spontaneous()) binder_.Load();
  TWizardWindow::showEvent(e);
}

void TPersonPage::btnCancelClick() {
  // Discards the row's pending edits before the window goes.
  if (dm().tblClient.Active()) dm().tblClient.Cancel();
  WizardHostPtr h = hostPtr();
  // The after-cancel return is used only on pages that set the flag and only when the host
  // supplies it; otherwise ReturnToMain.
  Call(cancelReturnsAfterCancel_ && h->ReturnToMainAfterCancel ? h->ReturnToMainAfterCancel
                                                                : h->ReturnToMain);
  // Leave comes last, after the main window is back.
  Leave();
}

bool TPersonPage::SilentCheck() {
  return (person_ == Person::First ? ValidatePersonalInfo(dm()) : ValidateSpouseInfo(dm())) == "Go";
}

// Employment and contacts pages pass no information page, so their saves never rewrite
// JointStatement.
bool TPersonPage::SavePerson(TInfoPage* infoPage) {
  if (person_ == Person::First) return UpdatePersonalInfo(dm(), host(), infoPage, this) == "Go";
  return UpdateSpouseInfo(dm(), infoPage, this) == "Go";
}

// Shows the neighbour first and leaves after, so a window is always open.
template <class T>
void TPersonPage::MoveTo() {
  Tdm1& d = dm();
  WizardHostPtr h = hostPtr();
  // The row goes back into editing before the next page is created and loads its controls.
  if (d.tblClient.Active()) d.tblClient.Edit();
  ShowWizardWindow<T>(d, h);
  Leave();
}

// ---- information pages ----

TInfoPage::TInfoPage(Tdm1& dm, WizardHostPtr host, Person person)
    : TPersonPage(dm, std::move(host), person,
                  person == Person::First ? QStringLiteral("Personal Information")
                                          : QStringLiteral("Spouse's Information")) {
  QStringList states;
  for (const char* s : core::kStateCodes) states << QString::fromLatin1(s);
  QStringList marital{"Single", "Married", "Separated", "Widowed"};
  // The spouse's list starts with an empty entry, so a statement without a spouse can show no
  // status.
  if (person == Person::Spouse) marital.prepend(QString());

  // Both information pages show the statement's FullName2 in the header, not the spouse's
  // SFullName2.
  binder_.Display(lblFullName2, "FullName2");
  BindEdit(0, 0, "* First Name:", "FirstName");
  BindEdit(1, 0, "Middle Intitial:", "MiddleInitial", Case::Upper);
  BindEdit(2, 0, "*Last Name:", "LastName");
  BindEdit(3, 0, "Birth Date:", "Birthday")->setPlaceholderText("mm/dd/yyyy");
  BindEdit(4, 0, "Address:", "Address");
  BindEdit(5, 0, "City:", "City");
  BindList(6, 0, "State:", "State", states, Case::Upper);
  BindEdit(7, 0, "Zip Code:", "Zip");
  BindEdit(0, 1, "Social Security:", "SSN");
  BindEdit(1, 1, "Drivers License:", "DriversLicense");
  BindList(2, 1, "State:", "DriversLicense_State", states, Case::Upper);
  BindEdit(3, 1, "Phone:", "PersonalPhone");
  BindEdit(4, 1, "Email:", "Email");
  BindList(5, 1, "* Marital Status:", "MaritalStatus", marital);
  BindEdit(6, 1, "* Dependants:", "Dependants");
  // Only the first person's page has the joint choice; "No" is checked until the row is read at
  // show time.
  if (person == Person::First) {
    auto* box = new QWidget(this);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    rbJointYes = new QRadioButton("Yes", box);
    rbJointNo = new QRadioButton("No", box);
    auto* group = new QButtonGroup(box);
    group->addButton(rbJointYes);
    group->addButton(rbJointNo);
    rbJointNo->setChecked(true);
    row->addWidget(rbJointYes);
    row->addWidget(rbJointNo);
    row->addStretch(1);
    AddField(7, 1, "Joint Statement:", box);
  }
  // The personal page has no Previous button; the spouse's goes back to the personal contacts.
  AddButtons(person == Person::Spouse);
  // Cancel from either information page returns through ReturnToMainAfterCancel.
  cancelReturnsAfterCancel_ = true;
}

void TInfoPage::showEvent(QShowEvent* e) {
  TPersonPage::showEvent(e);
  // Runs after the base class has loaded the controls; "Yes" in the row checks Yes, any other
  // value checks No.
  if (rbJointYes && !e->spontaneous()) {
    if (Read(dm(), Person::First, "JointStatement") == "Yes") rbJointYes->setChecked(true);
    else rbJointNo->setChecked(true);
  }
}

TfrmPersonalInfo::TfrmPersonalInfo(Tdm1& dm, WizardHostPtr host)
    : TInfoPage(dm, std::move(host), Person::First) {
  setObjectName("frmPersonalInfo");
}

void TfrmPersonalInfo::btnOKClick() {
  // A failed check or refused save keeps the page open; only a successful save returns to the main
  // window.
  if (!SavePerson(this)) return;
  WizardHostPtr h = hostPtr();
  Call(h->ReturnToMain);
  Leave();
}

void TfrmPersonalInfo::btnNextClick() {
  if (SavePerson(this)) MoveTo<TfrmPersonalEmployment>();
}

TfrmSpouseInfo::TfrmSpouseInfo(Tdm1& dm, WizardHostPtr host)
    : TInfoPage(dm, std::move(host), Person::Spouse) {
  setObjectName("frmSpouseInfo");
}

void TfrmSpouseInfo::btnOKClick() {
  if (!SavePerson(this)) return;
  WizardHostPtr h = hostPtr();
  Call(h->ReturnToMain);
  Leave();
}

void TfrmSpouseInfo::btnNextClick() {
  if (SavePerson(this)) MoveTo<TfrmSpouseEmployment>();
}

void TfrmSpouseInfo::btnPreviousClick() {
  // Going back from the spouse's information also saves it first.
  if (SavePerson(this)) MoveTo<TfrmPersonalContacts>();
}

// ---- employment pages ----

TEmploymentPage::TEmploymentPage(Tdm1& dm, WizardHostPtr host, Person person)
    : TPersonPage(dm, std::move(host), person,
                  person == Person::First ? QStringLiteral("Personal Employment")
                                          : QStringLiteral("Spouse's Employment")) {
  QStringList states;
  for (const char* s : core::kStateCodes) states << QString::fromLatin1(s);
  // Employment and contacts headers show the person's own full name, SFullName2 for the spouse.
  binder_.Display(lblFullName2, PersonColumn(person, "FullName2"));
  BindEdit(0, 0, "Employer:", "Employer");
  BindEdit(1, 0, "Position:", "Position");
  BindEdit(2, 0, "Years Employed:", "YearsEmployed");
  BindEdit(3, 0, "Business Phone:", "BusinessPhone");
  BindEdit(0, 1, "Employer's Address:", "EAddress");
  BindEdit(1, 1, "City:", "ECity");
  BindList(2, 1, "State:", "EState", states, Case::Upper);
  BindEdit(3, 1, "Zip:", "EZip");
  AddButtons(true);
}

TfrmPersonalEmployment::TfrmPersonalEmployment(Tdm1& dm, WizardHostPtr host)
    : TEmploymentPage(dm, std::move(host), Person::First) {
  setObjectName("frmPersonalEmployment");
}

void TfrmPersonalEmployment::btnOKClick() {
  if (!UpdatePersonalEmployment(dm(), this)) return;
  WizardHostPtr h = hostPtr();
  Call(h->ReturnToMain);
  Leave();
}

// Leaving by Next or Previous saves the person; the employment texts are brought up to date
// with that save too, so the stored row never keeps a stale city line or years text.
void TfrmPersonalEmployment::btnNextClick() {
  // A failed silent check stops here without any message.
  if (!SilentCheck()) return;
  // The employment texts are written before SavePerson, so its post stores them along with the
  // person's derived texts.
  Guard(this, [this] {
    EnsureEditing(dm());
    SetEmploymentTexts(dm(), Person::First);
  });
  // SavePerson runs the messaged check and the post; a refusal keeps the page open.
  if (SavePerson()) MoveTo<TfrmPersonalContacts>();
}

void TfrmPersonalEmployment::btnPreviousClick() {
  if (!SilentCheck()) return;
  Guard(this, [this] {
    EnsureEditing(dm());
    SetEmploymentTexts(dm(), Person::First);
  });
  if (SavePerson()) MoveTo<TfrmPersonalInfo>();
}

TfrmSpouseEmployment::TfrmSpouseEmployment(Tdm1& dm, WizardHostPtr host)
    : TEmploymentPage(dm, std::move(host), Person::Spouse) {
  setObjectName("frmSpouseEmployment");
}

void TfrmSpouseEmployment::btnOKClick() {
  if (!UpdateSpouseEmployment(dm(), this)) return;
  WizardHostPtr h = hostPtr();
  Call(h->ReturnToMain);
  Leave();
}

void TfrmSpouseEmployment::btnNextClick() {
  // Same order as the first person's: silent check, employment texts, then the spouse's save.
  if (!SilentCheck()) return;
  Guard(this, [this] {
    EnsureEditing(dm());
    SetEmploymentTexts(dm(), Person::Spouse);
  });
  if (SavePerson()) MoveTo<TfrmSpouseContacts>();
}

void TfrmSpouseEmployment::btnPreviousClick() {
  if (!SilentCheck()) return;
  Guard(this, [this] {
    EnsureEditing(dm());
    SetEmploymentTexts(dm(), Person::Spouse);
  });
  if (SavePerson()) MoveTo<TfrmSpouseInfo>();
}

// ---- contacts pages ----

TContactsPage::TContactsPage(Tdm1& dm, WizardHostPtr host, Person person)
    : TPersonPage(dm, std::move(host), person,
                  person == Person::First ? QStringLiteral("Personal Contacts")
                                          : QStringLiteral("Spouse's Contacts")) {
  binder_.Display(lblFullName2, PersonColumn(person, "FullName2"));
  BindEdit(0, 0, "Accountant:", "Accountant");
  BindEdit(0, 1, "Phone:", "AccountantPhone");
  BindEdit(1, 0, "Attorney:", "Attorney");
  BindEdit(1, 1, "Phone:", "AttorneyPhone");
  BindEdit(2, 0, "Banker:", "Banker");
  BindEdit(2, 1, "Phone:", "BankerPhone");
  BindEdit(3, 0, "Investment Advisor:", "Advisor");
  BindEdit(3, 1, "Phone:", "AdvisorPhone");
  AddButtons(true);
}

TfrmPersonalContacts::TfrmPersonalContacts(Tdm1& dm, WizardHostPtr host)
    : TContactsPage(dm, std::move(host), Person::First) {
  setObjectName("frmPersonalContacts");
  // Cancel from the personal contacts returns through ReturnToMainAfterCancel.
  cancelReturnsAfterCancel_ = true;
}

void TfrmPersonalContacts::btnOKClick() {
  if (!PostPersonalContacts(dm(), this)) return;
  WizardHostPtr h = hostPtr();
  Call(h->ReturnToMain);
  Leave();
}

void TfrmPersonalContacts::btnNextClick() {
  if (!SilentCheck() || !SavePerson()) return;
  // A joint statement continues to the spouse's pages; otherwise the wizard ends at the cash entry
  // page.
  if (IsJointStatement(dm()) == "Yes") {
    MoveTo<TfrmSpouseInfo>();
    return;
  }
  WizardHostPtr h = hostPtr();
  // When no cash page opens, the host's ReturnToMain brings the main window back before this page
  // leaves.
  OpenOrReturn(h->OpenCash);
  Leave();
}

void TfrmPersonalContacts::btnPreviousClick() {
  if (SilentCheck() && SavePerson()) MoveTo<TfrmPersonalEmployment>();
}

TfrmSpouseContacts::TfrmSpouseContacts(Tdm1& dm, WizardHostPtr host)
    : TContactsPage(dm, std::move(host), Person::Spouse) {
  setObjectName("frmSpouseContacts");
}

void TfrmSpouseContacts::btnOKClick() {
  if (!PostSpouseContacts(dm(), this)) return;
  WizardHostPtr h = hostPtr();
  Call(h->ReturnToMain);
  Leave();
}

void TfrmSpouseContacts::btnNextClick() {
  if (!SilentCheck() || !SavePerson()) return;
  WizardHostPtr h = hostPtr();
  // The spouse's contacts are the last person page, so Next always goes on to the cash entry page
  // or back to the main window.
  OpenOrReturn(h->OpenCash);
  Leave();
}

void TfrmSpouseContacts::btnPreviousClick() {
  if (SilentCheck() && SavePerson()) MoveTo<TfrmSpouseEmployment>();
}

// Each opener creates the page on the Client row as it stands; the caller has already put that row
// into editing.
TfrmPersonalInfo* ShowPersonalInfo(Tdm1& dm, WizardHostPtr host) {
  return ShowWizardWindow<TfrmPersonalInfo>(dm, std::move(host));
}
TfrmPersonalEmployment* ShowPersonalEmployment(Tdm1& dm, WizardHostPtr host) {
  return ShowWizardWindow<TfrmPersonalEmployment>(dm, std::move(host));
}
TfrmPersonalContacts* ShowPersonalContacts(Tdm1& dm, WizardHostPtr host) {
  return ShowWizardWindow<TfrmPersonalContacts>(dm, std::move(host));
}
TfrmSpouseInfo* ShowSpouseInfo(Tdm1& dm, WizardHostPtr host) {
  return ShowWizardWindow<TfrmSpouseInfo>(dm, std::move(host));
}
TfrmSpouseEmployment* ShowSpouseEmployment(Tdm1& dm, WizardHostPtr host) {
  return ShowWizardWindow<TfrmSpouseEmployment>(dm, std::move(host));
}
TfrmSpouseContacts* ShowSpouseContacts(Tdm1& dm, WizardHostPtr host) {
  return ShowWizardWindow<TfrmSpouseContacts>(dm, std::move(host));
}

}  // namespace vtm::ui
