// wyxstub: the setup engine's program. Its image carries the setup script appended behind it;
// main fills the ports that plug the layers into the engine, makes the run's Windows root and
// hands both to SetupMain, chooses how windows are shown, and the process ends here with the
// engine's exit code.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include "actions/iis_commands.h"
#include "actions/iis_wrapper.h"
#include "actions/light_mode.h"
#include "actions/program_commands.h"
#include "apps/wyxstub/action_modules.h"
#include "apps/wyxstub/carried_iis_wrapper.h"
#include "apps/wyxstub/qt_module.h"
#include "engine/exec/run/command_registry.h"
#include "engine/exec/run/ports.h"
#include "engine/exec/run/process_end.h"
#include "engine/exec/services/product_cache.h"
#include "engine/exec/run/setup_languages.h"
#include "engine/exec/run/startup.h"
#include "platform/ui/services.h"
#include "platform/ui/window_registration.h"
#include "platform/win/root.h"
#include "wizard/dialog_engine.h"
#include "wizard/language_form.h"
#include "wizard/pool_scheduler.h"
#include "wizard/retry_forms.h"
#include "wizard/startup_forms.h"

int main(int argc, char** argv) {
  using namespace wyx;
  // wyx.lib's readers turn every entry's time to local time; with TZ unset glibc checks
  // /etc/localtime again on each conversion. Naming the zone glibc would pick anyway keeps the
  // zone and reads the file once. Set here, before any thread exists, because setenv races
  // with every other thread that reads the environment.
  if (!std::getenv("TZ")) ::setenv("TZ", ":/etc/localtime", 0);

  // The run's machine, made before the run so that the layers showing windows can share it.
  std::shared_ptr<win::Root> root;
  try {
    root = std::shared_ptr<win::Root>(win::Root::FromEnvironment());
  } catch (const std::exception& e) {  // main: a WYX_ROOT that cannot be used ends the process
    std::fprintf(stderr, "wyxstub: %s\n", e.what());
    exec::EndProcess(exec::kExitRuntimeError);
  }

  // The engine's forms are top-level windows of the machine while they exist.
  ui::RegisterFormWindows(root->dir());
  // The program runners and the light-mode run are built here beside the engine's command families.
  actions::RegisterProgramCommands(exec::Commands());
  actions::RegisterLightModeCommand(exec::Commands());
  actions::RegisterIisCommands(exec::Commands());

  // Windows when a display is there (or WYX_UI=qt), the headless journal otherwise; the file
  // controls list the run's machine. The Qt module is loaded only when a window is shown.
  if (ui::ChosenBackend() == ui::BackendKind::Qt) stub::InstallQtModule([root] { return &root->files(); });

  exec::Ports ports;
  ports.cache = std::make_shared<exec::ProductCachePort>();
  ports.cacheTidier = std::make_shared<exec::ProductCacheTidier>();
  ports.process = std::make_shared<exec::ProcessEnd>();
  // The wizard's dialogs: one engine is both the dialogs port and the start-up's preload.
  auto dialogs = std::make_shared<wizard::DialogEngine>();
  ports.dialogs = dialogs;
  ports.dialogPreload = dialogs;
  // The splash and the preparing form while the start-up loads.
  ports.startupForms = std::make_shared<wizard::StartupFormSet>(root->profile().major, root->profile().minor);
  // The retry forms of a failed media download or extraction pause the dialog's progress.
  ports.retryForms =
      std::make_shared<wizard::RetryFormSet>([dialogs](bool paused) { dialogs->SetProgressPaused(paused, false); });
  ports.tray = dialogs;  // the pool form's tray icon and the wizard's InTray
  ports.scheduler = std::make_shared<wizard::PoolTaskScheduler>(dialogs);  // its TaskScheduler
  // The setup languages, chosen on the language form.
  ports.language = std::make_shared<exec::SetupLanguages>(std::make_shared<wizard::LanguageForm>());
  // The installation actions: the installer and the web downloads, each loaded from its module
  // beside the engine when a run first needs it.
  stub::FillActionModulePorts(ports);
  // The IIS commands' side of the run (its wrapper library, carried in this image) and system
  // setting 59, the anonymous account of the machine's web service.
  ports.iis = std::make_shared<actions::IisWrapper>(stub::CarriedIisWrapper());

  exec::EndProcess(exec::SetupMain(argc, argv, std::move(ports), std::move(root)));
}
