// The main window opens the output pages through its hooks; the pages call back into it.
#include "statement/ui/output_hooks_install.h"

#include <QPointer>

#include "statement/ui/backup_pages.h"
#include "statement/ui/form_hooks.h"
#include "statement/ui/info_page.h"
#include "statement/ui/main_window.h"
#include "statement/ui/print_page.h"

namespace vtm::ui {

void InstallOutputFormHooks() {
  FormHooks& k = Hooks();
  // The main window has selected the statement and checked that there is one.
  k.OpenPrint = [](TfrmMain& m) {
    QPointer<TfrmMain> main(&m);
    PrintHost host;
    host.ShowOverview = [main] { if (main) main->ShowMainOverview(); };
    ShowPrint(m.dm(), std::move(host), [main](QWidget* w) { if (main) main->ShowSubWindow(w); });
  };
  auto backupHost = [](TfrmMain& m) {
    QPointer<TfrmMain> main(&m);
    BackupHost host;
    host.ReturnToMain = [main] { if (main) main->ReturnToMain(); };
    host.CloseMain = [main] { if (main) main->close(); };
    return host;
  };
  k.OpenBackup = [backupHost](TfrmMain& m) { m.ShowSubWindow(new TfrmBackup(m.dm(), backupHost(m))); };
  k.OpenRestore = [backupHost](TfrmMain& m) { m.ShowSubWindow(new TfrmRestore(m.dm(), backupHost(m))); };
  k.OpenInfo = [](TfrmMain& m) {
    QPointer<TfrmMain> main(&m);
    m.ShowSubWindow(new TfrmInfo(InfoHost{[main] { if (main) main->ReturnToMain(); }}));
  };
  k.CheckUpdate = [](TfrmMain& m) { CheckForUpdate(&m); };
}

}  // namespace vtm::ui
