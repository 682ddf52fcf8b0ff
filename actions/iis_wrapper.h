// The IIS 7 road of the IIS commands: the wrapper library the engine carries, written once per
// run into the support folder as "ahadmin_wrapper.dll" and called export by export (each call
// loads and unloads it), and the run's IIS port that holds it and removes it at the run's end.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <span>
#include <string>

#include "engine/exec/run/ports.h"
#include "platform/iis/iis_server.h"

namespace wyx::actions {

inline constexpr const char* kIisWrapperFileName = "ahadmin_wrapper.dll";

class IisWrapper : public exec::IisPort {
 public:
  // `image`: the library's bytes (empty when the engine carries none: every call then answers
  // as for a missing export). The bytes must outlive the object.
  explicit IisWrapper(std::span<const unsigned char> image);
  ~IisWrapper() override;
  IisWrapper(const IisWrapper&) = delete;
  IisWrapper& operator=(const IisWrapper&) = delete;

  // UseIIS7: true when the machine's INetStp version (major x 10 + minor) is above 69; the first
  // true answer of the run writes the library into SUPPORTDIR. The library is told no host and
  // works on this machine, so a host that names another one takes the older road, where it is
  // an unreachable server as on IIS 6 (nothing here is changed for a script meant elsewhere).
  bool UseIIS7(exec::SetupRun& run, std::string_view host = "localhost");

  // The wrapper calls. A missing library or export gives each one's failure answer: "" for the
  // texts, false for the changes, 0 for SiteIndex, -1 for SiteState and NewSiteId.
  std::string SiteList();
  std::int32_t SiteIndex(const std::string& description);
  bool GetProperty(std::int32_t site, const std::string& folder, const std::string& property, std::string& value);
  bool SetProperty(std::int32_t site, const std::string& folder, const std::string& property,
                   const std::string& value);
  bool CreateSite(const iis::SiteRequest& request);
  bool CreateFolder(const iis::FolderRequest& request);
  bool DeleteFolder(std::int32_t site, const std::string& folder);
  bool DeleteSite(std::int32_t site);
  bool Control(std::int32_t site, std::int32_t operation);
  std::int32_t SiteState(std::int32_t site);
  std::string AnonymousUserName();
  std::int32_t NewSiteId();

  // exec::IisPort: setting 59 (through the wrapper on IIS 7 and later), and the run's end.
  std::string AnonymousUser(exec::SetupRun& run) override;
  void EndRun() override;

  // The host file written in this run; empty before (or when it could not be written).
  const std::string& WrittenFile() const { return host_; }

 private:
  // Loads the written library, looks the export up and hands it to `call`; `missing` when the
  // library or the export is not there.
  template <class Fn, class Result, class Call>
  Result WithExport(const char* name, Result missing, Call call);
  void Write(const std::string& hostPath);

  std::span<const unsigned char> image_;
  bool attempted_ = false;  // the library is written at most once per run
  int fd_ = -1;             // the file this run wrote, kept open: it is the one loaded
  std::string host_;
};

// The IIS wrapper of the run (the run's IIS port; a run whose port is another gets one that
// carries no library).
IisWrapper& RunIisWrapper(exec::SetupRun& run);

}  // namespace wyx::actions
