// The engine's calls of wyx.lib: listing, extraction with and without a file list, the error
// texts of listings and extractions, passwords, the overwrite answer, progress and its stop, and
// the command "Extract 7Zip Archive".
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/exec/services/media_threads.h"
#include "media_fixture.h"

namespace wyx::exec::testing {
namespace {

// Every test starts with set.7z, whose three files sit at depths zero, one and two, so that both
// the kept and the flattened folder layouts can be checked.
class ArchiveCallsTest : public MediaTest {
 protected:
  void SetUp() override {
    MediaTest::SetUp();
    Make7z("C:\\in\\set.7z", {{"a.txt", "alpha"}, {"docs/b.txt", "bravo"}, {"docs/deep/c.txt", "charlie"}});
  }
  // The library of the current run; Fresh loaded it from the build's wyx.lib.
  ArchiveLibrary& Lib() { return TheRun().archiveLibrary; }
  // The archive calls take host paths, not Windows ones, so every path passed to Lib() goes
  // through this mapping first.
  std::string H(const std::string& w) { return Host(w).string(); }
};

TEST_F(ArchiveCallsTest, ListingGivesEveryEntryPathAndItsDetails) {
  std::vector<std::string> names;
  ArchiveListDetails details;
  // Starts non-empty to show that a successful listing clears the error.
  std::string error = "stale";
  ASSERT_TRUE(Lib().ListArchive(H("C:\\in\\set.7z"), "", error, names, &details));
  EXPECT_EQ(error, "");
  std::vector<std::string> files;
  // Sizes come back as strings; entries whose size is "0" are dropped, leaving only the three
  // files, and these are sorted because the listing order is not fixed.
  for (size_t i = 0; i < names.size(); ++i)
    if (details.sizes[i] != "0") files.push_back(names[i] + "=" + details.sizes[i]);
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"a.txt=5", "docs/b.txt=5", "docs/deep/c.txt=7"}));
  ASSERT_EQ(details.times.size(), names.size());
  EXPECT_EQ(details.times[0].size(), 19u);  // "yyyy-mm-dd hh:nn:ss"
}

TEST_F(ArchiveCallsTest, ListingFailuresGiveTheListTexts) {
  WriteWin("C:\\in\\junk.7z", "this is not an archive at all");
  const struct {
    const char* archive;
    const char* text;
  } cases[] = {
      {"C:\\in\\missing.7z", "The archive file was not found"},
      {"C:\\in\\junk.7z", "The archive cannot be opened: unsupported archive or incorrect password"},
  };
  for (const auto& k : cases) {
    // Filled beforehand to show that a failed listing empties the name list.
    std::vector<std::string> names{"left over"};
    std::string error;
    EXPECT_FALSE(Lib().ListArchive(H(k.archive), "", error, names)) << k.archive;
    EXPECT_EQ(error, k.text) << k.archive;
    EXPECT_TRUE(names.empty());
  }
  // ListErrorText maps listing codes to texts; ArchiveErrorText writes a code it has no text for
  // as "#" followed by the number, as 1003 shows.
  EXPECT_EQ(ListErrorText(1002), "Illegal path used in a wildcard expression");
  EXPECT_EQ(ListErrorText(4711), "General failure opening archive");
  EXPECT_EQ(ArchiveErrorText(1003), "#1003");
}

TEST_F(ArchiveCallsTest, AFileListExtractsOnlyThoseEntries) {
  std::string error;
  const std::vector<std::string> only{"docs/b.txt"};
  // Arguments: archive, password (empty), destination, keep-folders flag, overwrite flag, error
  // text and the list of entries; only docs/b.txt is written, still inside its docs folder.
  ASSERT_TRUE(Lib().ExtractFromArchive(H("C:\\in\\set.7z"), "", H("C:\\out"), true, true, error, &only));
  EXPECT_EQ(ReadWin("C:\\out\\docs\\b.txt"), "bravo");
  EXPECT_FALSE(Exists("C:\\out\\a.txt"));
  EXPECT_FALSE(Exists("C:\\out\\docs\\deep\\c.txt"));
}

