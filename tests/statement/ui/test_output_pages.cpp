// The print page and its preview, the information page and update check, and the backup and
// restore pages, with recording fakes for the web browser, the file pickers and the printer.
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QStackedWidget>
#include <deque>
#include <fstream>
#include <iterator>

#include "statement/core/backup.h"
#include "statement/core/web_links.h"
#include "statement/report/renderer.h"
#include "statement/ui/backup_pages.h"
#include "statement/ui/image_button.h"
#include "statement/ui/info_page.h"
#include "statement/ui/output_hooks_install.h"
#include "statement/ui/output_services.h"
#include "statement/ui/preview_window.h"
#include "statement/ui/print_page.h"
#include "tests/statement/ui/ui_fixture.h"

namespace vtmuitest {
namespace {

// Fake UrlOpener that registers itself on construction and unregisters in its destructor, so it is
// active only while its owner lives. It records each URL it is given, and accept sets what Open
// returns; false plays the part of having no connection.
class RecordingOpener final : public UrlOpener {
 public:
  RecordingOpener() { SetUrlOpener(this); }
  ~RecordingOpener() override { SetUrlOpener(nullptr); }
  bool Open(const QString& url) override {
    opened.push_back(url.toStdString());
    return accept;
  }
  std::vector<std::string> opened;
  bool accept = true;
};

// Fake FilePicker, registered the same way. It answers from a queue and logs each request; folder
// requests record the title and the initial folder joined by "|".
class FakePicker final : public FilePicker {
 public:
  FakePicker() { SetFilePicker(this); }
  ~FakePicker() override { SetFilePicker(nullptr); }
  QString BrowseForFolder(QWidget*, const QString& title, const QString& initial) override {
    asked.push_back(title.toStdString() + "|" + initial.toStdString());
    return Next();
  }
  QString SaveFileName(QWidget*, const QString& title, const QString&, const QString&) override {
    asked.push_back(title.toStdString());
    return Next();
  }
  std::deque<QString> answers;  // "" answers a cancel
  std::vector<std::string> asked;

 private:
  // Pops the next queued answer. Once the queue is empty it returns an empty QString, which the
  // pages treat like a cancel.
  QString Next() {
    if (answers.empty()) return {};
    QString a = answers.front();
    answers.pop_front();
    return a;
  }
};

// The print service's fake: the dialog answers as told; each job records the sheets it got.
class FakePrinter final : public PrintService {
 public:
  FakePrinter() { SetPrintService(this); }
  ~FakePrinter() override { SetPrintService(nullptr); }
  // Every call records the report and the settings offered, then returns the scripted answer, or
  // nullopt when confirm is false, as a cancelled dialog would.
  std::optional<PrintSettings> Ask(QWidget*, const report::Report& r, const PrintSettings& current) override {
    printed.push_back(r);
    offered.push_back(current);
    if (!confirm) return std::nullopt;
    return answer;
  }
  // Each sheet is reduced to its last text line, so a job becomes a list of page labels that shows
  // the order in which the copies were printed.
  bool Print(const report::Report&, const PrintSettings& s, const std::vector<const report::Sheet*>& sheets) override {
    Job job{s, {}};
    for (const report::Sheet* sheet : sheets) {
      auto t = report::SheetTexts(*sheet);
      job.sheets.push_back(t.empty() ? std::string() : t.back());  // the "Page n of N" line
    }
    jobs.push_back(std::move(job));
    return true;
  }
  struct Job {
    PrintSettings settings;
    std::vector<std::string> sheets;
  };
  std::vector<report::Report> printed;  // every report the dialog was shown for
  std::vector<PrintSettings> offered;
  std::vector<Job> jobs;
  bool confirm = true;
  PrintSettings answer;  // what the user chooses in the dialog
};

// The rows a database file holds (Client and Cash, where these tests change things).
std::string DatabaseRows(const std::string& path) {
  // Opens the file through a separate connection, so it reads what is on disk rather than the
  // window's tables.
  core::Database db;
  db.Open(path);
  std::string out;
  // Each row becomes one text line; ifnull turns NULL into "" and ORDER BY Id keeps the result
  // independent of storage order, so two files with the same rows give the same string.
  for (const char* sql : {"SELECT \"Id\" || '|' || ifnull(\"FullName2\", '') FROM \"Client\" ORDER BY \"Id\"",
                          "SELECT \"Id\" || '|' || ifnull(\"Bank\", '') || '|' || \"Balance\" FROM \"Cash\" ORDER BY \"Id\""}) {
    core::Statement& st = db.Prepare(sql);
    while (st.Step()) out += st.Text(0) + "\n";
    // Resets each statement after stepping it to the end.
    st.Reset();
  }
  return out;
}

// Reads a file as raw bytes; a file that cannot be opened yields an empty string.
std::string ReadAll(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each test here installs the output form hooks after the base setup, so the main window's print,
// information, backup and restore commands open the real pages.
class OutputPages : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    InstallOutputFormHooks();
  }
  // A couple's statement with a row in some lists, selected as the Print command selects it.
  std::string AddCouple() {
    Main();
    // true makes the statement joint, which the print page's composite choice depends on.
    std::string id = AddStatement("Okafor", "Amara", true);
    // Filters are lifted first so Locate finds the row whatever the main window has filtered.
    core::UnfilterAllTables(dm());
    EXPECT_TRUE(dm().tblClient.Locate("Id", id));
    core::Table& c = dm().tblClient;
    c.Edit();
    c.FieldByName("SFirstName").SetAsString("Jörg");
    c.FieldByName("SLastName").SetAsString("Lindqvist");
    c.Post();
    // The cash row is written with SQL straight into db1, and the statement totals are then
    // recomputed from the tables.
    dm().db1.Exec("INSERT INTO \"Cash\" (\"ClientId\", \"Type\", \"Bank\", \"Balance\") VALUES ('" + id +
                  "', 'Checking', 'First Bank', 12345000)");
    core::RecomputeStatementTotals(dm().db1, id);
    return id;
  }

