// The package edits on a package built by wixl, read back through libmsi: queued properties,
// new-instance codes, target platform and 64-bit flags, word count, translated Shortcut and
// ProgId texts and the installer property names; the package edits go through PrepareForRun, the
// call the executor's process makes before each run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "actions/package_edits.h"
#include "platform/msi/msi.h"
#include "tests/actions/package_reader.h"
#include "tests/support/temp_dir.h"

namespace wyx::actions {
namespace {

namespace fs = std::filesystem;
using testing::PackageReader;

// The ProductCode the fixture is built with; tests compare against it to show that a run left that
// row alone, or that a queued value replaced it.
constexpr const char* kOriginalProductCode = "{5C2A9E10-3B4D-4F6A-8C71-2D9E0B4A6F13}";
// The platform the fixture is built for: a run for it leaves the template and the components.
constexpr const char* kFixturePlatform = "x64";

// Each test gets a new fixture object, so each test edits its own copy of the fixture package and
// no edit carries over to another test.
class PackageEditsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    package_ = (tmp_ / "edits.msi").string();
    // copy_file without options fails when the target already exists, so this relies on tmp_ being
    // empty when the test starts.
    fs::copy_file(WYX_EDITS_PACKAGE, package_);
  }
  // Runs one statement on the package through the stand-in (for set-ups the edits start from).
  void Exec(const std::string& query) {
    msi::PMSIHANDLE db, view;
    ASSERT_EQ(msi::MsiOpenDatabase(package_, msi::MSIDBOPEN_DIRECT, &db), msi::ERROR_SUCCESS);
    // An ASSERT inside a void helper returns only from the helper, not from the test, so a failed
    // statement here lets the calling test go on to check an unedited package.
    ASSERT_EQ(msi::MsiDatabaseOpenView(db, query, &view), msi::ERROR_SUCCESS) << query;
    ASSERT_EQ(msi::MsiViewExecute(view, 0), msi::ERROR_SUCCESS) << query;
    msi::MsiViewClose(view);
    // The commit is what lets a PackageReader opened afterwards see the statement's change; the
    // view is closed first.
    ASSERT_EQ(msi::MsiDatabaseCommit(db), msi::ERROR_SUCCESS);
  }
  // What the executor's process does before a run for `platform`, with nothing queued.
  void PrepareFor(const std::string& platform) {
    PackageEdits edits;
    // The edits pass their own default state, so the effect comes from the platform argument and
    // the edits made on every run.
    edits.PrepareForRun(package_, edits.state, platform);
  }
  // Maps each component's name to its Attributes; the reader returns text, so stoi converts it. On
  // the x64 fixture, Tool maps to 256.
  std::map<std::string, int> Attributes() {
    std::map<std::string, int> out;
    for (auto& row : PackageReader(package_).Rows("SELECT `Component`, `Attributes` FROM `Component`"))
      out[row[0]] = std::stoi(row[1]);
    return out;
  }
  // A set, so before-and-after comparisons ignore row order.
  std::set<std::string> ComponentIds() {
    std::set<std::string> out;
    for (auto& row : PackageReader(package_).Rows("SELECT `ComponentId` FROM `Component`")) out.insert(row[0]);
    return out;
  }

  test::TempDir tmp_{"wyxedits"};
  std::string package_;
};

