// The Qt backend's first paint of the sample setup's Welcome page: the designer file loaded
// and bound, the window built from the model and painted once (offscreen).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <QCoreApplication>
#include <QPixmap>
#include <QWidget>

#include "platform/ui/services.h"
#include "platform/ui_qt/qt_app.h"
#include "platform/ui_qt/qt_forms.h"
#include "platform/win/root.h"
#include "wizard/pool_template.h"

namespace {

void BM_WelcomeFirstPaint(benchmark::State& state) {
  // The last argument 0 keeps a platform the caller already set; it must be set before the Qt
  // application is created, which reads it at start.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  wyx::ui_qt::EnsureQtApplication();
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("wyx-bench-paint-" + std::to_string(getpid()));
  {
    auto root = std::make_shared<wyx::win::Root>(dir);
    // The aliasing constructor points at root's file system while sharing ownership of the whole
    // Root, so the backend keeps the Root alive.
    auto qt = std::make_shared<wyx::ui_qt::QtFormBackend>(std::shared_ptr<const wyx::win::FileSystem>(root, &root->files()));
    wyx::script::TVariableManager vars(false, true);
    vars.SetVariable("PRODUCTNAME", "Keyrook");
    vars.SetVariable("PRODUCTVERSION", "4.2.1");
    const std::string file = std::string(WYX_SOURCE_DIR) + "/examples/sample/support/Welcome.dfm";
    for (auto _ : state) {
      wyx::wizard::DialogSession session(vars, root->files(), wyx::ui::HeadlessServices());
      auto dialog = wyx::wizard::TPoolTemplate::CreateFromFile(session, file);
      // The backend is attached before binding and showing, so the window is built from the bound
      // model.
      dialog->Form().SetBackend(qt);
      dialog->BindControls();
      dialog->Form().Show();
      // Grabbing renders the window into a pixmap, which forces the first paint offscreen.
      QPixmap picture = qt->Window(dialog->Form())->grab();
      benchmark::DoNotOptimize(picture.width());
      // AllowClose is set before Hide each pass, so the form can be taken down before the next
      // iteration builds a new one.
      dialog->AllowClose = true;
      dialog->Form().Hide();
    }
  }
  // Runs once the scope has released root and the backend's share of it.
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_WelcomeFirstPaint)->Unit(benchmark::kMillisecond);

}  // namespace