  // Selects the statement, lifts the filters and locates its client row before opening the print
  // page. Returns null if the current sub-window is not a print page.
  TfrmPrint* OpenPrintPage(const std::string& id) {
    Select(id);
    core::UnfilterAllTables(dm());
    EXPECT_TRUE(dm().tblClient.Locate("Id", id));
    Main().OpenPrint();
    Flush();
    return qobject_cast<TfrmPrint*>(Main().CurrentSubWindow());
  }

  // As members, the three fakes are registered before each test body runs and unregistered when
  // the fixture is destroyed.
  RecordingOpener opener_;
  FakePicker picker_;
  FakePrinter printer_;
};

// ---- information page and update check -------------------------------------------------------

TEST_F(OutputPages, InformationPageShowsTheVersionAndReturns) {
  // Opening the information page hides the main window; OK must show it again and leave no
  // sub-window.
  Main().lblInfoClick();
  Flush();
  auto* info = qobject_cast<TfrmInfo*>(Main().CurrentSubWindow());
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->windowTitle(), "Information");
  EXPECT_EQ(info->lblVersion->text().toStdString(), core::AppFileVersion());
  EXPECT_FALSE(Main().isVisible());
  info->btnOKClick();
  Flush();
  EXPECT_TRUE(Main().isVisible());
  EXPECT_EQ(Main().CurrentSubWindow(), nullptr);
}

TEST_F(OutputPages, LinkLabelsOpenTheHomePageOrSayWhyNot) {
  // The page is built on its own with an empty host, so only the link behaviour is exercised.
  TfrmInfo info(InfoHost{});
  info.Label7->Label7Click();
  ASSERT_EQ(opener_.opened.size(), 1u);
  EXPECT_EQ(opener_.opened[0], std::string(core::kMakerWebAddress) + "/index.html");
  EXPECT_TRUE(prompts_.shown.empty());

  // With the opener refusing, the backup page's link shows an error box instead of failing
  // silently.
  opener_.accept = false;
  TfrmBackup backup(Main().dm(), BackupHost{});
  backup.Label7->Label7Click();
  ASSERT_EQ(prompts_.shown.size(), 1u);
  EXPECT_EQ(prompts_.shown[0], "You must be connected to the internet to view this page.");
  EXPECT_EQ(prompts_.kinds[0], vtm::ui::PromptKind::Error);
}