TEST_F(PackageEditsTest, QueuedPropertiesAreWrittenWithQuotesMarkedAndLineBreaksKept) {
  PackageEdits edits;
  edits.AddPendingProperty("GREETING", "it's here");
  edits.AddPendingProperty("A12", "first");
  edits.AddPendingProperty("NOTE", "line one\r\nline two");
  // A12 is queued twice and the later value wins in the package.
  edits.AddPendingProperty("A12", "second");
  edits.AddPendingProperty("INJECT", "x' WHERE `Property`='GREETING");
  // Index 2 is still NOTE after the second A12. In the queue a CR LF is held as $NEWLINE$, while
  // the package ends up with the real line break (see the NOTE check below).
  EXPECT_EQ(edits.Pending()[2].second, "line one$NEWLINE$line two");
  // Passing edits.state itself is how every caller in this file hands the state in.
  edits.PrepareForRun(package_, edits.state, kFixturePlatform);

  PackageReader r(package_);
  // Single quotes are stored as $QUOTE$, so "it's here" becomes "it$QUOTE$s here".
  EXPECT_EQ(r.Property("GREETING"), "it$QUOTE$s here");
  EXPECT_EQ(r.Property("A12"), "second");
  EXPECT_EQ(r.Property("NOTE"), "line one\r\nline two");
  EXPECT_EQ(r.Property("INJECT"), "x$QUOTE$ WHERE `Property`=$QUOTE$GREETING");
  // No new-instance mode, so the ProductCode stays as built.
  EXPECT_EQ(r.Property("ProductCode"), kOriginalProductCode);
  // A run empties the queue it wrote.
  EXPECT_TRUE(edits.Pending().empty());
}

TEST_F(PackageEditsTest, AValueThatLooksLikeSqlStaysAValue) {
  PackageEdits edits;
  // Bound as a parameter, the text changes no other row.
  edits.AddPendingProperty("GREETING", "x' OR `Property`<>'");
  edits.AddPendingProperty("ProductName", "Edit Fixture");
  edits.PrepareForRun(package_, edits.state, kFixturePlatform);
  PackageReader r(package_);
  // Here too every quote is marked, and ProductCode below shows that no other row was touched.
  EXPECT_EQ(r.Property("GREETING"), "x$QUOTE$ OR `Property`<>$QUOTE$");
  EXPECT_EQ(r.Property("ProductCode"), kOriginalProductCode);
}

TEST_F(PackageEditsTest, SecretPropertiesAreHiddenFromTheInstallersLog) {
  PackageEdits edits;
  edits.AddPendingProperty("DBPASSWORD", "s3cret");
  edits.AddPendingProperty("USER", "sa");
  // Name matching ignores case, so db_password is hidden as well. USER is not. The hidden list
  // joins names in queue order with ';'.
  edits.AddPendingProperty("db_password", "again");
  edits.PrepareForRun(package_, edits.state, kFixturePlatform);
  PackageReader r(package_);
  EXPECT_EQ(r.Property("DBPASSWORD"), "s3cret");
  EXPECT_EQ(r.Property("MsiHiddenProperties"), "DBPASSWORD;db_password");
}

// In new-instance mode the package code in the summary becomes RevisionCode, and every ComponentId
// is replaced.
TEST_F(PackageEditsTest, ANewInstanceGetsNewCodesOnceJustBeforeItsLastProperty) {
  const std::set<std::string> originalIds = ComponentIds();
  const std::string originalPackageCode = PackageReader(package_).SummaryText(LIBMSI_PROPERTY_UUID);
  PackageEdits edits;
  edits.state.NewInstanceMode = true;
  edits.state.ProductCode = "{11111111-2222-3333-4444-555555555555}";
  edits.state.RevisionCode = "{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}";
  // Three queued names with ProductCode last, so the queue's order decides which ProductCode
  // stays.
  for (const char* name : {"P1", "P2", "ProductCode"}) edits.AddPendingProperty(name, "queued");
  edits.PrepareForRun(package_, edits.state, kFixturePlatform);

  PackageReader r(package_);
  EXPECT_EQ(r.SummaryText(LIBMSI_PROPERTY_UUID), "{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}");
  // The last queued property is written after the new ProductCode, so a queued ProductCode wins.
  EXPECT_EQ(r.Property("ProductCode"), "queued");
  // With something queued, the run records which package the new instance was written to.
  EXPECT_EQ(edits.state.InstancePackagePath, package_);
  EXPECT_TRUE(edits.state.ComponentIdsRenewed);
  const std::set<std::string> renewed = ComponentIds();
  EXPECT_EQ(renewed.size(), originalIds.size());
  for (const auto& id : renewed) {
    EXPECT_EQ(originalIds.count(id), 0u) << id;
    // 38 characters is a braced GUID: 32 hex digits, 4 hyphens and 2 braces.
    EXPECT_EQ(id.size(), 38u) << id;
  }
  EXPECT_NE(originalPackageCode, r.SummaryText(LIBMSI_PROPERTY_UUID));

  // The ids of this instance are renewed once, whatever is queued later.
  edits.AddPendingProperty("P3", "x");
  // ComponentIdsRenewed is already true from the first run, so this run leaves the ids as they
  // are.
  edits.PrepareForRun(package_, edits.state, kFixturePlatform);
  EXPECT_EQ(ComponentIds(), renewed);
}

