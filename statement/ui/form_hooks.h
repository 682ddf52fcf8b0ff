// Hooks through which the main window and the entry pages open forms that live in other files of
// this module (person wizard, legal pages, login pages, printing, backup, information page).
// A hook is called after the main window's guards have passed; it creates its form and shows it
// through TfrmMain::ShowSubWindow. An empty hook opens nothing and the caller stays where it was.
#pragma once
#include <functional>
class QWidget;
namespace vtm::ui {
class TfrmMain;
// Forms that the main window opens but that live in their own files; empty hooks do nothing.
struct FormHooks {
  std::function<void(TfrmMain&, bool append)> OpenPersonalInfo;   // the person wizard (Add / Edit)
  std::function<void(TfrmMain&)> OpenLegal;                        // the first legal page
  std::function<void(TfrmMain&)> OpenSpouseInfo;                   // the spouse pages
  std::function<QWidget*(TfrmMain&)> CreateLoginPages;             // the login pages placed in the page stack
  std::function<void(TfrmMain&)> RunLoginStep;                     // start-up login step; empty: the user is let in

  // The other person pages. The contacts pages are also the cash page's Previous neighbours;
  // the Client row is already in editing when these run.
  std::function<void(TfrmMain&)> OpenPersonalEmployment;
  std::function<void(TfrmMain&)> OpenPersonalContacts;
  std::function<void(TfrmMain&)> OpenSpouseEmployment;
  std::function<void(TfrmMain&)> OpenSpouseContacts;
  std::function<void(TfrmMain&)> OpenLegal2;                       // the second legal page
  std::function<void(TfrmMain&)> OpenPrint;                        // the print page (statement already selected)
  std::function<void(TfrmMain&)> OpenBackup;
  std::function<void(TfrmMain&)> OpenRestore;
  std::function<void(TfrmMain&)> OpenInfo;                         // the information page
  std::function<void(TfrmMain&)> CheckUpdate;                      // the settings page's update check
};
FormHooks& Hooks();
}