// The update link carries the app version as a query value encoded by EncodeQueryValue. A refused
// open gives the internet message instead.
TEST_F(OutputPages, UpdateCheckOpensTheUpdatePageWithTheVersion) {
  Main().imCheckUpdate_upClick();
  ASSERT_EQ(opener_.opened.size(), 1u);
  EXPECT_EQ(opener_.opened[0], std::string(core::kMakerWebAddress) + "/sc/update/update.php?user_version=" +
                                   core::EncodeQueryValue(core::AppFileVersion()));
  EXPECT_TRUE(prompts_.shown.empty());
  opener_.accept = false;
  Main().imCheckUpdate_upClick();
  EXPECT_EQ(prompts_.shown, std::vector<std::string>{"You must be connected to the internet to check for updates."});
}

// ---- print page -------------------------------------------------------------------------------

TEST_F(OutputPages, PrintPageChoosesTheCompositeByTheJointRule) {
  // The composite is Joint while both spouse names are set, Blank when the blank button is chosen,
  // and Single when the spouse last name is empty.
  std::string id = AddCouple();
  TfrmPrint* page = OpenPrintPage(id);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->windowTitle(), "Print Financial Statement");
  EXPECT_EQ(page->FullName2->text(), "Amara Okafor");
  EXPECT_TRUE(page->rbFS->isChecked());
  EXPECT_EQ(page->Choice(), report::Composite::Joint);
  // Choice() follows the radio buttons as they change, with no separate refresh.
  page->rbBlank->setChecked(true);
  EXPECT_EQ(page->Choice(), report::Composite::Blank);
  page->rbFS->setChecked(true);
  // A spouse first name without a last name prints as single.
  dm().tblClient.Edit();
  dm().tblClient.FieldByName("SLastName").SetAsString("");
  dm().tblClient.Post();
  EXPECT_EQ(page->Choice(), report::Composite::Single);
  // The single composite's layout then starts with the single-statement page.
  EXPECT_EQ(page->BuildPages().Pages[0].Name, "TqrCont_Single");
}

// Each command has an idle picture and an Up picture. Only the Up picture reacts to a click, and
// hovering one command sets the other back to idle.
TEST_F(OutputPages, HoverImagesTakeTheClicks) {
  std::string id = AddCouple();
  TfrmPrint* page = OpenPrintPage(id);
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->imPreview->isVisible());
  EXPECT_FALSE(page->imPreview_Up->isVisible());
  page->imPreview->Click();  // the idle image does nothing
  EXPECT_EQ(page->Preview(), nullptr);
  page->imPreviewMouseMove();
  EXPECT_FALSE(page->imPreview->isVisible());
  EXPECT_TRUE(page->imPreview_Up->isVisible());
  page->imPrintMouseMove();
  EXPECT_TRUE(page->imPreview->isVisible());
  EXPECT_TRUE(page->imPrint_Up->isVisible());
  // The click opens the print dialog through the fake, which records the report in printed.
  page->imPrint_Up->Click();
  EXPECT_EQ(printer_.printed.size(), 1u);
  // SetButtons puts every picture back to idle, hiding the Up pictures.
  page->SetButtons();
  EXPECT_FALSE(page->imPrint_Up->isVisible());
  page->imPreviewMouseMove();
  page->imPreview_Up->Click();
  EXPECT_NE(page->Preview(), nullptr);
}