TEST_F(PackageEditsTest, ANewInstanceWithNothingQueuedKeepsItsCodesButRenewsItsComponents) {
  const std::set<std::string> originalIds = ComponentIds();
  const std::string packageCode = PackageReader(package_).SummaryText(LIBMSI_PROPERTY_UUID);
  PackageEdits edits;
  edits.state.NewInstanceMode = true;
  edits.state.ProductCode = "{11111111-2222-3333-4444-555555555555}";
  edits.state.RevisionCode = "{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}";
  // Nothing queued: the package code and ProductCode stay, the component ids are still renewed,
  // and InstancePackagePath stays empty.
  edits.PrepareForRun(package_, edits.state, kFixturePlatform);
  PackageReader r(package_);
  EXPECT_EQ(r.SummaryText(LIBMSI_PROPERTY_UUID), packageCode);
  EXPECT_EQ(r.Property("ProductCode"), kOriginalProductCode);
  EXPECT_NE(ComponentIds(), originalIds);
  EXPECT_TRUE(edits.state.InstancePackagePath.empty());
}

// The 256 bit of a component's Attributes is the installer's 64-bit component flag. Going to Win32
// clears it (MenuShortcut 260 becomes 4), and going to x64 sets it (0 becomes 256).
TEST_F(PackageEditsTest, TargetPlatformSetsTheTemplateAndTheComponentFlags) {
  // The fixture is built for x64: Tool carries the 64-bit flag, Notes and MenuShortcut do not.
  ASSERT_EQ(PackageReader(package_).SummaryText(LIBMSI_PROPERTY_TEMPLATE), "x64;1033");
  PrepareFor("Win32");
  EXPECT_EQ(PackageReader(package_).SummaryText(LIBMSI_PROPERTY_TEMPLATE), "Intel;1033");
  EXPECT_EQ(Attributes(), (std::map<std::string, int>{{"MenuShortcut", 4}, {"Notes", 0}, {"Tool", 0}}));

  // Already fitting: the components are left alone.
  Exec("UPDATE `Component` SET `Attributes` = 256 WHERE `Component` = 'Notes'");
  PrepareFor("Win32");
  EXPECT_EQ(Attributes()["Notes"], 256);

  // Every component gains 256: MenuShortcut goes from 4 to 260, and Notes (already 256) and Tool
  // from 0 to 256.
  PrepareFor("x64");
  EXPECT_EQ(PackageReader(package_).SummaryText(LIBMSI_PROPERTY_TEMPLATE), "x64;1033");
  EXPECT_EQ(Attributes(), (std::map<std::string, int>{{"MenuShortcut", 260}, {"Notes", 256}, {"Tool", 256}}));

  // ia64 maps to the Intel64 template; attributes are not checked here.
  PrepareFor("ia64");
  EXPECT_EQ(PackageReader(package_).SummaryText(LIBMSI_PROPERTY_TEMPLATE), "Intel64;1033");
}

