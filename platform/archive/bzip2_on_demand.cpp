// libbz2's three decompression calls, loaded the first time a bzip2 stream is read. The system's
// static libbz2 is not position-independent, so it cannot go into this library, and linking the
// shared one would make every setup's start open and map a library that few archives need.
#include <bzlib.h>
#include <dlfcn.h>

namespace {

struct Bzip2 {
  decltype(&BZ2_bzDecompressInit) init = nullptr;
  decltype(&BZ2_bzDecompress) decompress = nullptr;
  decltype(&BZ2_bzDecompressEnd) end = nullptr;
};

template <typename F>
F Symbol(void* handle, const char* name) {
  return reinterpret_cast<F>(::dlsym(handle, name));
}

// Loaded once; a missing library leaves every call failing with BZ_CONFIG_ERROR, which the
// readers report as a damaged stream instead of the process dying on an unresolved symbol.
const Bzip2* Library() {
  static const Bzip2 lib = [] {
    Bzip2 b;
    void* handle = ::dlopen("libbz2.so.1.0", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) handle = ::dlopen("libbz2.so.1", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return b;
    b.init = Symbol<decltype(b.init)>(handle, "BZ2_bzDecompressInit");
    b.decompress = Symbol<decltype(b.decompress)>(handle, "BZ2_bzDecompress");
    b.end = Symbol<decltype(b.end)>(handle, "BZ2_bzDecompressEnd");
    if (b.init == nullptr || b.decompress == nullptr || b.end == nullptr) return Bzip2{};
    return b;  // the library stays loaded for the life of the process
  }();
  return lib.init != nullptr ? &lib : nullptr;
}

}  // namespace

extern "C" {

int BZ2_bzDecompressInit(bz_stream* stream, int verbosity, int small) {
  const Bzip2* lib = Library();
  return lib != nullptr ? lib->init(stream, verbosity, small) : BZ_CONFIG_ERROR;
}

int BZ2_bzDecompress(bz_stream* stream) {
  const Bzip2* lib = Library();
  return lib != nullptr ? lib->decompress(stream) : BZ_CONFIG_ERROR;
}

int BZ2_bzDecompressEnd(bz_stream* stream) {
  const Bzip2* lib = Library();
  return lib != nullptr ? lib->end(stream) : BZ_CONFIG_ERROR;
}

}  // extern "C"
