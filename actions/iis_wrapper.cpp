// The engine's side of the IIS wrapper library: writing the carried image out (exclusively, no
// link followed), loading it for each call, and keeping every text that crosses the boundary
// within the result buffer's size and NUL-terminated in both directions.
#include "actions/iis_wrapper.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "engine/exec/run/setup_run.h"
#include "engine/support/system_info.h"
#include "engine/support/trace_log.h"
#include "platform/iis/iis_store.h"
#include "platform/iis/wrapper/ahadmin_wrapper.h"
#include "platform/win/paths.h"
#include "platform/win/root.h"
#include "platform/win/text.h"

namespace wyx::actions {

namespace {

using iis::kWrapperTextLimit;

// A text the library can take: shorter than the limit and free of NUL (which would cut it
// short unseen). Anything else fails the call before the library sees it.
bool Fits(const std::string& text) {
  // The strict less-than leaves room for the terminating NUL. With a limit of N, a text of N-1
  // bytes plus its NUL fills the library's side exactly, and an N-byte text is refused. The find
  // check refuses any embedded NUL.
  return text.size() < static_cast<std::size_t>(kWrapperTextLimit) && text.find('\0') == std::string::npos;
}

template <class... Texts>
bool AllFit(const Texts&... texts) {
  // Fold over every argument: true only when each text fits. The && stops at the first text that
  // does not fit, and an empty pack gives true.
  return (Fits(texts) && ...);
}

// The result buffer the engine hands over, read back only up to its last byte whatever the
// library left in it.
class ResultBuffer {
 public:
  // Zero-filled to the full limit, so an export that writes nothing reads back as the empty text.
  ResultBuffer() : bytes_(kWrapperTextLimit, '\0') {}
  char* data() { return bytes_.data(); }
  // The size the export is told always equals the vector's length, so the library cannot be told
  // of more room than there is.
  std::int32_t size() const { return kWrapperTextLimit; }
  std::string Text() {
    // Forcing the last byte to NUL bounds the text even when the library filled every byte without
    // a terminator. The answer is then at most limit-1 bytes, and it is cut at the first NUL
    // found.
    bytes_.back() = '\0';
    return std::string(bytes_.data(), strnlen(bytes_.data(), bytes_.size()));
  }