TEST_F(PackageEditsTest, AnUnknownPlatformKeepsTheTemplateAndCountsAsChanged) {
  PrepareFor("Win32");
  // After the Win32 run, "arm" keeps the Intel template but still sets 256 on every component, as
  // x64 does.
  PrepareFor("arm");
  EXPECT_EQ(PackageReader(package_).SummaryText(LIBMSI_PROPERTY_TEMPLATE), "Intel;1033");
  EXPECT_EQ(Attributes(), (std::map<std::string, int>{{"MenuShortcut", 260}, {"Notes", 256}, {"Tool", 256}}));
}

TEST_F(PackageEditsTest, WordCountBecomesEight) {
  // Guards against a fixture that already holds 8, which would let the test pass without an edit.
  ASSERT_NE(PackageReader(package_).SummaryInt(LIBMSI_PROPERTY_SOURCE), 8);
  PrepareFor(kFixturePlatform);
  EXPECT_EQ(PackageReader(package_).SummaryInt(LIBMSI_PROPERTY_SOURCE), 8);
}

TEST_F(PackageEditsTest, OneRunsPreparationWritesPropertiesPlatformAndWordCountTogether) {
  PackageEdits edits;
  edits.AddPendingProperty("GREETING", "hello");
  edits.PrepareForRun(package_, edits.state, "Win32");
  PackageReader r(package_);
  EXPECT_EQ(r.Property("GREETING"), "hello");
  EXPECT_EQ(r.SummaryText(LIBMSI_PROPERTY_TEMPLATE), "Intel;1033");
  EXPECT_EQ(r.SummaryInt(LIBMSI_PROPERTY_SOURCE), 8);
  // Tool lost its 64-bit flag in the same call that wrote the property.
  EXPECT_EQ(Attributes()["Tool"], 0);
  EXPECT_TRUE(edits.Pending().empty());
}

TEST_F(PackageEditsTest, TranslatedShortcutTextsAreWrittenApostrophesIncluded) {
  // The second entry matches no row, so it adds nothing; the table keeps its single row.
  UpdateShortcutTable(package_, {{"FixtureMenu", "L'outil", "D\xC3\xA9marre l'outil"}, {"NoSuchFolder", "x", "y"}});
  auto rows = PackageReader(package_).Rows("SELECT `Name`, `Description` FROM `Shortcut`");
  ASSERT_EQ(rows.size(), 1u);
  // Unlike property values, Shortcut texts keep their apostrophes unmarked.
  EXPECT_EQ(rows[0][0], "L'outil");
  EXPECT_EQ(rows[0][1], "D\xC3\xA9marre l'outil");
}

TEST_F(PackageEditsTest, TranslatedProgIdTextsChangeTheDescriptionAndLeaveTheKeyToTheDatabase) {
  // The fixture has no ProgId table, so the test creates one; an error here means the table
  // already exists.
  Exec("CREATE TABLE `ProgId` (`ProgId` CHAR(255) NOT NULL, `ProgId_Parent` CHAR(255), `Class_` CHAR(38), "
       "`Description` CHAR(255) LOCALIZABLE, `Icon_` CHAR(72), `IconIndex` SHORT PRIMARY KEY `ProgId`)");
  Exec("INSERT INTO `ProgId` (`ProgId`, `Description`) VALUES ('EditFixture.Document', 'Edit Fixture document')");
  // Each entry gives the current ProgId, a translated ProgId and a translated description.
  UpdateProgIdTable(package_, {{"EditFixture.Document", "EditFixture.Dokument", "Dokument von Edit Fixture"}});
  auto rows = PackageReader(package_).Rows("SELECT `ProgId`, `Description` FROM `ProgId`");
  ASSERT_EQ(rows.size(), 1u);
  // The installer's databases refuse an UPDATE of a primary key: the ProgId keeps its name (and
  // the Extension rows that name it stay valid); the description is translated.
  EXPECT_EQ(rows[0][0], "EditFixture.Document");
  EXPECT_EQ(rows[0][1], "Dokument von Edit Fixture");
}

