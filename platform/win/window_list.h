// The desktop's top-level windows, shared by every process of one WYX_ROOT ($WYX_ROOT/windows.db):
// each window with its class, title, visibility and owning process, in Z order. A window's close
// (WM_CLOSE) is a request its owner answers by destroying the window or declining; a process that
// ended without destroying its windows loses them at the next look.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wyx::win {

struct WindowInfo {
  int64_t handle = 0;
  std::string class_name;
  std::string title;
  bool visible = true;
  pid_t owner_pid = 0;
  std::string owner;  // the owning program's file name
};

// Every call is one transaction of its own; safe from several threads and processes.
class WindowList {
 public:
  // The list of the WYX_ROOT `root_dir` (the folder must exist).
  explicit WindowList(std::filesystem::path root_dir);

  // A new window of this process on top of the Z order; its handle (never reused).
  int64_t Create(std::string_view class_name, std::string_view title, bool visible = true);
  void SetTitle(int64_t handle, std::string_view title);
  void SetVisible(int64_t handle, bool visible);
  void BringToTop(int64_t handle);
  // The window goes (with any close request for it).
  void Destroy(int64_t handle);

  // The windows that exist, top of the Z order first (the desktop's child chain).
  std::vector<WindowInfo> List() const;
  std::optional<WindowInfo> Find(int64_t handle) const;

  // WM_CLOSE sent and answered: a window of this process is handed to the handler set with
  // SetLocalCloseHandler (on the caller's thread); another process's window gets a request
  // and the call waits until its owner destroyed the window or declined, the owner ended, or
  // `timeout_ms` passed (a hung owner). False when the window did not exist.
  bool SendClose(int64_t handle, int timeout_ms = 5000);

  // For owners: whether a close was requested for the window; DeclineClose answers "stays".
  bool CloseRequested(int64_t handle) const;
  void DeclineClose(int64_t handle);

 private:
  std::filesystem::path dir_;
};

// What a close of one of this process's own windows does (the UI layer closes its form). The
// handler runs on the thread that sends the close. Without one, such a close is declined.
void SetLocalCloseHandler(std::function<void(int64_t handle)> handler);

}  // namespace wyx::win
