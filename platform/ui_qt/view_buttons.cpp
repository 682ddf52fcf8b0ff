// Qt views of the button family: push, bitmap and speed buttons, check boxes and radio buttons.
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include <map>
#include <type_traits>

#include "platform/ui_qt/form_views.h"

namespace wyx::ui_qt {

// When the pixmap is null the button keeps whatever icon and icon size it already had. Otherwise
// the icon size is set to the pixmap's own size, so the picture is shown at its native pixels
// rather than at the style's default icon size.
void ShowIcon(QAbstractButton* b, const QPixmap& pm) {
  if (pm.isNull()) return;
  b->setIcon(pm);
  b->setIconSize(pm.size());
}

namespace {

using Impl = QtFormBackend::Impl;

QWidget* NewPushButton(Impl& d, View& v, QWidget* parent) {
  auto* b = new QPushButton(parent);
  Component* cp = v.c;
  // Only the component pointer is captured, not the View. Because the receiver is the button, the
  // connection ends when the button is destroyed.
  QObject::connect(b, &QPushButton::clicked, b, [&d, cp] { d.Answer(*cp, "click"); });
  return b;
}

// Shared by every push-like class: it sets the caption and the default state, then returns the
// button so callers can add a glyph on top.
QPushButton* ApplyPushButton(Impl& d, View& v) {
  Component& c = *v.c;
  auto* b = static_cast<QPushButton*>(v.w);
  QString t = Q(c.GetString("Caption"));
  // The comparison skips setText when the caption is unchanged, so repeated applies leave the
  // widget untouched.
  if (b->text() != t) b->setText(t);
  // Every push button may become the default one while it has the focus, as on Windows: the
  // style then keeps room for the frame, and the frame follows the focus (ShowsAsDefault).
  b->setAutoDefault(true);
  // This is re-evaluated on every apply, so the default frame moves as ShowsAsDefault changes its
  // answer.
  b->setDefault(d.ShowsAsDefault(c));
  return b;
}

void ApplyBitBtn(Impl& d, View& v, bool) {
  Component& c = *v.c;
  QPushButton* b = ApplyPushButton(d, v);
  // A glyph of the component's own always wins; the Kind fallback below is consulted only when
  // this yields a null pixmap.
  QPixmap pm = PictureOf(c, "Glyph.Data", false, static_cast<int>(c.GetInt("NumGlyphs")));
  if (pm.isNull()) {
    // Without a glyph of its own, a kind shows the style's picture for it.
    static const std::map<std::string, QStyle::StandardPixmap> kinds = {
        {"bkOK", QStyle::SP_DialogOkButton}, {"bkCancel", QStyle::SP_DialogCancelButton},
        {"bkHelp", QStyle::SP_DialogHelpButton}, {"bkYes", QStyle::SP_DialogYesButton},
        {"bkNo", QStyle::SP_DialogNoButton}, {"bkClose", QStyle::SP_DialogCloseButton},
        {"bkAbort", QStyle::SP_BrowserStop}, {"bkRetry", QStyle::SP_BrowserReload},
        {"bkIgnore", QStyle::SP_DialogDiscardButton}, {"bkAll", QStyle::SP_DialogApplyButton}};
    auto it = kinds.find(c.GetString("Kind"));
    // A Kind missing from the table, such as "bkCustom", leaves pm null, so ShowIcon below keeps
    // the current icon.
    if (it != kinds.end()) pm = b->style()->standardIcon(it->second).pixmap(16, 16);
  }
  ShowIcon(b, pm);
}

QWidget* NewSpeedButton(Impl& d, View& v, QWidget* parent) {
  auto* b = new QToolButton(parent);
  Component* cp = v.c;
  // This is only a starting style; ApplySpeedButton chooses the real one from the glyph and
  // caption.
  b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  QObject::connect(b, &QToolButton::clicked, b, [&d, cp] { d.Answer(*cp, "click"); });
  return b;
}

void ApplySpeedButton(Impl&, View& v, bool) {
  Component& c = *v.c;
  auto* b = static_cast<QToolButton*>(v.w);
  QString t = Q(c.GetString("Caption"));
  if (b->text() != t) b->setText(t);
  b->setAutoRaise(c.GetBool("Flat"));
  QPixmap pm = PictureOf(c, "Glyph.Data", false, static_cast<int>(c.GetInt("NumGlyphs")));
  ShowIcon(b, pm);
  // No glyph gives text only; a glyph with an empty caption gives icon only; a glyph with a
  // caption puts the text beside it.
  b->setToolButtonStyle(pm.isNull() ? Qt::ToolButtonTextOnly : t.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
  // GroupIndex 0 makes the button non-checkable, and Qt ignores setChecked on a non-checkable
  // button, so Down shows only for grouped buttons.
  b->setCheckable(c.GetInt("GroupIndex") != 0);
  b->setChecked(c.GetBool("Down"));
}

// A check box or radio button: the model decides the check, so the widget shows it again.
template <class Button>
QWidget* NewCheckButton(Impl& d, View& v, QWidget* parent) {
  auto* b = new Button(parent);
  Component* cp = v.c;
  // With auto-exclusivity off, Qt never unchecks the sibling radios itself.
  if constexpr (std::is_same_v<Button, QRadioButton>) b->setAutoExclusive(false);  // the model unchecks the siblings
  QObject::connect(b, &Button::clicked, b, [&d, cp] {
    d.Answer(*cp, "click");
    // Re-applying right after the answer overwrites the check Qt toggled on click with the model's
    // state. When Find returns no view, nothing is re-applied.
    if (View* v = d.Find(*cp)) d.Apply(*v);
  });
  return b;
}

QAbstractButton* ApplyCheckButton(View& v, bool filled) {
  Component& c = *v.c;
  auto* b = static_cast<QAbstractButton*>(v.w);
  QString t = Q(c.GetString("Caption"));
  if (b->text() != t) b->setText(t);
  // RightToLeft mirrors the control so the indicator sits on the right with the caption to its
  // left; every other Alignment keeps the indicator on the left.
  b->setLayoutDirection(c.GetString("Alignment") == "taLeftJustify" ? Qt::RightToLeft : Qt::LeftToRight);
  b->setAutoFillBackground(filled);
  return b;
}

void ApplyCheckBox(Impl&, View& v, bool filled) {
  auto* cb = static_cast<QCheckBox*>(ApplyCheckButton(v, filled));
  cb->setTristate(v.c->GetBool("AllowGrayed"));
  std::string st = v.c->GetString("State");
  // Any State other than "cbGrayed" or "cbChecked" shows as unchecked.
  cb->setCheckState(st == "cbGrayed" ? Qt::PartiallyChecked : st == "cbChecked" ? Qt::Checked : Qt::Unchecked);
}

void ApplyRadio(Impl&, View& v, bool filled) { ApplyCheckButton(v, filled)->setChecked(v.c->GetBool("Checked")); }

}  // namespace

// Both check-box classes share one create/apply pair, and both radio classes share the other.
// TRzBmpButton shows its "up" bitmap through ShowIcon, so a missing bitmap leaves its icon
// unchanged.
std::vector<ViewClass> ButtonViews() {
  return {
      {.name = "TButton", .create = NewPushButton, .apply = [](Impl& d, View& v, bool) { ApplyPushButton(d, v); }},
      {.name = "TBitBtn", .create = NewPushButton, .apply = ApplyBitBtn},
      {.name = "TRzBmpButton", .create = NewPushButton,
       .apply = [](Impl& d, View& v, bool) { ShowIcon(ApplyPushButton(d, v), PictureOf(*v.c, "Bitmaps.Up.Data", false)); }},
      {.name = "TSpeedButton", .create = NewSpeedButton, .apply = ApplySpeedButton},
      {.name = "TCheckBox", .create = NewCheckButton<QCheckBox>, .apply = ApplyCheckBox},
      {.name = "TRzCheckBox", .create = NewCheckButton<QCheckBox>, .apply = ApplyCheckBox},
      {.name = "TRadioButton", .create = NewCheckButton<QRadioButton>, .apply = ApplyRadio},
      {.name = "TRzRadioButton", .create = NewCheckButton<QRadioButton>, .apply = ApplyRadio},
  };
}

}  // namespace wyx::ui_qt