// A run's edits, translated texts and queue alike, are one session. Prepared for a run, the
// session is handed out with the edits made but not committed, so that the installer call reads
// them at once; the file gets the same edits from their record, and then holds what the session
// holds: the same new component ids and package code of a new instance too.
TEST_F(PackageEditsTest, APreparedSessionHoldsTheEditsAndTheirRecordGivesTheFileTheSame) {
  PackageEdits edits;
  edits.state.NewInstanceMode = true;
  edits.state.ProductCode = "{11111111-2222-3333-4444-555555555555}";
  edits.state.RevisionCode = "{66666666-2222-3333-4444-555555555555}";
  edits.AddPendingProperty("GREETING", "hallo");
  edits.AddPendingProperty("SECRETPASSWORD", "pw");
  const std::set<std::string> idsBefore = ComponentIds();
  // Receives the open database handle and the recorded steps that WritePreparedEdits later replays
  // on the file.
  PreparedPackage prepared;
  // An empty string means success; a non-empty one explains the failure.
  EXPECT_EQ(edits.PrepareForRun(package_, edits.state, "Win32", {{"FixtureMenu", "Mein Werkzeug", "Startet es"}}, {},
                                &prepared),
            "");
  ASSERT_NE(prepared.database, 0u);
  msi::PMSIHANDLE held(prepared.database);
  // The session's edits are not yet committed, so the file still holds the original ids.
  EXPECT_EQ(ComponentIds(), idsBefore) << "the file waits for the record";

  // Reads every row of a query as its fields joined with a trailing '|', e.g. "GREETING|hallo|".
  // Fields are numbered from 1, and the loop ends at the first failed fetch, which is also how the
  // last row is detected.
  auto read = [](msi::MSIHANDLE db, const std::string& query) {
    std::vector<std::string> rows;
    msi::PMSIHANDLE view;
    if (msi::ExecuteWithTexts(db, query, {}, &view) != msi::ERROR_SUCCESS) return rows;
    for (;;) {
      msi::PMSIHANDLE record;
      if (msi::MsiViewFetch(view, &record) != msi::ERROR_SUCCESS) return rows;
      std::string row;
      for (std::uint32_t i = 1; i <= msi::MsiRecordGetFieldCount(record); ++i) row += msi::MsiRecordGetString(record, i) + "|";
      rows.push_back(row);
    }
  };
  // These three queries are read from the session and then from the file, to show that both hold
  // the same rows.
  const char* const queries[] = {"SELECT `Name`, `Description` FROM `Shortcut`", "SELECT `Property`, `Value` FROM `Property`",
                                 "SELECT `Component`, `ComponentId`, `Attributes` FROM `Component`"};
  std::map<std::string, std::vector<std::string>> session;
  for (const char* q : queries) session[q] = read(held, q);
  EXPECT_EQ(session[queries[0]], std::vector<std::string>{"Mein Werkzeug|Startet es|"});
  auto has = [](const std::vector<std::string>& rows, const std::string& row) {
    return std::find(rows.begin(), rows.end(), row) != rows.end();
  };
  EXPECT_TRUE(has(session[queries[1]], "GREETING|hallo|"));
  // The name contains PASSWORD, so it goes into MsiHiddenProperties.
  EXPECT_TRUE(has(session[queries[1]], "MsiHiddenProperties|SECRETPASSWORD|"));
  // In new-instance mode the session already carries the new ProductCode.
  EXPECT_TRUE(has(session[queries[1]], std::string("ProductCode|") + edits.state.ProductCode + "|"));
  {
    msi::PMSIHANDLE summary;
    ASSERT_EQ(msi::MsiGetSummaryInformation(held, "", 0, &summary), msi::ERROR_SUCCESS);
    std::uint32_t type = 0;
    int number = 0;
    std::uint64_t time = 0;
    std::string packageCode;
    msi::MsiSummaryInfoGetProperty(summary, msi::PID_REVNUMBER, &type, &number, &time, packageCode);
    EXPECT_EQ(packageCode, edits.state.RevisionCode) << "the session's summary is the package code the call reads";
  }

  // The steps recorded by the prepare call are what the file receives; the file is not edited a
  // second time on its own.
  EXPECT_EQ(WritePreparedEdits(package_, prepared.steps), "");
  msi::PMSIHANDLE file;
  ASSERT_EQ(msi::MsiOpenDatabase(package_, msi::MSIDBOPEN_READONLY, &file), msi::ERROR_SUCCESS);
  // Equal ComponentId columns show that the record carries the ids generated for the session, not
  // freshly generated ones.
  for (const char* q : queries) EXPECT_EQ(read(file, q), session[q]) << q;
  PackageReader r(package_);
  EXPECT_EQ(r.SummaryText(LIBMSI_PROPERTY_UUID), edits.state.RevisionCode);
  EXPECT_EQ(r.SummaryText(LIBMSI_PROPERTY_TEMPLATE), "Intel;1033");
  EXPECT_EQ(r.SummaryInt(LIBMSI_PROPERTY_SOURCE), 8);
  EXPECT_NE(ComponentIds(), idsBefore);

  // A package that cannot be opened hands out nothing; a record that cannot be written says why.
  const std::string bad = (tmp_ / "not-a-package.msi").string();
  test::WriteFile(bad, "plain text, no database");
  PreparedPackage none;
  // Opening fails, so an error is returned and database stays 0.
  EXPECT_NE(edits.PrepareForRun(bad, edits.state, "Win32", {}, {}, &none), "");
  EXPECT_EQ(none.database, 0u);
  // The steps from the good package still cannot touch a non-database; the bytes below show that
  // it is unchanged.
  EXPECT_NE(WritePreparedEdits(bad, prepared.steps), "");
  EXPECT_EQ(test::ReadFile(bad), "plain text, no database");
}