// The couple's statement lays out as five sheets. Moving through the preview stops at both ends,
// and the zoom scales the sheet image.
TEST_F(OutputPages, PreviewPagesZoomsPrintsAndSavesAPdf) {
  std::string id = AddCouple();
  TfrmPrint* page = OpenPrintPage(id);
  ASSERT_NE(page, nullptr);
  TfrmPreview* preview = page->PreviewStatement();
  Flush();
  ASSERT_NE(preview, nullptr);
  const int sheets = preview->GetReport().SheetCount();
  ASSERT_EQ(sheets, 5);
  EXPECT_EQ(preview->GetReport().Pages[0].Name, "TqrCont_Joint");
  EXPECT_EQ(preview->PageText(), "Page 1 of 5");
  EXPECT_FALSE(preview->btnPrior->isEnabled());
  preview->NextSheet();
  EXPECT_EQ(preview->PageText(), "Page 2 of 5");
  preview->LastSheet();
  EXPECT_EQ(preview->CurrentSheet(), 4);
  EXPECT_FALSE(preview->btnNext->isEnabled());
  preview->NextSheet();
  // Next on the last sheet keeps the index at 4; sheets are counted from 0.
  EXPECT_EQ(preview->CurrentSheet(), 4);
  preview->FirstSheet();
  // Zoom 2.0 gives 1224 by 1584, so zoom 1.0 is 612 by 792, and 0.5 gives 306 wide.
  preview->SetZoom(2.0);
  EXPECT_EQ(preview->SheetImage().width(), 1224);
  EXPECT_EQ(preview->SheetImage().height(), 1584);
  preview->SetZoom(0.5);
  EXPECT_EQ(preview->SheetImage().width(), 306);

  // Printing from the preview hands the dialog the same report, with all five sheets.
  preview->PrintClick();
  ASSERT_EQ(printer_.printed.size(), 1u);
  EXPECT_EQ(printer_.printed[0].SheetCount(), sheets);

  const std::string pdf = dir_ + "/saved.pdf";
  // Three answers for three saves in turn: a real path, a cancel, and a path inside folders that
  // do not exist.
  picker_.answers = {QString::fromStdString(pdf), QString(), QString::fromStdString(dir_ + "/no/such/dir/x.pdf")};
  preview->SaveAsPdfClick();
  // rfind("%PDF", 0) == 0 checks that the saved file begins with the PDF header.
  EXPECT_EQ(ReadAll(pdf).rfind("%PDF", 0), 0u);
  preview->SaveAsPdfClick();  // cancelled: nothing happens
  EXPECT_TRUE(prompts_.shown.empty());
  preview->SaveAsPdfClick();  // a folder that does not exist: an error box, no file
  ASSERT_EQ(prompts_.shown.size(), 1u);
  EXPECT_NE(prompts_.shown[0].find("Cannot write"), std::string::npos);
  // The failed save creates none of the folders on its path.
  EXPECT_FALSE(fs::exists(dir_ + "/no"));
}

// Each preview or print builds its report again from the current data, and a new preview replaces
// the one before it.
TEST_F(OutputPages, EachRunLaysOutFreshPages) {
  std::string id = AddCouple();
  TfrmPrint* page = OpenPrintPage(id);
  ASSERT_NE(page, nullptr);
  // A QPointer becomes null when its preview is deleted, which lets the test see that the first
  // preview was closed.
  QPointer<TfrmPreview> first = page->PreviewStatement();
  Flush();
  // The statement changes between the runs; the next run shows the change.
  dm().db1.Exec("UPDATE \"Client\" SET \"FullName2\" = 'Amara Okafor-Lindqvist' WHERE \"Id\" = " + id);
  dm().tblClient.Refresh();
  printer_.confirm = false;
  // Even a cancelled dialog was shown the report, which is why printed holds one entry afterwards.
  EXPECT_FALSE(page->PrintStatement());  // cancelled: nothing printed
  QPointer<TfrmPreview> second = page->PreviewStatement();
  Flush();
  EXPECT_TRUE(first.isNull()) << "the earlier preview is gone";
  ASSERT_FALSE(second.isNull());
  auto texts = report::SheetTexts(second->GetReport().SheetAt(0));
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Amara Okafor-Lindqvist"), texts.end());
  ASSERT_EQ(printer_.printed.size(), 1u);
  page->rbBlank->setChecked(true);
  EXPECT_FALSE(page->PrintStatement());
  // The blank composite lays out eleven sheets, and the cancelled run still hands that report to
  // the dialog.
  EXPECT_EQ(printer_.printed.back().SheetCount(), 11);
}