TEST_F(ArchiveCallsTest, WithoutAListEveryEntryIsExtractedAndTheFolderFlagChoosesTheLayout) {
  std::string error;
  ASSERT_TRUE(Lib().ExtractFromArchive(H("C:\\in\\set.7z"), "", H("C:\\kept"), true, true, error, nullptr));
  EXPECT_EQ(ReadWin("C:\\kept\\docs\\deep\\c.txt"), "charlie");
  // With the folder flag false, every file lands directly in the destination, so c.txt is in
  // C:\flat and no docs folder is made.
  ASSERT_TRUE(Lib().ExtractFromArchive(H("C:\\in\\set.7z"), "", H("C:\\flat"), false, true, error, nullptr));
  EXPECT_EQ(ReadWin("C:\\flat\\c.txt"), "charlie");
  EXPECT_FALSE(Exists("C:\\flat\\docs"));
}

TEST_F(ArchiveCallsTest, AnArchiveThatCannotBeOpenedReportsTheListTextNotACode) {
  WriteWin("C:\\in\\junk.7z", "garbage garbage garbage");
  std::string error;
  EXPECT_FALSE(Lib().ExtractFromArchive(H("C:\\in\\junk.7z"), "", H("C:\\out"), true, true, error, nullptr));
  // Without a list the library lists the archive first, so the listing's own text is reported.
  EXPECT_EQ(error, "The archive cannot be opened: unsupported archive or incorrect password");
  // With a list there is no listing: the extraction's own failure is a "#" code.
  const std::vector<std::string> only{"a.txt"};
  EXPECT_FALSE(Lib().ExtractFromArchive(H("C:\\in\\junk.7z"), "", H("C:\\out"), true, true, error, &only));
  EXPECT_EQ(error.substr(0, 1), "#");
}

TEST_F(ArchiveCallsTest, TheOverwriteAnswerDecidesAboutExistingFiles) {
  // Each pass rewrites the file as "old"; the call succeeds either way, and only the overwrite
  // flag decides whether "alpha" replaces it.
  for (bool overwrite : {true, false}) {
    WriteWin("C:\\ow\\a.txt", "old");
    std::string error;
    const std::vector<std::string> only{"a.txt"};
    ASSERT_TRUE(Lib().ExtractFromArchive(H("C:\\in\\set.7z"), "", H("C:\\ow"), true, overwrite, error, &only));
    EXPECT_EQ(ReadWin("C:\\ow\\a.txt"), overwrite ? "alpha" : "old") << overwrite;
  }
}

TEST_F(ArchiveCallsTest, PasswordsOpenEncryptedArchivesAndAWrongOneFails) {
  // Sets the password and encrypts the headers too, so a wrong password already fails when the
  // archive is opened and yields the cannot-open text.
  Make7z("C:\\in\\secret.7z", {{"s.txt", "secret data"}}, "-pRight -mhe=on");
  std::string error;
  EXPECT_FALSE(Lib().ExtractFromArchive(H("C:\\in\\secret.7z"), "Wrong", H("C:\\s1"), true, true, error, nullptr));
  EXPECT_EQ(error, kArchiveCannotOpenText);
  EXPECT_FALSE(Exists("C:\\s1\\s.txt"));
  ASSERT_TRUE(Lib().ExtractFromArchive(H("C:\\in\\secret.7z"), "Right", H("C:\\s2"), true, true, error, nullptr))
      << error;
  EXPECT_EQ(ReadWin("C:\\s2\\s.txt"), "secret data");
  // A password callback of the caller answers the library's requests.
  ArchiveCallbacks callbacks;
  int asked = 0;
  // Called when the password argument is empty; it fills in the password and returns true to go
  // on.
  callbacks.password = [&](std::string& p) {
    ++asked;
    p = "Right";
    return true;
  };
  ASSERT_TRUE(Lib().ExtractFromArchive(H("C:\\in\\secret.7z"), "", H("C:\\s3"), true, true, error, nullptr, callbacks))
      << error;
  EXPECT_EQ(ReadWin("C:\\s3\\s.txt"), "secret data");
  EXPECT_GE(asked, 1);
}

TEST_F(ArchiveCallsTest, ProgressIsReportedAndAFalseAnswerStops) {
  ArchiveCallbacks callbacks;
  std::vector<int> percents;
  // Each report is turned into a percent; returning true lets the extraction continue.
  callbacks.progress = [&](const std::string&, std::uint64_t done, std::uint64_t total) {
    percents.push_back(ArchivePercent(done, total));
    return true;
  };
  std::string error;
  ASSERT_TRUE(Lib().ExtractFromArchive(H("C:\\in\\set.7z"), "", H("C:\\p"), true, true, error, nullptr, callbacks));
  ASSERT_FALSE(percents.empty());
  EXPECT_EQ(percents.front(), 1);
  EXPECT_EQ(percents.back(), 100);
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));

  // A false answer cancels: the call fails and the error is the text for the cancelled code.
  callbacks.progress = [](const std::string&, std::uint64_t, std::uint64_t) { return false; };
  EXPECT_FALSE(Lib().ExtractFromArchive(H("C:\\in\\set.7z"), "", H("C:\\q"), true, true, error, nullptr, callbacks));
  EXPECT_EQ(error, ArchiveErrorText(WYX_ARCHIVE_CANCELLED));
}

