// Pictures of every page at its designed size, into build/screenshots/, for people to look at:
// the main window's three pages and each entry page with a few rows of a sample statement; each
// picture has its page's size and shows drawn content.
#include <QDir>
#include <QPixmap>

#include "statement/ui/data_grid.h"
#include "tests/statement/ui/ui_fixture.h"

namespace vtmuitest {
namespace {

TEST_F(UiTest, ScreenshotsOfEveryPage) {
  const QString out = QString(WYX_BUILD_DIR) + "/screenshots";
  ASSERT_TRUE(QDir().mkpath(out));
  TfrmMain& m = Main();
  AddStatement("Adams", "Al");
  std::string id = AddStatement("Cole", "Ann", true);
  AddStatement("Diaz", "Dan");
  Select(id);
  // Two rows on every page, entered through the page as a user would.
  for (const auto& spec : EntryPageSpecs()) {
    TfrmEntryPage* page = Open(spec.ClassName);
    ASSERT_NE(page, nullptr);
    for (int row = 0; row < 2; ++row) {
      page->btnAddClick();
      for (const auto& f : spec.Fields) {
        QString t = SampleText(*page, f);
        if (!f.Choices.isEmpty()) t = f.Choices.value(row + 1, f.Choices.front());
        else if (t == "T") t = row ? "Second " + QString::fromStdString(f.Field) : QString::fromStdString(f.Field);
        else if (t == "1234.5") t = row ? "18250" : "1234.5";
        page->TypeInto(f.Field, t);
      }
      if (spec.Table == "Auto") page->TypeInto("Year", row ? "2008" : "2004");
      page->btnOKClick();
    }
    page->Grid()->PickRow(0);
    page->FormShow();
    SavePicture(page, out + "/entry_" + QString::fromStdString(spec.Unit) + ".png");
    page->btnCloseClick();
    Flush();
    Select(id);
  }
  m.ShowOverview();
  ASSERT_TRUE(dm().tblClient.Locate("Id", id));
  m.DBGrid1()->Reload();
  m.HoverTotal("CashOnHand");
  SavePicture(&m, out + "/main_overview.png");
  m.imfs_orangeClick();
  SavePicture(&m, out + "/main_statement.png");
  m.ShowSettings();
  m.HoverBackup();
  SavePicture(&m, out + "/main_settings.png");
}

}  // namespace
}  // namespace vtmuitest
