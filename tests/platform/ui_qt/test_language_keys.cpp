// The language form in a real (offscreen) window: Enter answers OK, Escape and the window's
// close button answer Cancel, whatever control has the focus.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include "platform/ui/services.h"
#include "platform/ui_qt/qt_app.h"
#include "platform/ui_qt/qt_forms.h"
#include "wizard/language_form.h"

namespace wyx::ui {
namespace {

TEST(QtLanguageForm, EnterChoosesAndEscapeOrTheCloseButtonCancel) {
  if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
  ui_qt::EnsureQtApplication();
  SetServices(HeadlessServices());
  struct Case {
    const char* what;
    int key;  // 0: the close button
    bool chosen;
  };
  const Case cases[] = {{"Enter", Qt::Key_Return, true}, {"keypad Enter", Qt::Key_Enter, true},
                        {"Escape", Qt::Key_Escape, false}, {"close button", 0, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    auto qt = std::make_shared<ui_qt::QtFormBackend>();
    std::unique_ptr<Form> form = wizard::CreateLanguageForm(6, 1);
    form->SetBackend(qt);
    // The user acts once the window is up: the key goes to the focused language list.
    QTimer::singleShot(0, [&] {
      QWidget* window = qt->Window(*form);
      ASSERT_NE(window, nullptr);
      if (k.key == 0) {
        window->close();
        return;
      }
      QWidget* combo = qt->Widget(*form->FindComponent("LangCombo"));
      combo->setFocus(Qt::OtherFocusReason);
      QKeyEvent press(QEvent::KeyPress, k.key, Qt::NoModifier);
      QCoreApplication::sendEvent(combo, &press);
    });
    std::size_t selected = 1;
    EXPECT_EQ(wizard::RunLanguageForm(*form, {"English", "Deutsch", "Français"}, selected), k.chosen);
    EXPECT_EQ(selected, 1u);
  }
}

}  // namespace
}  // namespace wyx::ui