// The percent is done*100/total rounded down plus one, capped at 100: 0/1 gives 1, 50/100 gives
// 51, 99/100 gives 100, and 200/100 stays at 100; a total of 0 counts as finished, and the huge
// last case shows that done*100 does not overflow.
TEST(ArchivePercentTest, StartsAtOneEndsAtHundredNeverMore) {
  const struct {
    std::uint64_t done, total;
    int percent;
  } cases[] = {{0, 1, 1},   {1, 1, 100},  {0, 0, 100},  {50, 100, 51},
               {99, 100, 100}, {200, 100, 100}, {~0ull / 2, ~0ull, 50}};
  for (const auto& k : cases) EXPECT_EQ(ArchivePercent(k.done, k.total), k.percent) << k.done << "/" << k.total;
}

// --- the command ---

TEST_F(ArchiveCallsTest, ExtractCommandUnpacksOnAWorkerAndReportsSuccess) {
  // The archive is passed as $ARC$ to check that the first parameter is expanded.
  Vars().SetVariable("ARC", "C:\\in\\set.7z");
  // The destination is written with doubled backslashes and the files are read back from
  // C:\dest\sub, so the command collapses them; the parameters are archive, destination, result
  // variable, an empty password and two TRUE flags.
  Run("Extract 7Zip Archive", {"$ARC$", "C:\\\\dest\\\\sub", "RESULT", "", "TRUE", "TRUE"});
  EXPECT_EQ(Var("RESULT"), "SUCCESS");
  EXPECT_EQ(ReadWin("C:\\dest\\sub\\docs\\deep\\c.txt"), "charlie");
  // After the worker finishes, thread progress is off and the progress variables are left at 100
  // with a "% complete" text.
  EXPECT_FALSE(Engine().ThreadProgressActive);
  EXPECT_EQ(Var("ZELK_thProgress"), "100");
  EXPECT_NE(Var("ZELK_thProgressText").find("% complete"), std::string::npos);
}

TEST_F(ArchiveCallsTest, ExtractCommandResultsTable) {
  WriteWin("C:\\in\\junk.7z", "junk");
  const struct {
    const char* archive;
    const char* result;
  } cases[] = {
      {"C:\\in\\missing.7z", "The archive file was not found"},
      {"C:\\in\\junk.7z", "The archive cannot be opened: unsupported archive or incorrect password"},
  };
  for (const auto& k : cases) {
    // On failure the text itself is written into R in place of SUCCESS.
    Run("Extract 7Zip Archive", {k.archive, "C:\\d", "R", "", "TRUE", "TRUE"});
    EXPECT_EQ(Var("R"), k.result) << k.archive;
  }
  // An empty result parameter extracts and reports nothing.
  Run("Extract 7Zip Archive", {"C:\\in\\set.7z", "C:\\quiet", "", "", "TRUE", "TRUE"});
  EXPECT_EQ(ReadWin("C:\\quiet\\a.txt"), "alpha");
}

TEST_F(ArchiveCallsTest, ACancelledExtractionPromptsAndSetsTheAbortFlag) {
  // With the cancel variable already TRUE the extraction counts as cancelled; even with
  // ABORTONERROR FALSE, ABORTEDONERROR is set and exactly one message box is shown.
  Vars().SetVariable("ZELK_IsCancelled", "TRUE");
  Vars().SetVariable("ABORTONERROR", "FALSE");
  Run("Extract 7Zip Archive", {"C:\\in\\set.7z", "C:\\c", "R", "", "TRUE", "TRUE"});
  EXPECT_EQ(Var("ABORTEDONERROR"), "TRUE");
  ASSERT_EQ(fakes_.message_box->calls.size(), 1u);
  EXPECT_EQ(fakes_.message_box->calls[0].text, "Setup cancelled");
}

}  // namespace
}  // namespace wyx::exec::testing
