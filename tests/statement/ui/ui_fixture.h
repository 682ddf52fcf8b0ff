// A main window over a fresh database in its own temporary folder, a fake prompter, recording
// hooks, and helpers that add statements and fill entry pages as a user would.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QComboBox>
#include <QLineEdit>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "statement/core/db_functions.h"
#include "statement/core/totals.h"
#include "statement/ui/entry_pages.h"
#include "statement/ui/form_hooks.h"
#include "statement/ui/main_window.h"
#include "tests/statement/ui/fake_prompter.h"
#include "tests/support/temp_dir.h"

namespace vtmuitest {

namespace fs = std::filesystem;
using namespace vtm;
using namespace vtm::ui;

inline QApplication& App() {
  static int argc = 1;
  static char name[] = "test_vtm_ui";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    auto* a = new QApplication(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    return a;
  }();
  return *app;
}

// Runs what a return to the message loop would run, deferred deletions included.
inline void Flush() {
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

// Saves a picture of `w` for people to look at, and checks that it shows the page: the widget's
// size, and drawn content rather than one blank face (many colours, none covering nearly all).
inline void SavePicture(QWidget* w, const QString& file) {
  const QImage image = w->grab().toImage();
  EXPECT_TRUE(image.save(file)) << file.toStdString();
  EXPECT_EQ(image.size(), w->size()) << file.toStdString();
  std::map<QRgb, long> colours;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) ++colours[image.pixel(x, y)];
  long most = 0;
  for (const auto& [rgb, n] : colours) most = std::max(most, n);
  EXPECT_GE(colours.size(), 8u) << file.toStdString() << ": a blank picture";
  EXPECT_LT(most, static_cast<long>(image.width()) * image.height() * 97 / 100) << file.toStdString();
}

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    db_ = dir_ + "/vtm.ABS";
    core::Database::CreateFromSchema(db_);
    setenv("VTM_DATABASE", db_.c_str(), 1);
    Hooks() = FormHooks{};
  }
  void TearDown() override {
    main_.reset();
    Flush();
    // No page outlives the main window and its data module.
    for (QWidget* w : QApplication::topLevelWidgets())
      EXPECT_EQ(qobject_cast<TfrmEntryPage*>(w), nullptr) << "left open: " << w->objectName().toStdString();
    Hooks() = FormHooks{};
    unsetenv("VTM_DATABASE");
  }

  // The main window; `show` runs its start (orphan removal, login step, overview).
  TfrmMain& Main(bool show = true) {
    if (!main_) {
      main_ = std::make_unique<TfrmMain>();
      if (show) {
        main_->show();
        Flush();
      }
    }
    return *main_;
  }
  core::Tdm1& dm() { return main_->dm(); }

  // A statement (Client row and its Sumvex row); returns its Id.
  std::string AddStatement(const std::string& last, const std::string& first, bool joint = false) {
    core::Table& c = dm().tblClient;
    core::UnfilterAllTables(dm());
    c.Append();
    c.FieldByName("LastName").SetAsString(last);
    c.FieldByName("FirstName").SetAsString(first);
    c.FieldByName("FullName2").SetAsString(first + " " + last);
    c.FieldByName("JointStatement").SetAsString(joint ? "Yes" : "No");
    c.Post();
    std::string id = c.FieldByName("Id").AsString();
    core::Table& s = dm().tblSumvex;
    s.Append();
    s.FieldByName("ClientId").SetAsString(id);
    s.Post();
    core::UnfilterAllTables(dm());
    return id;
  }

  // Makes the statement current as the statement page does.
  void Select(const std::string& id) {
    core::UnfilterAllTables(dm());
    ASSERT_TRUE(dm().tblClient.Locate("Id", id));
    core::SelectStatement(dm());
  }

  TfrmEntryPage* Open(const std::string& className) {
    TfrmEntryPage* p = OpenEntryPage(Main(), className);
    Flush();
    return p;
  }

  // Text a user types into a field: a choice for lists, an amount or percent for numbers.
  static QString SampleText(TfrmEntryPage& page, const EntryField& f) {
    if (!f.Choices.isEmpty()) return f.Choices.front();
    int idx = page.ListTable().FieldIndex(f.Field);
    auto kind = page.ListTable().Fields()[idx].Kind;
    if (kind == core::FieldKind::Float) return "50";
    if (kind == core::FieldKind::Currency) return "1234.5";
    return "T";
  }

  static void FillAll(TfrmEntryPage& page, const std::string& except = {}) {
    for (const auto& f : page.Spec().Fields)
      if (f.Field != except) page.TypeInto(f.Field, SampleText(page, f));
  }

  int Rows(const std::string& table, const std::string& where = "1") {
    core::Statement& st = dm().db1.Prepare("SELECT count(*) FROM " + core::Database::Quote(table) + " WHERE " + where);
    st.Step();
    int n = static_cast<int>(st.Int(0));
    st.Reset();
    return n;
  }

  std::string Stored(const std::string& table, const std::string& field, const std::string& where) {
    core::Statement& st = dm().db1.Prepare("SELECT " + core::Database::Quote(field) + " FROM " +
                                           core::Database::Quote(table) + " WHERE " + where + " LIMIT 1");
    std::string out = "<none>";
    if (st.Step()) out = st.IsNull(0) ? "" : st.Column(0).index() == 1 ? std::to_string(st.Int(0)) : st.Text(0);
    st.Reset();
    return out;
  }

  wyx::test::TempDir temp_{"vtmui"};
  const std::string dir_ = temp_.path().string();
  std::string db_;
  vtm::ui::testing::FakePrompter prompts_;
  std::unique_ptr<TfrmMain> main_;
};

}  // namespace vtmuitest
