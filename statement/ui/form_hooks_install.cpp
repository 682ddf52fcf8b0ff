// The statement wizard, the legal pages and the login pages, wired to the main window: their
// hosts call the main window's routines, and the main window opens them through its hooks.
#include "statement/ui/form_hooks_install.h"

#include <QPointer>

#include "statement/ui/entry_pages.h"
#include "statement/ui/form_hooks.h"
#include "statement/ui/legal_pages.h"
#include "statement/ui/login_pages.h"
#include "statement/ui/main_window.h"
#include "statement/ui/output_hooks_install.h"
#include "statement/ui/personal_pages.h"

namespace vtm::ui {
namespace {

WizardHostPtr HostFor(TfrmMain& main) {
  QPointer<TfrmMain> m(&main);
  auto h = std::make_shared<WizardHost>();
  h->ReturnToMain = [m] { if (m) m->ReturnToMain(); };
  h->ReturnToMainAfterCancel = [m] { if (m) m->ReturnToMainAfterCancel(); };
  h->OpenCash = [m] { return m && OpenEntryPage(*m, "TfrmCash") != nullptr; };
  h->OpenExpenses = [m] { return m && OpenEntryPage(*m, "TfrmExpenses") != nullptr; };
  h->ShowWindow = [m](QWidget* w) {
    if (m) {
      m->ShowSubWindow(w);
    } else {
      w->show();
    }
  };
  return h;
}

LoginHost LoginHostFor(TfrmMain& main) {
  QPointer<TfrmMain> m(&main);
  LoginHost h;
  h.SettingsMode = [m] { return m && m->SettingsTabActive == 1; };
  // The pages stand in the main window's page stack as its login page.
  h.ShowPages = [m] {
    if (m && m->tsLogin()) m->ShowPage(m->tsLogin());
  };
  h.LoggedIn = [m] {
    if (!m) return;
    m->LoginState = "In";
    m->EnableTabImages();
  };
  h.ShowOverview = [m] { if (m) m->ShowOverview(); };
  h.ShowSettings = [m] { if (m) m->ShowSettings(); };
  return h;
}

}  // namespace

void InstallStatementFormHooks() {
  FormHooks& k = Hooks();
  // The main window has selected the statement and put the Client row into editing.
  k.OpenPersonalInfo = [](TfrmMain& m, bool) { ShowPersonalInfo(m.dm(), HostFor(m)); };
  k.OpenPersonalEmployment = [](TfrmMain& m) { ShowPersonalEmployment(m.dm(), HostFor(m)); };
  k.OpenPersonalContacts = [](TfrmMain& m) { ShowPersonalContacts(m.dm(), HostFor(m)); };
  k.OpenSpouseInfo = [](TfrmMain& m) { ShowSpouseInfo(m.dm(), HostFor(m)); };
  k.OpenSpouseEmployment = [](TfrmMain& m) { ShowSpouseEmployment(m.dm(), HostFor(m)); };
  k.OpenSpouseContacts = [](TfrmMain& m) { ShowSpouseContacts(m.dm(), HostFor(m)); };
  k.OpenLegal = [](TfrmMain& m) { ShowLegal(m.dm(), HostFor(m)); };
  k.OpenLegal2 = [](TfrmMain& m) { ShowLegal2(m.dm(), HostFor(m)); };

  k.CreateLoginPages = [](TfrmMain& m) -> QWidget* { return new TLoginPages(m.dm(), LoginHostFor(m)); };
  k.RunLoginStep = [](TfrmMain& m) {
    if (auto* pages = qobject_cast<TLoginPages*>(m.tsLogin())) {
      pages->StartLogin();
      return;
    }
    // No login pages: the user is let in, as without a stored login.
    m.LoginState = "In";
    m.EnableTabImages();
    if (m.SettingsTabActive == 1) m.ShowSettings();
    else m.ShowOverview();
  };
  InstallOutputFormHooks();  // print, backup, restore, information page, update check
}

}  // namespace vtm::ui
