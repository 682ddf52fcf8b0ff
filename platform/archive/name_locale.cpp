#include "platform/archive/name_locale.h"

namespace wyx::archive {
namespace {

// Made once and kept for the life of the process (the threads' locales may point at it).
locale_t Utf8() {
  static const locale_t utf8 = [] {
    // The folder's own name first: glibc then reads no alias table.
    locale_t l = ::newlocale(LC_CTYPE_MASK, "C.utf8", locale_t(0));
    if (l == locale_t(0)) l = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    if (l == locale_t(0)) l = ::newlocale(LC_CTYPE_MASK, "en_US.UTF-8", locale_t(0));
    return l;
  }();
  return utf8;
}

// The locale the library's outermost caller had, while one of its calls runs on this thread.
thread_local locale_t t_caller = locale_t(0);

}  // namespace

Utf8Names::Utf8Names() {
  if (t_caller != locale_t(0)) return;  // already inside a call
  const locale_t utf8 = Utf8();
  if (utf8 == locale_t(0)) return;
  previous_ = ::uselocale(utf8);
  t_caller = previous_;
}

Utf8Names::~Utf8Names() {
  if (previous_ == locale_t(0)) return;
  t_caller = locale_t(0);
  ::uselocale(previous_);
}

CallerLocale::CallerLocale() {
  if (t_caller == locale_t(0)) return;
  caller_ = t_caller;
  inside_ = ::uselocale(caller_);
  t_caller = locale_t(0);  // a call of the library made from the callback starts afresh
}

CallerLocale::~CallerLocale() {
  if (inside_ == locale_t(0)) return;
  t_caller = caller_;
  ::uselocale(inside_);
}

}  // namespace wyx::archive
