// The character set libarchive converts entry names to: the calling thread's locale. In the
// "C" locale a program starts in, a name outside ASCII (a UTF-16 name of a 7z archive, a UTF-8
// name of a zip or pax archive) cannot be converted, and the entry is lost; converting through
// iconv would also load a conversion module on every start. File names here are UTF-8, so while
// a call of the library runs the thread's locale is UTF-8, and the caller's callbacks run in the
// caller's own locale.
#ifndef WYX_PLATFORM_ARCHIVE_NAME_LOCALE_H
#define WYX_PLATFORM_ARCHIVE_NAME_LOCALE_H

#include <locale.h>

namespace wyx::archive {

// Makes the thread's locale UTF-8 for its lifetime (unchanged where the system has no UTF-8
// locale); nested guards keep the outermost caller's locale.
class Utf8Names {
 public:
  Utf8Names();
  ~Utf8Names();
  Utf8Names(const Utf8Names&) = delete;
  Utf8Names& operator=(const Utf8Names&) = delete;

 private:
  locale_t previous_ = locale_t(0);  // none: nothing to restore
};

// Inside a Utf8Names span: the caller's locale again for its lifetime (a callback's span).
class CallerLocale {
 public:
  CallerLocale();
  ~CallerLocale();
  CallerLocale(const CallerLocale&) = delete;
  CallerLocale& operator=(const CallerLocale&) = delete;

 private:
  locale_t caller_ = locale_t(0);
  locale_t inside_ = locale_t(0);  // none: nothing to restore
};

// Calls the caller's callback `f` with `args` in the caller's locale.
template <typename F, typename... Args>
auto CallInCallerLocale(F f, Args... args) {
  CallerLocale caller;
  return f(args...);
}

}  // namespace wyx::archive

#endif
