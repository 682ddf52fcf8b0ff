// The keyboard in Qt windows: the first focus, Tab and Shift+Tab in TabOrder, a radio group as
// one tab stop with arrows inside it, label accelerators, the default button's frame, and the
// frames of the border styles.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/event_loop.h"
#include "platform/ui/journal.h"
#include "platform/ui_qt/qt_app.h"
#include "platform/ui_qt/qt_forms.h"
#include "platform/ui/dfm.h"
#include "tests/platform/ui/test_support.h"
#include "wizard/retry_forms.h"

namespace wyx::ui {
namespace {

using ui_qt::QtFormBackend;

class QtKeyboard : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    ui_qt::EnsureQtApplication();
    SetServices(HeadlessServices());
    qt_ = std::make_shared<QtFormBackend>();
  }
  void TearDown() override {
    for (auto& f : forms_) f->Hide();
    forms_.clear();
  }

  Form& Shown(std::unique_ptr<Form> form) {
    forms_.push_back(std::move(form));
    Form& f = *forms_.back();
    f.SetBackend(qt_);
    f.Show();
    QWidget* window = qt_->Window(f);
    window->activateWindow();
    for (int i = 0; i < 50 && !window->isActiveWindow(); ++i) QCoreApplication::processEvents();
    return f;
  }
  // The control whose widget holds the window's focus ("" none).
  std::string Focused(Form& f) {
    // The control whose widget is the focused one, or holds it nearest (a combo's edit).
    for (QWidget* w = qt_->Window(f)->focusWidget(); w; w = w->parentWidget())
      for (Component* c : f.Components())
        if (qt_->Widget(*c) == w) return c->Name();
    return "";
  }
  // A key pressed and released as the keyboard sends it to the focused control.
  void Press(Form& f, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
    QWidget* target = qt_->Window(f)->focusWidget();
    if (!target) target = qt_->Window(f);
    QKeyEvent press(QEvent::KeyPress, key, mods, text), release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
    QCoreApplication::processEvents();
  }

  std::shared_ptr<QtFormBackend> qt_;
  std::vector<std::unique_ptr<Form>> forms_;
};

// "Retry Download?": OK (tab order 0) has the first focus; Tab goes OK, Cancel, then the radio
// group's one stop (its checked button); an arrow moves inside the group and checks.
TEST_F(QtKeyboard, TabFollowsTabOrderAndARadioGroupIsOneStop) {
  Form& f = Shown(wizard::CreateRetryForm("TwyxProxyEx"));
  EXPECT_EQ(Focused(f), "BitBtn1");
  struct Step {
    int key;
    Qt::KeyboardModifiers mods;
    const char* focused;
  };
  const Step steps[] = {
      {Qt::Key_Tab, Qt::NoModifier, "BitBtn2"},      {Qt::Key_Tab, Qt::NoModifier, "Resume"},
      {Qt::Key_Tab, Qt::NoModifier, "BitBtn1"},      {Qt::Key_Backtab, Qt::ShiftModifier, "Resume"},
      {Qt::Key_Down, Qt::NoModifier, "NewCopy"},     {Qt::Key_Backtab, Qt::ShiftModifier, "BitBtn2"},
      {Qt::Key_Tab, Qt::NoModifier, "NewCopy"},      {Qt::Key_Up, Qt::NoModifier, "Resume"},
  };
  for (const Step& s : steps) {
    Press(f, s.key, s.mods);
    EXPECT_EQ(Focused(f), s.focused) << "after key " << s.key;
  }
  EXPECT_TRUE(f.FindComponent("Resume")->GetBool("Checked")) << "the arrow checked the button it went to";
  EXPECT_FALSE(f.FindComponent("NewCopy")->GetBool("Checked"));
}

// The proxy form: the first focus is the group's first edit; Alt+W is the label "Proxy
// Pass&word:", whose FocusControl takes the focus, so what is typed next goes there.
TEST_F(QtKeyboard, ALabelsAcceleratorFocusesItsFocusControl) {
  Form& f = Shown(wizard::CreateRetryForm("TwyxProxy"));
  EXPECT_EQ(Focused(f), "Server");
  Press(f, Qt::Key_W, Qt::AltModifier, "w");
  EXPECT_EQ(Focused(f), "Password");
  for (const char ch : std::string("abc")) Press(f, Qt::Key_A + (ch - 'a'), Qt::NoModifier, QString(QChar(ch)));
  EXPECT_EQ(f.FindComponent("Password")->GetString("Text"), "abc");
  EXPECT_EQ(f.FindComponent("Server")->GetString("Text"), "");
  // The label draws its letter underlined; Qt takes the "&" as the buddy's mnemonic.
  auto* label = qobject_cast<QLabel*>(qt_->Widget(*f.FindComponent("Label6")));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->buddy(), qt_->Widget(*f.FindComponent("Password")));
}

