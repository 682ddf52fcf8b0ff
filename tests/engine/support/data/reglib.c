/* A library for the registration tests: each entry point appends its name to the file named by
   WYX_TEST_REGLIB_LOG and returns the number in WYX_TEST_REGLIB_RESULT (0 when unset). */
#include <stdio.h>
#include <stdlib.h>

static int Report(const char* what) {
  const char* log = getenv("WYX_TEST_REGLIB_LOG");
  if (log) {
    FILE* f = fopen(log, "a");
    if (f) {
      fprintf(f, "%s\n", what);
      fclose(f);
    }
  }
  const char* result = getenv("WYX_TEST_REGLIB_RESULT");
  return result ? (int)strtol(result, NULL, 0) : 0;
}

#ifdef WYX_WITH_ENTRIES
int DllRegisterServer(void) { return Report("register"); }
int DllUnregisterServer(void) { return Report("unregister"); }
#else
int SomethingElse(void) { return Report("other"); }
#endif