// The dialog's printer and copies reach the job: each copy is the whole statement (collated) or
// each sheet repeated (not collated); the dialog starts from one copy every time.
TEST_F(OutputPages, PrintTakesThePrinterAndCopiesFromTheDialog) {
  std::string id = AddCouple();
  TfrmPrint* page = OpenPrintPage(id);
  ASSERT_NE(page, nullptr);
  page->rbBlank->setChecked(true);  // eleven sheets
  // Builds the page label that the fake printer records for sheet n of eleven.
  auto sheet = [](int n) { return "Page " + std::to_string(n) + " of 11"; };
  struct Case {
    int copies;
    bool collate;
    std::vector<std::string> start;  // the first sheets of the job
    size_t sheets;
  } cases[] = {
      {1, true, {sheet(1), sheet(2)}, 11},
      {2, true, {sheet(1), sheet(2)}, 22},
      {3, false, {sheet(1), sheet(1), sheet(1), sheet(2)}, 33},
  };
  for (const Case& c : cases) {
    // The dialog answers with a named printer and the case's copy count and collate flag.
    printer_.answer = PrintSettings{QStringLiteral("Office Laser"), {}, c.copies, c.collate};
    ASSERT_TRUE(page->PrintStatement()) << c.copies;
    const FakePrinter::Job& job = printer_.jobs.back();
    EXPECT_EQ(job.settings.PrinterName.toStdString(), "Office Laser");
    EXPECT_EQ(job.settings.Copies, c.copies);
    ASSERT_EQ(job.sheets.size(), c.sheets) << c.copies;
    EXPECT_TRUE(std::equal(c.start.begin(), c.start.end(), job.sheets.begin())) << c.copies;
    if (c.collate) {
      // Example: with one copy 11 % 11 is index 0; with two copies 11 % 22 is index 11, the first
      // sheet of the second copy.
      EXPECT_EQ(job.sheets[11 % job.sheets.size()], sheet(1)) << "each copy starts at the first sheet";
    }
    // offered holds what the page passed into the dialog, which starts at one copy even after a
    // run with three.
    EXPECT_EQ(printer_.offered.back().Copies, 1) << "the composite prints one copy unless told";
  }
  EXPECT_EQ(printer_.jobs.size(), 3u);
  printer_.confirm = false;
  EXPECT_FALSE(page->PrintStatement());
  EXPECT_EQ(printer_.jobs.size(), 3u) << "a cancelled dialog prints nothing";
}

// The print page filters the client table. Closing it lifts the filter and shows the overview,
// even though it was opened from the statement page.
TEST_F(OutputPages, CloseUnfiltersAndShowsTheOverview) {
  std::string id = AddCouple();
  Main().ShowStatementPage();
  TfrmPrint* page = OpenPrintPage(id);
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(dm().tblClient.Filtered());
  page->btnCloseClick();
  Flush();
  EXPECT_FALSE(dm().tblClient.Filtered());
  EXPECT_TRUE(Main().isVisible());
  EXPECT_EQ(Main().pc1()->currentWidget(), Main().tsOverview());
  EXPECT_EQ(Main().CurrentSubWindow(), nullptr);
}

// ---- backup and restore -----------------------------------------------------------------------

class BackupPages : public OutputPages {
 protected:
  // Opens the backup or restore page through the main window's command, then returns the current
  // sub-window if it is that page, or null.
  template <class Page>
  Page* Open() {
    if (std::is_same_v<Page, TfrmBackup>) Main().imBackup_upClick();
    else Main().imRestore_upClick();
    Flush();
    return qobject_cast<Page*>(Main().CurrentSubWindow());
  }
  // Creates dir_/backups when needed and returns the same path on every call.
  std::string folder() {
    std::string f = dir_ + "/backups";
    fs::create_directories(f);
    return f;
  }
};

