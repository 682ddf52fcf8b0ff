/* A library with the registration exports for the "Register Library" tests: each call appends
   "register" or "unregister" to the file named by WYX_TEST_REGISTER_LOG and succeeds; without
   that variable it fails as a registration does (E_FAIL). */
#include <stdio.h>
#include <stdlib.h>

static int Note(const char* what) {
  const char* file = getenv("WYX_TEST_REGISTER_LOG");
  FILE* out = file ? fopen(file, "a") : NULL;
  if (!out) return (int)0x80004005u;
  fprintf(out, "%s\n", what);
  fclose(out);
  return 0;
}

__attribute__((visibility("default"))) int DllRegisterServer(void) { return Note("register"); }
__attribute__((visibility("default"))) int DllUnregisterServer(void) { return Note("unregister"); }
