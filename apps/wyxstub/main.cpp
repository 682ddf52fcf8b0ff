// wyxstub: the setup engine's program. Its image carries the setup script appended behind it;
// everything it does lives in SetupMain, and the process ends here with the engine's exit code.
#include "engine/exec/product_cache.h"
#include "engine/exec/startup.h"
#include "engine/support/file_routines.h"
#include "platform/ui/services.h"
#include "platform/ui_qt/qt_ui.h"

int main(int argc, char** argv) {
  // Windows when a display is there (or WYX_UI=qt), the headless journal otherwise; the
  // file controls list the run's machine root.
  if (wyx::ui::ChosenBackend() == wyx::ui::BackendKind::Qt)
    wyx::ui_qt::InstallQtUi([] { return &wyx::support::MachineRoot().files(); });
  wyx::exec::InstallProductCacheHooks();
  wyx::exec::EndProcess(wyx::exec::SetupMain(argc, argv));
}