// A label with an accelerator but no FocusControl shows the letter underlined and its key does
// nothing: the focus stays, and the edit gets no letter.
TEST_F(QtKeyboard, ALabelWithoutAFocusControlOnlyUnderlinesItsLetter) {
  testing::PoolTemplateClass();
  auto form = std::make_unique<Form>("TPoolTemplate", "Dlg", ClassRegistry::DialogForm());
  LoadDfm(*form,
          ParseDfmText("object Dlg: TPoolTemplate\n  ClientWidth = 200\n  ClientHeight = 100\n"
                       "  object L: TLabel\n    Caption = '&Quiet'\n  end\n"
                       "  object E: TEdit\n    Top = 40\n    TabOrder = 0\n  end\nend\n",
                       "l.dfm"),
          "l.dfm");
  Form& f = Shown(std::move(form));
  auto* label = qobject_cast<QLabel*>(qt_->Widget(*f.FindComponent("L")));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), "<u>Q</u>uiet");
  EXPECT_EQ(label->textFormat(), Qt::RichText);
  EXPECT_EQ(Focused(f), "E");
  Press(f, Qt::Key_Q, Qt::AltModifier, "q");
  EXPECT_EQ(Focused(f), "E");
}

// The default button keeps its default frame while the focus is in an edit; another button
// focused takes it over, as on Windows.
TEST_F(QtKeyboard, TheDefaultButtonKeepsItsFrameWhileAnEditHasTheFocus) {
  Form& f = Shown(wizard::CreateRetryForm("TwyxProxy"));
  auto* yes = qobject_cast<QPushButton*>(qt_->Widget(*f.FindComponent("BitBtn1")));
  ASSERT_NE(yes, nullptr);
  ASSERT_EQ(Focused(f), "Server");
  EXPECT_TRUE(yes->isDefault());
  // The frame is drawn dark around the default button, where the other button shows its light
  // edge.
  const QImage framed = yes->grab().toImage();
  const QImage plain = qt_->Widget(*f.FindComponent("BitBtn2"))->grab().toImage();
  EXPECT_LT(qGray(framed.pixel(0, 0)), 0x80) << "the default frame";
  EXPECT_GT(qGray(plain.pixel(0, 0)), 0xC0) << "no frame on the other button";
  qt_->Widget(*f.FindComponent("BitBtn2"))->setFocus(Qt::TabFocusReason);
  QCoreApplication::processEvents();
  EXPECT_FALSE(yes->isDefault()) << "a focused button is the default one meanwhile";
  qt_->Widget(*f.FindComponent("Port"))->setFocus(Qt::TabFocusReason);
  QCoreApplication::processEvents();
  EXPECT_TRUE(yes->isDefault());
}

// A borderless form's window is its client area, whichever size its file gives.
TEST_F(QtKeyboard, ABorderlessFormsWindowIsItsClientArea) {
  testing::PoolTemplateClass();
  for (const char* sizes : {"  ClientWidth = 320\n  ClientHeight = 200\n", "  Width = 320\n  Height = 200\n"}) {
    auto form = std::make_unique<Form>("TPoolTemplate", "Dlg", ClassRegistry::DialogForm());
    LoadDfm(*form,
            ParseDfmText(std::string("object Dlg: TPoolTemplate\n  BorderStyle = bsNone\n  Position = poDesigned\n"
                                     "  Left = 352\n  Top = 284\n") +
                             sizes + "end\n",
                         "b.dfm"),
            "b.dfm");
    Form& f = Shown(std::move(form));
    EXPECT_EQ(f.GetInt("Width"), 320);
    EXPECT_EQ(f.GetInt("Height"), 200);
    QWidget* window = qt_->Window(f);
    EXPECT_EQ(window->size(), QSize(320, 200)) << sizes;
    EXPECT_EQ(window->pos(), QPoint(352, 284)) << sizes;
  }
}

}  // namespace
}  // namespace wyx::ui