TEST_F(BackupPages, TypingAFolderLogsThreeLinesPerChange) {
  auto* page = Open<TfrmBackup>();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->windowTitle(), "Backup Financial Data");
  EXPECT_TRUE(page->LogLines().isEmpty());
  // Each insert is one change to the line edit, as typing a key would be; each change adds three
  // log lines, so two keys give six.
  for (const char* key : {"/", "t"}) page->edWorkDirInfo->insert(key);  // typed letter by letter
  EXPECT_EQ(page->LogLines(), (QStringList{"Backup Directory: /", "Backup File: vtm.ABS", "Click \"OK\" to backup.",
                                           "Backup Directory: /t", "Backup File: vtm.ABS", "Click \"OK\" to backup."}));
  page->close();

  auto* restore = Open<TfrmRestore>();
  ASSERT_NE(restore, nullptr);
  // setText is a single change, so the restore page logs its three lines once.
  restore->edWorkDirInfo->setText("/x");
  EXPECT_EQ(restore->LogLines(), (QStringList{"Directory containing backup file: /x", "File to be restored: vtm.ABS",
                                              "Click \"OK\" to restore the backup file."}));
}

// The browse result replaces the folder text even when it is empty, as a cancel returns.
TEST_F(BackupPages, BrowseReplacesTheFolderAlsoWhenCancelled) {
  auto* page = Open<TfrmRestore>();
  ASSERT_NE(page, nullptr);
  page->edWorkDirInfo->setText("/start");
  picker_.answers = {"/chosen", ""};
  page->btnBrowseClick();
  EXPECT_EQ(page->edWorkDirInfo->text(), "/chosen");
  // The first request shows the restore title and starts from the folder typed before.
  EXPECT_EQ(picker_.asked[0], "Select Files to be Restored Folder|/start");
  page->btnBrowseClick();
  EXPECT_EQ(page->edWorkDirInfo->text(), "");
}

// OK with no folder only asks for one and does not disconnect, so Close returns to the main
// window.
TEST_F(BackupPages, NoFolderAsksForOneAndStaysConnected) {
  auto* page = Open<TfrmBackup>();
  ASSERT_NE(page, nullptr);
  page->btnOKClick();
  EXPECT_EQ(prompts_.shown, std::vector<std::string>{"Please enter the backup directory."});
  EXPECT_TRUE(Main().Connected());
  page->btnCloseClick();
  Flush();
  EXPECT_TRUE(Main().isVisible()) << "still connected: back to the main window";
}

// A backup disconnects the database and copies the file; on a later start a restore copies it
// back, undoing the changes made in between.
TEST_F(BackupPages, BackupThenRestoreThroughThePages) {
  AddCouple();
  const std::string original = DatabaseRows(db_);
  auto* page = Open<TfrmBackup>();
  ASSERT_NE(page, nullptr);
  page->edWorkDirInfo->setText(QString::fromStdString(folder()));
  // Memo1 is cleared so the log holds only the lines of this backup.
  page->Memo1->clear();
  page->BackupFSFile();
  EXPECT_FALSE(Main().Connected());
  EXPECT_EQ(page->LogLines(),
            (QStringList{"Disconnecting Database...", "Disconnecting Tables...", "Starting Backup...",
                         "Backup Directory: " + QString::fromStdString(folder()), "Backup File: vtm.ABS",
                         "Backup Successful.", "The Fiscanta must be closed for changes to be updated.",
                         "Click on \"Close\"."}));
  EXPECT_EQ(prompts_.shown, std::vector<std::string>{"Backup Successful."});
  EXPECT_EQ(prompts_.kinds[0], vtm::ui::PromptKind::Information);
  // The backup file holds the same Client and Cash rows as the live database.
  EXPECT_EQ(DatabaseRows(core::BackupFilePath(folder())), DatabaseRows(db_));
  page->btnCloseClick();
  Flush();
  EXPECT_FALSE(Main().isVisible()) << "after an attempt Close ends the program";

  // The next start: a changed database, then the restore.
  main_.reset();
  // The old window is dropped; the next Open builds a new one through Main(), as a fresh start on
  // the same file.
  Flush();
  {
    core::Database db;
    db.Open(db_);
    db.Exec("DELETE FROM \"Cash\"");
  }
  ASSERT_NE(DatabaseRows(db_), original);
  auto* restore = Open<TfrmRestore>();
  ASSERT_NE(restore, nullptr);
  restore->edWorkDirInfo->setText(QString::fromStdString(folder()));
  restore->RestoreFSFile();
  EXPECT_EQ(prompts_.shown.back(), "Restore Successful.\n\rThe Fiscanta must be closed for changes to be updated.");
  EXPECT_TRUE(restore->LogLines().contains("Restore Directory: " + QString::fromStdString(db_)));
  EXPECT_EQ(DatabaseRows(db_), original);
}

