// The Windows code page of this process's locale, worked out once.
//
// The package database library asks libgsf for it before each text it converts between the
// package's code page and UTF-8 (every string of a package's string pool, when a package is
// opened and when a copy of it is written), and libgsf works it out anew each time: the
// environment read and a scan of its language table, several microseconds a text, which a
// package of 10,000 files asks for about 40,000 times. The locale of this process does not change
// while it runs (it sets none), so the first answer is every answer. This definition takes the
// place of libgsf's for the libraries this program loads, since the program exports it (see
// CMakeLists.txt).
#include <dlfcn.h>

extern "C" __attribute__((visibility("default"))) int gsf_msole_iconv_win_codepage(void) {
  static const int codepage = [] {
    using Lookup = int (*)(void);
    auto libgsf = reinterpret_cast<Lookup>(::dlsym(RTLD_NEXT, "gsf_msole_iconv_win_codepage"));
    return libgsf ? libgsf() : 1252;  // libgsf's own answer where it has no locale of its own
  }();
  return codepage;
}