TEST_F(PackageEditsTest, APackageThatCannotBeOpenedIsLeftAsItIs) {
  const std::string bad = (tmp_ / "not-a-package.msi").string();
  test::WriteFile(bad, "plain text, no database");
  PackageEdits edits;
  edits.AddPendingProperty("A", "1");
  edits.PrepareForRun(bad, edits.state, "Win32");
  UpdateShortcutTable(bad, {{"FixtureMenu", "n", "d"}});
  UpdateProgIdTable(bad, {{"a", "b", "c"}});
  // Called on a path that does not exist; the check below shows that the file is not created.
  RegenerateComponentIds((tmp_ / "missing.msi").string());
  EXPECT_EQ(test::ReadFile(bad), "plain text, no database");
  EXPECT_FALSE(fs::exists(tmp_ / "missing.msi"));
  // The queue is emptied even though the package could not be written.
  EXPECT_TRUE(edits.Pending().empty());
}

// Case is ignored (MsiLogging in all three spellings), but the whole name must match: ALLUSER does
// not count for ALLUSERS.
TEST(InstallerPropertyNames, ListDecidesWhichVariablesThePackageGets) {
  struct Case {
    const char* name;
    bool want;
  } cases[] = {
      {"MsiLogging", true}, {"MSILOGGING", true},  {"msilogging", true}, {"ALLUSERS", true},
      {"SourceDir", true},  {"SOURCEDIR", true},   {"ARPINSTALLLOCATION", true}, {"SOURCEDIRPRODUCT", true},
      {"", true},           {"TARGETDIR", false},  {"KEYROOK_PORT", false}, {"ALLUSER", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsMsiProperty(c.name), c.want) << c.name;
}

// A name is secret when PASSWORD appears in it in any case, as a suffix or followed by more
// letters; PASSPHRASE does not count.
TEST(InstallerPropertyNames, SecretNamesHoldPassword) {
  EXPECT_TRUE(IsSecretName("PASSWORD"));
  EXPECT_TRUE(IsSecretName("PASSWORDS"));
  EXPECT_TRUE(IsSecretName("SqlPassword"));
  EXPECT_FALSE(IsSecretName("PASSPHRASE_HINT"));
  EXPECT_FALSE(IsSecretName(""));
}

}  // namespace
}  // namespace wyx::actions