// A backup file that is not a database fails the restore and leaves the live file untouched; a
// backup into a missing folder fails without creating it.
TEST_F(BackupPages, FailedCopiesSayWhyAndLoseNothing) {
  const std::string original = ReadAll(db_);
  auto* restore = Open<TfrmRestore>();
  ASSERT_NE(restore, nullptr);
  std::ofstream(core::BackupFilePath(folder())) << "this is not a statement database";
  restore->edWorkDirInfo->setText(QString::fromStdString(folder()));
  restore->RestoreFSFile();
  EXPECT_EQ(prompts_.shown.back(),
            "There was an error restoring the backup files.\n\rHINT:  Check to see if the selected directory "
            "contains the backup file.");
  QStringList log = restore->LogLines();
  ASSERT_GE(log.size(), 4);
  // The failure line comes fourth from the end and the reason, naming the bad file, third from the
  // end.
  EXPECT_EQ(log[log.size() - 4], "Restore Failed.");
  EXPECT_NE(log[log.size() - 3].indexOf("not a statement database"), -1) << log[log.size() - 3].toStdString();
  EXPECT_EQ(log.back(), "Click on \"Close\".");
  EXPECT_EQ(ReadAll(db_), original);
  // The restore had already disconnected before it failed, so Close ends the program.
  EXPECT_FALSE(Main().Connected());
  restore->btnCloseClick();
  Flush();
  EXPECT_FALSE(Main().isVisible());

  main_.reset();
  Flush();
  auto* backup = Open<TfrmBackup>();
  ASSERT_NE(backup, nullptr);
  backup->edWorkDirInfo->setText(QString::fromStdString(dir_ + "/missing"));
  backup->BackupFSFile();
  EXPECT_EQ(prompts_.shown.back(),
            "There was an error backing up the files.\n\rHINT:  Check to see if you have administrative rights to "
            "backup \nto the chosen directory.");
  EXPECT_FALSE(fs::exists(dir_ + "/missing"));
}

// Pictures of the output pages into build/screenshots/, for people to look at.
TEST_F(BackupPages, ScreenshotsOfTheOutputPages) {
  // WYX_BUILD_DIR comes from the build; mkpath creates the screenshots folder and any missing
  // parents.
  const QString out = QString(WYX_BUILD_DIR) + "/screenshots";
  ASSERT_TRUE(QDir().mkpath(out));
  std::string id = AddCouple();
  TfrmPrint* print = OpenPrintPage(id);
  ASSERT_NE(print, nullptr);
  // Hovering first makes the picture show the highlighted preview command.
  print->imPreviewMouseMove();
  SavePicture(print, out + "/print.png");
  TfrmPreview* preview = print->PreviewStatement();
  // The preview is given a fixed size so the capture is the same size every time.
  preview->resize(700, 700);
  Flush();
  SavePicture(preview, out + "/print_preview.png");
  print->btnCloseClick();
  Flush();
  Main().lblInfoClick();
  Flush();
  SavePicture(Main().CurrentSubWindow(), out + "/info.png");
  // The information page is closed before the backup page is opened.
  Main().CurrentSubWindow()->close();
  Flush();
  auto* backup = Open<TfrmBackup>();
  ASSERT_NE(backup, nullptr);
  backup->edWorkDirInfo->setText(QString::fromStdString(folder()));
  backup->BackupFSFile();
  SavePicture(backup, out + "/backup.png");
}

}  // namespace
}  // namespace vtmuitest
