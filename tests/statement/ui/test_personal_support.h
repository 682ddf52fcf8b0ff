// Shared by the wizard, legal and login page tests: one application object, a fresh statement
// database per test, typing into controls as a user does, finding open windows, screenshots.
#pragma once

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <string>
#include <vector>

#include "statement/ui/personal_host.h"
#include "tests/statement/core/fixture.h"
#include "tests/statement/ui/fake_prompter.h"
#include "tests/statement/ui/ui_fixture.h"

namespace vtmtest {

// The one application object of the test program (made by the main window tests' fixture).
inline QApplication& EnsureApp() { return vtmuitest::App(); }

// Types a whole text into an edit or an editable list, as keystrokes would (textEdited).
inline void Type(QLineEdit* edit, const QString& text) {
  edit->setText(text);
  emit edit->textEdited(text);
}
inline void Type(QComboBox* box, const QString& text) { Type(box->lineEdit(), text); }
inline void Pick(QComboBox* box, int index) {
  box->setCurrentIndex(index);
  emit box->activated(index);
}

// Runs the deferred deletions of closed windows.
inline void Flush() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

// The visible top-level windows of class T.
template <class T>
std::vector<T*> OpenWindows() {
  std::vector<T*> out;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) out.push_back(t);
  return out;
}

inline void CloseAllWindows() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* page = qobject_cast<vtm::ui::TWizardWindow*>(w)) page->Leave();
  Flush();
}

// Saves a picture of `w` as build/screenshots/<name>.png.
inline void Screenshot(QWidget* w, const QString& name) {
  QDir dir(QString::fromUtf8(WYX_BUILD_DIR) + "/screenshots");
  dir.mkpath(".");
  QCoreApplication::processEvents();
  if (w->layout()) w->layout()->activate();
  w->grab().save(dir.filePath(name + ".png"));
}

// A statement database, a prompter and a host that records what the pages asked of it.
class PageTest : public StatementDb {
 protected:
  void SetUp() override {
    EnsureApp();
    StatementDb::SetUp();
    auto h = std::make_shared<vtm::ui::WizardHost>();
    h->ReturnToMain = [this] { calls.push_back("ReturnToMain"); };
    h->ReturnToMainAfterCancel = [this] { calls.push_back("ReturnToMainAfterCancel"); };
    h->OpenCash = [this] { calls.push_back("OpenCash"); return true; };
    h->OpenExpenses = [this] { calls.push_back("OpenExpenses"); return true; };
    h->Today = [this] { return today; };
    host = h;
  }
  void TearDown() override { CloseAllWindows(); }

  vtm::ui::testing::FakePrompter prompter;
  std::vector<std::string> calls;
  vtm::core::CivilDate today{2010, 3, 15};
  vtm::ui::WizardHostPtr host;
};

}  // namespace vtmtest
