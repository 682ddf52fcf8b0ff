// wyxstub: the setup engine's program. Its image carries the setup script appended behind it;
// everything it does lives in SetupMain, and the process ends here with the engine's exit code.
#include "engine/exec/product_cache.h"
#include "engine/exec/startup.h"

int main(int argc, char** argv) {
  wyx::exec::InstallProductCacheHooks();
  wyx::exec::EndProcess(wyx::exec::SetupMain(argc, argv));
}
