// The notification-area icon over the tray service: the shell's add / modify / delete calls
// become ShowIcon, SetTip and ShowBalloon; a balloon ends by the user or its time-out.
#include "wizard/tray_icon.h"

namespace wyx::wizard {

TTrayIcon::TTrayIcon(ui::TrayService& tray, ui::EventLoop& loop, std::string application_title,
                     std::string application_icon)
    : tray_(tray), loop_(loop), application_title_(std::move(application_title)),
      application_icon_(std::move(application_icon)) {
  hint_ = application_title_;
  tip_ = hint_.substr(0, kTipLength);
  Refresh();
}

TTrayIcon::~TTrayIcon() {
  if (timer_) loop_.RemoveTimer(timer_);
  if (balloon_timer_) loop_.RemoveTimer(balloon_timer_);
  if (in_shell_) tray_.ShowIcon(false);
}

// The notification data takes the current icon; a visible icon is modified in the shell.
void TTrayIcon::Refresh() {
  if (visible_) Modify();
}

// One modify call: the tip when it changed, and the balloon again while the info flag is set
// (so the flag must be cleared once the balloon has gone).
void TTrayIcon::Modify() {
  if (!in_shell_) return;
  if (tip_ != shown_tip_) {
    shown_tip_ = tip_;
    tray_.SetTip(tip_);
  }
  if (info_flag_) {
    tray_.ShowBalloon(balloon_title_.substr(0, kBalloonTitleLength), balloon_hint_.substr(0, kBalloonTextLength), static_cast<ui::BalloonIcon>(balloon_flags_), balloon_timeout_);
    if (balloon_timer_) loop_.RemoveTimer(balloon_timer_);
    // Where the shell gives no time-out notice of its own, the balloon's time-out ends it.
    balloon_timer_ = loop_.AddTimer(balloon_timeout_ > 0 ? balloon_timeout_ : 1,
                                    [this] { HandleMessage(TrayMessage::BalloonTimedOut); });
  }
}

void TTrayIcon::ResetCurrentIcon() { current_icon_ = icon_.empty() ? application_icon_ : icon_; }

bool TTrayIcon::SetVisible(bool visible) {
  if (visible == visible_) return true;
  if (visible && !tray_.Available()) return false;
  visible_ = visible;
  if (!animate_ || current_icon_.empty()) {
    ResetCurrentIcon();
    Refresh();
  }
  if (visible_) {
    tray_.ShowIcon(true);
    in_shell_ = true;
    shown_tip_.clear();
    Modify();
  } else if (in_shell_) {
    tray_.ShowIcon(false);
    in_shell_ = false;
  }
  UpdateTimer();
  return true;
}

void TTrayIcon::SetHint(const std::string& hint) {
  if (hint == hint_) return;
  hint_ = hint;
  tip_ = hint.substr(0, kTipLength);
  Refresh();
}

void TTrayIcon::SetBalloonHint(const std::string& text) {
  if (text == balloon_hint_) return;
  balloon_hint_ = text;
  Modify();
}

void TTrayIcon::SetBalloonTitle(const std::string& title) {
  if (title == balloon_title_) return;
  balloon_title_ = title;
  Modify();
}

void TTrayIcon::ShowBalloonHint() {
  info_flag_ = true;
  Modify();
}

void TTrayIcon::SetIcons(std::vector<std::string> icons) {
  icons_ = std::move(icons);
  if (icons_.empty()) {
    ResetCurrentIcon();
    Refresh();
  }
  UpdateTimer();
}

void TTrayIcon::SetIconIndex(int index) {
  if (index == icon_index_) return;
  icon_index_ = index;
  if (index >= 0 && static_cast<std::size_t>(index) < icons_.size()) current_icon_ = icons_[index];
  Refresh();
}

void TTrayIcon::SetAnimate(bool animate) {
  if (animate == animate_) return;
  animate_ = animate;
  if (!animate_ && !current_icon_.empty()) icon_ = current_icon_;
  UpdateTimer();
}

void TTrayIcon::SetAnimateInterval(int ms) {
  animate_interval_ = ms;
  if (timer_) loop_.SetTimerInterval(timer_, ms);
}

// The animation timer runs exactly while an animated icon with frames is visible.
void TTrayIcon::UpdateTimer() {
  bool run = animate_ && visible_ && !icons_.empty();
  if (run && !timer_) timer_ = loop_.AddTimer(animate_interval_, [this] { DoOnAnimate(); });
  if (!run && timer_) {
    loop_.RemoveTimer(timer_);
    timer_ = 0;
  }
}

void TTrayIcon::DoOnAnimate() {
  if (OnAnimate) OnAnimate();
  int next = static_cast<int>(icons_.size()) > icon_index_ + 1 ? icon_index_ + 1 : 0;
  // Setting the same index again still shows its frame (a single-frame list).
  if (next == icon_index_ && next < static_cast<int>(icons_.size())) current_icon_ = icons_[next];
  SetIconIndex(next);
  Refresh();
}

void TTrayIcon::HandleMessage(TrayMessage message, int x, int y, unsigned keys) {
  auto shift = [&](unsigned button) { return (keys & (ssShift | ssCtrl | ssAlt)) | button; };
  switch (message) {
    case TrayMessage::MouseMove:
      if (OnMouseMove) OnMouseMove(shift(0), x, y);
      break;
    case TrayMessage::LeftDown:
      if (OnMouseDown) OnMouseDown(TMouseButton::mbLeft, shift(ssLeft), x, y);
      clicked_ = true;
      break;
    case TrayMessage::LeftUp:
      if (clicked_) {
        clicked_ = false;
        if (OnClick) OnClick();
      }
      if (OnMouseUp) OnMouseUp(TMouseButton::mbLeft, shift(ssLeft), x, y);
      break;
    case TrayMessage::LeftDblClk:
    case TrayMessage::RightDblClk:
    case TrayMessage::MiddleDblClk:
      if (OnDblClick) OnDblClick();
      break;
    case TrayMessage::RightDown:
      if (OnMouseDown) OnMouseDown(TMouseButton::mbRight, shift(ssRight), x, y);
      break;
    case TrayMessage::RightUp:
      if (OnMouseUp) OnMouseUp(TMouseButton::mbRight, shift(ssRight), x, y);
      if (PopupMenu) PopupMenu(x, y);
      break;
    case TrayMessage::MiddleDown:
      if (OnMouseDown) OnMouseDown(TMouseButton::mbMiddle, shift(ssMiddle), x, y);
      break;
    case TrayMessage::MiddleUp:
      if (OnMouseUp) OnMouseUp(TMouseButton::mbMiddle, shift(ssMiddle), x, y);
      break;
    case TrayMessage::BalloonHidden:
    case TrayMessage::BalloonTimedOut:
      info_flag_ = false;
      if (balloon_timer_) {
        loop_.RemoveTimer(balloon_timer_);
        balloon_timer_ = 0;
      }
      break;
  }
}

void TTrayIcon::TaskbarCreated() {
  if (!visible_) return;
  tray_.ShowIcon(true);
  in_shell_ = true;
  shown_tip_.clear();
  Modify();
}

void TTrayIcon::EndSession(bool ending) {
  if (ending && in_shell_) {
    tray_.ShowIcon(false);
    in_shell_ = false;
  }
}

}  // namespace wyx::wizard
