// The wizard's notification-area icon: tooltip, balloon tips, an icon animation over a list
// of frames, mouse events and a popup menu, shown through the tray service of platform/ui.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/event_loop.h"
#include "platform/ui/services.h"

namespace wyx::wizard {

enum class TBalloonFlags { bfNone = 0, bfInfo = 1, bfWarning = 2, bfError = 3 };
enum class TMouseButton { mbLeft, mbRight, mbMiddle };
// Shift state bits: Shift, Ctrl, Alt and the mouse button behind the message.
enum : unsigned { ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32 };

using TrayMessage = ui::TrayMessage;

// Limits of the notification data's text fields (without their terminating zero).
inline constexpr std::size_t kTipLength = 127, kBalloonTextLength = 255, kBalloonTitleLength = 63;

class TTrayIcon {
 public:
  // `application_title` is the default tooltip; `application_icon` stands in for an empty Icon.
  TTrayIcon(ui::TrayService& tray, ui::EventLoop& loop, std::string application_title,
            std::string application_icon = "application");
  ~TTrayIcon();
  TTrayIcon(const TTrayIcon&) = delete;
  TTrayIcon& operator=(const TTrayIcon&) = delete;

  // Adds or removes the icon. Where no notification area exists, adding fails softly: the
  // icon stays invisible, nothing else changes, and the result is false.
  bool SetVisible(bool visible);
  bool Visible() const { return visible_; }

  void SetHint(const std::string& hint);
  const std::string& Hint() const { return hint_; }
  void SetBalloonHint(const std::string& text);
  const std::string& BalloonHint() const { return balloon_hint_; }
  void SetBalloonTitle(const std::string& title);
  const std::string& BalloonTitle() const { return balloon_title_; }
  void SetBalloonTimeout(int ms) { balloon_timeout_ = ms; }
  int BalloonTimeout() const { return balloon_timeout_; }
  void SetBalloonFlags(TBalloonFlags flags) { balloon_flags_ = flags; }
  TBalloonFlags BalloonFlags() const { return balloon_flags_; }
  // Shows the balloon with the current text, title, icon and time-out.
  void ShowBalloonHint();
  bool BalloonShowing() const { return info_flag_; }

  const std::string& Icon() const { return icon_; }
  // The animation frames; none resets the current icon to Icon.
  void SetIcons(std::vector<std::string> icons);
  const std::vector<std::string>& Icons() const { return icons_; }
  void SetIconIndex(int index);
  int IconIndex() const { return icon_index_; }
  void SetAnimate(bool animate);
  bool Animate() const { return animate_; }
  void SetAnimateInterval(int ms);
  int AnimateInterval() const { return animate_interval_; }
  // The icon handed to the shell now.
  const std::string& CurrentIcon() const { return current_icon_; }
  // The tip passed on (cut to its field) and whether the tip flag is set.
  const std::string& PassedTip() const { return tip_; }

  // The popup menu, shown on a right-button release at the cursor (null: none).
  std::function<void(int x, int y)> PopupMenu;
  std::function<void()> OnClick, OnDblClick, OnAnimate;
  std::function<void(unsigned shift, int x, int y)> OnMouseMove;
  std::function<void(TMouseButton, unsigned shift, int x, int y)> OnMouseDown, OnMouseUp;

  // Messages of the icon's window.
  void HandleMessage(TrayMessage message, int x = 0, int y = 0, unsigned keys = 0);
  // The shell's taskbar was re-created (Explorer restarted): a visible icon is added again.
  void TaskbarCreated();
  // Shutdown or log-off: may go on; when it really happens the icon is removed.
  bool QueryEndSession() const { return true; }
  void EndSession(bool ending);

 private:
  void Refresh();
  void ResetCurrentIcon();
  void UpdateTimer();
  void DoOnAnimate();
  void Modify();

  ui::TrayService& tray_;
  ui::EventLoop& loop_;
  std::string application_title_, application_icon_;
  bool visible_ = false, animate_ = false, clicked_ = false, info_flag_ = false, in_shell_ = false;
  std::string hint_, tip_, shown_tip_, balloon_hint_, balloon_title_, icon_, current_icon_;
  int balloon_timeout_ = 3000;
  TBalloonFlags balloon_flags_ = TBalloonFlags::bfNone;
  std::vector<std::string> icons_;
  int icon_index_ = 0;
  int animate_interval_ = 1000;
  int timer_ = 0, balloon_timer_ = 0;
};

}  // namespace wyx::wizard
