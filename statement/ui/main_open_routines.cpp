// The main window's Open routines: the guards (a statement selected, a joint statement), the
// person, entry, legal, print, backup, restore and information windows, and the Info and Help
// hot spots.
#include "statement/ui/main_window.h"

#include "statement/core/db_functions.h"
#include "statement/ui/entry_pages.h"
#include "statement/ui/form_hooks.h"
#include "statement/ui/main_window_parts.h"
#include "statement/ui/prompts.h"

namespace vtm::ui {

using namespace mainwindow;

namespace {

const char* const kPersonalInfoRequired = "Personal Information must be entered before continuing.";
const char* const kSelectToPrint = "Please select a \"Financial Statement to Print\".";
const char* const kHelpComingSoon = "Video Tutorial Coming Soon!";
const char* const kPersonalOnly =
    "This is a \"PERSONAL\" Financial Statement: \n\r\"SPOUSE\" information is disabled.\n\r\n\rTo change the "
    "status to a \"JOINT\" Financial Statement, Open \"PERSONAL INFORMATION\" and click on \"Yes\" for \"Joint "
    "Financial Statement\".";

}  // namespace

// Passes only when IsStatementSelected answers exactly "Yes". Any other answer shows the Personal
// Information error, and the caller must stop.
bool TfrmMain::NeedsStatement() {
  if (core::IsStatementSelected(*dm_) == "Yes") return true;
  ShowPersonalInfoRequired();
  return false;
}

// Reads JointStatement of the current Client row, and only an exact "Yes" passes. A personal
// statement gets a warning prompt, not the error dialog that NeedsStatement shows.
bool TfrmMain::NeedsJoint() {
  if (dm_->tblClient.FieldText("JointStatement") == "Yes") return true;
  // The text is shown exactly as it stands, with its "\n\r" pairs, through the current prompter
  // rather than ShowError.
  CurrentPrompter().Show(this, PromptKind::Warning, kPersonalOnly);
  return false;
}

void TfrmMain::ShowPersonalInfoRequired() { ShowError(this, kPersonalInfoRequired); }

void TfrmMain::OpenPersonalInfo() {
  // The selection is read again before anything else. A DatabaseError (already shown by Attempt)
  // or a missing hook ends here, before the Client row is put into edit or append.
  if (!Attempt([this] { core::SelectStatement(*dm_); }) || !Hooks().OpenPersonalInfo) return;
  if (!Attempt([this] { core::EditOrAppendClient(*dm_); })) return;
  // The hook learns that this is a new statement only from EditMode being "Append". imAdd_UpClick
  // sets "Append", while imEdit_UpClick and the statement page's links set "Edit".
  Hooks().OpenPersonalInfo(*this, dm_->EditMode == "Append");
}

// The checks run in order: a selected statement, then a joint statement for spouse pages only,
// then a registered hook. The Client row is put into edit or append only when all three pass, and
// the hook runs only if that step raised no DatabaseError.
void TfrmMain::OpenPersonPage(const std::function<void(TfrmMain&)>& hook, bool spouse) {
  if (!NeedsStatement()) return;
  if (spouse && !NeedsJoint()) return;
  if (!hook) return;
  if (Attempt([this] { core::EditOrAppendClient(*dm_); })) hook(*this);
}

void TfrmMain::OpenPersonalEmployment() { OpenPersonPage(Hooks().OpenPersonalEmployment, false); }
void TfrmMain::OpenPersonalContacts() { OpenPersonPage(Hooks().OpenPersonalContacts, false); }
void TfrmMain::OpenSpouseInfo() { OpenPersonPage(Hooks().OpenSpouseInfo, true); }
void TfrmMain::OpenSpouseEmployment() { OpenPersonPage(Hooks().OpenSpouseEmployment, true); }
void TfrmMain::OpenSpouseContacts() { OpenPersonPage(Hooks().OpenSpouseContacts, true); }

// The class name alone tells OpenEntryPage which entry page to open. A selected statement is the
// only check made here.
void TfrmMain::OpenEntry(const char* className) {
  if (!NeedsStatement()) return;
  OpenEntryPage(*this, className);
}

void TfrmMain::OpenCash() { OpenEntry("TfrmCash"); }
void TfrmMain::OpenInvestments() { OpenEntry("TfrmInvestments"); }
void TfrmMain::OpenRealEstate() { OpenEntry("TfrmRealEstate"); }
void TfrmMain::OpenAutos() { OpenEntry("TfrmAutos"); }
void TfrmMain::OpenLifeInsurance() { OpenEntry("TfrmLifeInsurance"); }
void TfrmMain::OpenPersonal() { OpenEntry("TfrmPersonal"); }
void TfrmMain::OpenBusiness() { OpenEntry("TfrmBusiness"); }
void TfrmMain::OpenOther() { OpenEntry("TfrmOther"); }
void TfrmMain::OpenBankLiabilities() { OpenEntry("TfrmBank_Liabilities"); }
void TfrmMain::OpenRealEstateLiabilities() { OpenEntry("TfrmRealEstate_Liabilities"); }
void TfrmMain::OpenCreditCardLiabilities() { OpenEntry("TfrmCreditCard_Liabilities"); }
void TfrmMain::OpenAutosLiabilities() { OpenEntry("TfrmAutos_Liabilities"); }
void TfrmMain::OpenTaxLiabilities() { OpenEntry("TfrmTax_Liabilities"); }
void TfrmMain::OpenOtherLiabilities() { OpenEntry("TfrmOther_Liabilities"); }
void TfrmMain::OpenContingentLiabilities() { OpenEntry("TfrmContingent_Liabilities"); }
void TfrmMain::OpenIncome() { OpenEntry("TfrmIncome"); }
void TfrmMain::OpenExpenses() { OpenEntry("TfrmExpenses"); }

void TfrmMain::OpenLegal() {
  if (!NeedsStatement()) return;
  if (Hooks().OpenLegal) Hooks().OpenLegal(*this);
}

void TfrmMain::OpenLegal2() {
  if (!NeedsStatement()) return;
  if (Hooks().OpenLegal2) Hooks().OpenLegal2(*this);
}

// Unlike the other guards, Print first reads the selection again. With no statement selected it
// warns and lifts the filters on every table; a failure of that unfilter is shown but changes
// nothing else.
void TfrmMain::OpenPrint() {
  if (!Attempt([this] { core::SelectStatement(*dm_); })) return;
  if (core::IsStatementSelected(*dm_) != "Yes") {
    CurrentPrompter().Show(this, PromptKind::Warning, kSelectToPrint);
    Attempt([this] { core::UnfilterAllTables(*dm_); });
    return;
  }
  if (Hooks().OpenPrint) Hooks().OpenPrint(*this);
}

// Backup, Restore and Info have no guard: they open whether or not a statement is selected, and do
// nothing when their hook is missing.
void TfrmMain::OpenBackup() {
  if (Hooks().OpenBackup) Hooks().OpenBackup(*this);
}

void TfrmMain::OpenRestore() {
  if (Hooks().OpenRestore) Hooks().OpenRestore(*this);
}

void TfrmMain::OpenInfo() {
  if (Hooks().OpenInfo) Hooks().OpenInfo(*this);
}

void TfrmMain::lblInfoClick() {
  // The hot spots open their page also when the selection could not be read again.
  Attempt([this] { core::SelectStatement(*dm_); });
  OpenInfo();
}

void TfrmMain::lblHelpClick() {
  // The hot spots open their page also when the selection could not be read again.
  Attempt([this] { core::SelectStatement(*dm_); });
  ShowInformation(this, kHelpComingSoon);
}

}  // namespace vtm::ui