 private:
  std::vector<char> bytes_;
};

// The exports take their switches as bytes: true becomes 1 and false becomes 0.
std::uint8_t Flag(bool b) { return b ? 1 : 0; }

}  // namespace

IisWrapper::IisWrapper(std::span<const unsigned char> image) : image_(image) {}

// The destructor also removes the written file. EndRun returns at once when no file is open, so a
// run that already ended it is not harmed by this second call.
IisWrapper::~IisWrapper() { EndRun(); }

bool IisWrapper::UseIIS7(exec::SetupRun& run, std::string_view host) {
  // Both checks come before anything is written. A false answer leaves attempted_ unset, so a
  // later call that passes both checks still writes the library.
  if (iis::GenerationOfVersion(support::GetIISVersion(run.Machine())) != iis::Generation::AppHost) return false;
  if (!iis::IsLocalHost(run.Root(), host)) return false;
  // Set before writing, so a failed write is not tried again within the run. Later calls still
  // answer true, and every export call then returns its failure answer because fd_ stays -1.
  if (!attempted_) {
    attempted_ = true;
    const std::string file = win::AddBackslash(run.variables.GetValue("SUPPORTDIR")) + kIisWrapperFileName;
    // This inner host shadows the parameter. A support path with no host place is only traced, and
    // nothing is written.
    if (auto host = run.Root().ToHostPath(file)) Write(host->string());
    else support::WriteTraceLog("The IIS wrapper library cannot be written to " + file);
  }
  return true;
}

void IisWrapper::Write(const std::string& hostPath) {
  // With no image, fd_ stays -1 and every wrapper call returns its failure answer without loading
  // anything.
  if (image_.empty()) {
    support::WriteTraceLog("This engine carries no IIS wrapper library");
    return;
  }
  // A file or link already at the name is never used: it is not the library this run carries.
  const int fd = ::open(hostPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
  // O_EXCL with O_NOFOLLOW fails for anything already at the name, a link included. fd_ and host_
  // then stay unset.
  if (fd < 0) {
    support::WriteTraceLog("The IIS wrapper library cannot be written to " + hostPath + ": " + std::strerror(errno));
    return;
  }
  std::size_t done = 0;
  // Writes until the whole image is out. EINTR is retried, while a zero write or any other error
  // stops the loop with done short.
  while (done < image_.size()) {
    const ssize_t n = ::write(fd, image_.data() + done, image_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  // Recorded even after a short write, so EndRun can find the partial file by its identity and
  // remove it.
  fd_ = fd;
  host_ = hostPath;
  if (done != image_.size()) {
    support::WriteTraceLog("The IIS wrapper library could not be written whole to " + hostPath);
    // A partial image is removed and closed at once. fd_ becomes -1, so no call loads it.
    EndRun();
  }
}

void IisWrapper::EndRun() {
  if (fd_ < 0) return;
  // Only the file this run wrote goes, not one put in its place since.
  struct stat own{}, now{};
  // fstat of the open descriptor is compared with lstat of the name. Only the same device and
  // inode prove the name is still this run's file. lstat does not follow links, so a link put at
  // the name never matches and is left alone.
  if (::fstat(fd_, &own) == 0 && ::lstat(host_.c_str(), &now) == 0 && own.st_dev == now.st_dev &&
      own.st_ino == now.st_ino)
    ::unlink(host_.c_str());
  ::close(fd_);
  // Reset so a second EndRun does nothing and WrittenFile reads empty.
  fd_ = -1;
  host_.clear();
}

template <class Fn, class Result, class Call>
Result IisWrapper::WithExport(const char* name, Result missing, Call call) {
  // No written library: the failure answer is returned without any load.
  if (fd_ < 0) return missing;
  // Through the descriptor this run wrote with: the file loaded is the one written.
  const std::string path = "/proc/self/fd/" + std::to_string(fd_);
  // RTLD_NOW resolves every symbol at load, so a missing dependency fails here rather than in
  // mid-call. The library is opened and closed again around each single call.
  void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* why = ::dlerror();
    // dlerror can return null, and "?" stands in then.
    support::WriteTraceLog("The IIS wrapper library cannot be loaded: " + std::string(why ? why : "?"));
    return missing;
  }
  Result result = missing;
  // An export that is not found leaves the failure answer in place, and the library is still
  // closed.
  if (auto fn = reinterpret_cast<Fn>(::dlsym(library, name))) result = call(fn);
  ::dlclose(library);
  return result;
}

std::string IisWrapper::SiteList() {
  ResultBuffer buffer;
  return WithExport<GetIISSiteListFn>("GetIISSiteList", std::string(), [&](GetIISSiteListFn fn) {
    // The export's own return value is not used: whatever text it left in the buffer is the
    // answer.
    fn(buffer.data(), buffer.size());
    return buffer.Text();
  });
}

std::int32_t IisWrapper::SiteIndex(const std::string& description) {
  // An unfit description gives 0, the same answer as a failed lookup, and nothing is loaded.
  if (!Fits(description)) return 0;
  return WithExport<GetIISSiteIndexFn>("GetIISSiteIndex", std::int32_t(0), [&](GetIISSiteIndexFn fn) {
    std::int32_t index = 0;
    // The index is taken only when the export reports success, so a failing export cannot hand
    // back a stale number.
    return fn(description.c_str(), &index) ? index : 0;
  });
}

bool IisWrapper::GetProperty(std::int32_t site, const std::string& folder, const std::string& property,
                             std::string& value) {
  // Set first so every failing path leaves the marker: an unfit text, a missing library or export,
  // or a failed export. Only success overwrites it.
  value = "!ERROR!";
  if (!AllFit(folder, property)) return false;
  ResultBuffer buffer;
  return WithExport<GetIISPropertyFn>("GetIISProperty", false, [&](GetIISPropertyFn fn) {
    if (!fn(site, folder.c_str(), property.c_str(), buffer.data(), buffer.size())) return false;
    value = buffer.Text();
    return true;
  });
}

bool IisWrapper::SetProperty(std::int32_t site, const std::string& folder, const std::string& property,
                             const std::string& value) {
  // The new value is checked along with the names, since it also crosses as a C string.
  if (!AllFit(folder, property, value)) return false;
  return WithExport<SetIISPropertyFn>("SetIISProperty", false, [&](SetIISPropertyFn fn) {
    return fn(site, folder.c_str(), property.c_str(), value.c_str()) != 0;
  });
}

bool IisWrapper::CreateSite(const iis::SiteRequest& r) {
  // Only the text fields are checked. Numbers and switches pass as they are.
  if (!AllFit(r.description, r.ip, r.hostHeader, r.port, r.sslPort)) return false;
  return WithExport<CreateIISSiteFn>("CreateIISSite", false, [&](CreateIISSiteFn fn) {
    return fn(r.description.c_str(), r.site, r.ip.c_str(), r.hostHeader.c_str(), r.port.c_str(), r.sslPort.c_str(),
              r.connectionTimeout, Flag(r.keepAlive), Flag(r.logging), Flag(r.enableAsp), Flag(r.allowExe),
              Flag(r.unlimited), Flag(r.extra), r.maxConnections, r.serverSize) != 0;
  });
}

bool IisWrapper::CreateFolder(const iis::FolderRequest& r) {
  if (!AllFit(r.folder, r.path, r.defaultDoc, r.footer, r.mimeMap, r.pool)) return false;
  return WithExport<CreateIISSiteFolderFn>("CreateIISSiteFolder", false, [&](CreateIISSiteFolderFn fn) {
    return fn(r.folder.c_str(), r.site, r.path.c_str(), Flag(r.readSource), Flag(r.read), Flag(r.write),
              Flag(r.browse), Flag(r.logVisits), Flag(r.indexed), r.applicationMode, r.executePermissions,
              Flag(r.enableDefaultDoc), r.defaultDoc.c_str(), r.footer.c_str(), Flag(r.anonymous), Flag(r.ntlm),
              Flag(r.basic), r.mimeMap.c_str(), r.pool.c_str()) != 0;
  });
}

bool IisWrapper::DeleteFolder(std::int32_t site, const std::string& folder) {
  if (!Fits(folder)) return false;
  return WithExport<DeleteIISSiteFolderFn>("DeleteIISSiteFolder", false, [&](DeleteIISSiteFolderFn fn) {
    return fn(site, folder.c_str()) != 0;
  });
}

bool IisWrapper::DeleteSite(std::int32_t site) {
  // No text crosses here, so there is no Fits check. The same holds for Control, SiteState and
  // NewSiteId.
  return WithExport<DeleteIISSiteFn>("DeleteIISSite", false, [&](DeleteIISSiteFn fn) { return fn(site) != 0; });
}

bool IisWrapper::Control(std::int32_t site, std::int32_t operation) {
  return WithExport<ControlIISSiteFn>("ControlIISSite", false,
                                      [&](ControlIISSiteFn fn) { return fn(site, operation) != 0; });
}

std::int32_t IisWrapper::SiteState(std::int32_t site) {
  // -1 stands both for a missing export and for a failed query, so callers cannot tell the two
  // apart.
  return WithExport<GetIISSiteStateFn>("GetIISSiteState", std::int32_t(-1), [&](GetIISSiteStateFn fn) {
    std::int32_t state = -1;
    return fn(site, &state) ? state : -1;
  });
}

std::string IisWrapper::AnonymousUserName() {
  ResultBuffer buffer;
  return WithExport<GetIISAnonUserFn>("GetIISAnonUser", std::string(), [&](GetIISAnonUserFn fn) {
    fn(buffer.data(), buffer.size());
    return buffer.Text();
  });
}

std::int32_t IisWrapper::NewSiteId() {
  return WithExport<GetIISUniqueAccountIDFn>("GetIISUniqueAccountID", std::int32_t(-1),
                                             [&](GetIISUniqueAccountIDFn fn) {
                                               std::int32_t number = -1;
                                               return fn(&number) ? number : -1;
                                             });
}

std::string IisWrapper::AnonymousUser(exec::SetupRun& run) {
  // The host comes from IISHOST. An older IIS or a host other than this machine takes the
  // WebService road.
  const std::string host = run.variables.GetValue("IISHOST");
  if (UseIIS7(run, host)) return AnonymousUserName();
  return iis::WebService(run.Root(), host).AnonymousUser();
}

IisWrapper& RunIisWrapper(exec::SetupRun& run) {
  // A run whose port is already this wrapper reuses it, so the library is written at most once per
  // run.
  if (auto* own = dynamic_cast<IisWrapper*>(run.ports.iis.get())) return *own;
  auto fresh = std::make_shared<IisWrapper>(std::span<const unsigned char>());
  IisWrapper& ref = *fresh;
  // The run's previous port is replaced. The returned reference stays valid while run.ports.iis
  // holds the object.
  run.ports.iis = std::move(fresh);
  return ref;
}

}  // namespace wyx::actions
