// The installer's external UI handler driven by recorded message sequences: progress arithmetic,
// the boxes and their answers, quiet runs, the last error text and the cancel answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actions/installer_ui.h"
#include "engine/script/message_table.h"

namespace wyx::actions {
namespace {

// The arguments of one message-box call.
struct Box {
  ui::WindowHandle owner;
  std::string text, caption;
  unsigned style;
};

// Host gives a box callback that records each box and returns answer, and a mode callback that
// records the progress mode.
struct Recorder {
  std::vector<Box> boxes;
  std::vector<std::string> modes;  // "PAUSE", "ERROR", "RESTORE" in call order
  int answer = ui::IDOK;
  InstallerUiHost Host() {
    return {[this](ui::WindowHandle o, const std::string& t, const std::string& c, unsigned s) {
              boxes.push_back({o, t, c, s});
              return answer;
            },
            [this](bool paused, bool error) { modes.push_back(!paused ? "RESTORE" : error ? "ERROR" : "PAUSE"); }};
  }
};

struct Message {
  std::uint32_t type;
  const char* text;
};

// Each value is taken in the order its "N: " label appears, whatever N is; a label of 5 leaves the
// record empty. The colon must be followed by a blank, as "1:0" shows. A minus sign ends the
// reading, at most four values are read, and missing values are 0.
TEST(ProgressRecords, FieldsAreReadInOrderOfAppearance) {
  struct Case {
    const char* text;
    std::array<std::int64_t, 4> want;
  } cases[] = {
      {"1: 0 2: 500 3: 0 4: 1 ", {0, 500, 0, 1}},
      {"1: 2 2: 25", {2, 25, 0, 0}},
      {"", {0, 0, 0, 0}},
      {"3: 7 1: 9 ", {7, 9, 0, 0}},                    // the digit before the colon is no index
      {"1: 1 2: -5 3: 1", {1, 0, 0, 0}},               // a minus sign ends the record
      {"1: 2 2: 4294967296 ", {2, 4294967296LL, 0, 0}},  // 64-bit fields
      {"5: 1", {0, 0, 0, 0}},
      {"1:0", {0, 0, 0, 0}},
      {"1: 0 2: 1 3: 2 4: 3 1: 9", {0, 1, 2, 3}},      // four fields at most
  };
  for (const auto& c : cases) EXPECT_EQ(ParseProgressRecord(c.text), c.want) << c.text;
}

// Type 0 resets: position 0, total from field 2 unless it is 0, backward when field 3 is 1. Type 2
// moves by field 2, backward when reset so: 200 then 50 gives -50. Type 3 adds field 2 to the
// total, so 500 + 100 = 600. Type 1 with field 3 at 1 steps by field 2 on each action-data
// message, so three files give 30.
TEST(InstallerUi, RecordedSequencesGiveTheRunningPositionAndTotal) {
  struct Case {
    const char* what;
    std::vector<Message> messages;
    std::int64_t position, total;
  } cases[] = {
      {"reset, report, addition",
       {{INSTALLMESSAGE_PROGRESS, "1: 0 2: 500 3: 0 "},
        {INSTALLMESSAGE_PROGRESS, "1: 2 2: 25 "},
        {INSTALLMESSAGE_PROGRESS, "1: 3 2: 100 "}},
       25, 600},
      {"action info steps each action-data message",
       {{INSTALLMESSAGE_PROGRESS, "1: 0 2: 1000 3: 0 "},
        {INSTALLMESSAGE_PROGRESS, "1: 1 2: 10 3: 1 "},
        {INSTALLMESSAGE_ACTIONDATA, "File: a"},
        {INSTALLMESSAGE_ACTIONDATA, "File: b"},
        {INSTALLMESSAGE_ACTIONDATA, "File: c"}},
       30, 1000},
      {"action info without stepping stops the steps",
       {{INSTALLMESSAGE_PROGRESS, "1: 0 2: 1000 3: 0 "},
        {INSTALLMESSAGE_PROGRESS, "1: 1 2: 10 3: 1 "},
        {INSTALLMESSAGE_ACTIONDATA, "File: a"},
        {INSTALLMESSAGE_PROGRESS, "1: 1 2: 10 3: 0 "},
        {INSTALLMESSAGE_ACTIONDATA, "File: b"}},
       10, 1000},
      {"backward reset",
       {{INSTALLMESSAGE_PROGRESS, "1: 0 2: 200 3: 1 "}, {INSTALLMESSAGE_PROGRESS, "1: 2 2: 50 "}},
       -50, 200},
      {"a reset without total keeps the total",
       {{INSTALLMESSAGE_PROGRESS, "1: 0 2: 300 3: 0 "},
        {INSTALLMESSAGE_PROGRESS, "1: 2 2: 40 "},
        {INSTALLMESSAGE_PROGRESS, "1: 0 2: 0 3: 0 "},
        {INSTALLMESSAGE_PROGRESS, "1: 2 2: 5 "}},
       5, 300},
      {"an empty progress message and an unknown record change nothing",
       {{INSTALLMESSAGE_PROGRESS, "1: 0 2: 80 3: 0 "},
        {INSTALLMESSAGE_PROGRESS, ""},
        {INSTALLMESSAGE_PROGRESS, "1: 4 2: 9 "},
        {INSTALLMESSAGE_PROGRESS, "1: 2 2: 8 "}},
       8, 80},
  };
  for (const auto& c : cases) {
    Recorder r;
    ExternalUiHandler h(r.Host());
    h.BeginRun(false, "Keyrook", 0);
    for (const auto& m : c.messages) EXPECT_EQ(h.Handle(nullptr, m.type, m.text), ui::IDOK) << c.what;
    EXPECT_EQ(h.Position(), c.position) << c.what;
    EXPECT_EQ(h.Total(), c.total) << c.what;
    EXPECT_EQ(h.Minimum(), 0) << c.what;
  }
}

// Action start shows the text after the last period, so "Ends in." shows nothing; action data
// shows its whole text.
TEST(InstallerUi, ActionStartShowsTheDescriptionAndActionDataTheWholeText) {
  Recorder r;
  ExternalUiHandler h(r.Host());
  h.Handle(nullptr, INSTALLMESSAGE_ACTIONSTART, "Action 12:00:01: InstallFiles. Copying new files");
  EXPECT_EQ(h.ActionText(), "Copying new files");
  h.Handle(nullptr, INSTALLMESSAGE_ACTIONSTART, "No period here");
  EXPECT_EQ(h.ActionText(), "No period here");
  h.Handle(nullptr, INSTALLMESSAGE_ACTIONSTART, "Ends in.");
  EXPECT_EQ(h.ActionText(), "");
  h.Handle(nullptr, INSTALLMESSAGE_ACTIONDATA, "File: keyrook.exe,  Directory: C:\\K\\");
  EXPECT_EQ(h.ActionText(), "File: keyrook.exe,  Directory: C:\\K\\");
}

// BeginRun keeps the position; only a reset record clears it.
TEST(InstallerUi, StateCarriesOverIntoTheNextRunUntilTheInstallersReset) {
  Recorder r;
  ExternalUiHandler h(r.Host());
  h.Handle(nullptr, INSTALLMESSAGE_PROGRESS, "1: 0 2: 100 3: 0 ");
  h.Handle(nullptr, INSTALLMESSAGE_PROGRESS, "1: 2 2: 70 ");
  h.BeginRun(false, "Keyrook", 0);
  EXPECT_EQ(h.Position(), 70);
  h.Handle(nullptr, INSTALLMESSAGE_PROGRESS, "1: 0 2: 10 3: 0 ");
  EXPECT_EQ(h.Position(), 0);
  EXPECT_EQ(h.Total(), 10);
}

// Except for USER messages, the box text is the type's caption, "\r\r", then the message. The
// style keeps the caller's button flags and adds the icon. Fatal and out-of-disk messages switch
// to ERROR, warning and user messages to PAUSE, each followed by RESTORE; ERROR changes no mode.
TEST(InstallerUi, MessagesBecomeBoxesWithTheirPrefixIconAndProgressMode) {
  const script::TMessageTable& t = script::Messages();
  struct Case {
    std::uint32_t type;
    std::string text;
    unsigned icon;
    std::vector<std::string> modes;
  } cases[] = {
      {INSTALLMESSAGE_FATALEXIT, t.msgCaptionFatalError + "\r\rboom", ui::MB_ICONHAND, {"ERROR", "RESTORE"}},
      {INSTALLMESSAGE_ERROR, t.msgCaptionError + "\r\rboom", ui::MB_ICONHAND, {}},
      {INSTALLMESSAGE_WARNING, t.msgCaptionWarning + "\r\rboom", ui::MB_ICONEXCLAMATION, {"PAUSE", "RESTORE"}},
      {INSTALLMESSAGE_USER, "boom", ui::MB_ICONQUESTION, {"PAUSE", "RESTORE"}},
      {INSTALLMESSAGE_OUTOFDISKSPACE, t.msgCaptionOutOfDiskSpace + "\r\rboom", ui::MB_ICONHAND, {"ERROR", "RESTORE"}},
  };
  for (const auto& c : cases) {
    Recorder r;
    r.answer = ui::IDRETRY;
    ExternalUiHandler h(r.Host());
    h.BeginRun(false, "Keyrook Setup", 0x4711);
    EXPECT_EQ(h.Handle(nullptr, c.type | ui::MB_RETRYCANCEL | ui::MB_DEFBUTTON2, "boom"), ui::IDRETRY) << c.text;
    ASSERT_EQ(r.boxes.size(), 1u) << c.text;
    EXPECT_EQ(r.boxes[0].text, c.text);
    EXPECT_EQ(r.boxes[0].caption, "Keyrook Setup");
    // The handle given to BeginRun becomes the owner of every box.
    EXPECT_EQ(r.boxes[0].owner, 0x4711u);
    EXPECT_EQ(r.boxes[0].style, ui::MB_RETRYCANCEL | ui::MB_DEFBUTTON2 | c.icon);
    EXPECT_EQ(r.modes, c.modes) << c.text;
  }
}

// The loud answers for box types are the Recorder's default IDOK. A quiet run answers 0 for a
// fatal exit and 1 for the other box types, without a box. Resolve-source, files-in-use and
// unknown types answer 0 either way.
TEST(InstallerUi, AnswersWithoutBoxes) {
  struct Case {
    std::uint32_t type;
    int loud, quiet;
  } cases[] = {
      {INSTALLMESSAGE_FATALEXIT, ui::IDOK, 0},     {INSTALLMESSAGE_ERROR, ui::IDOK, 1},
      {INSTALLMESSAGE_WARNING, ui::IDOK, 1},       {INSTALLMESSAGE_USER, ui::IDOK, 1},
      {INSTALLMESSAGE_OUTOFDISKSPACE, ui::IDOK, 1}, {INSTALLMESSAGE_INFO, 1, 1},
      {INSTALLMESSAGE_RESOLVESOURCE, 0, 0},        {INSTALLMESSAGE_COMMONDATA, 1, 1},
      {INSTALLMESSAGE_INITIALIZE, 1, 1},           {INSTALLMESSAGE_TERMINATE, 1, 1},
      {INSTALLMESSAGE_SHOWDIALOG, 1, 1},           {INSTALLMESSAGE_FILESINUSE, 0, 0},
      {0x0F000000, 0, 0},
  };
  for (const auto& c : cases) {
    Recorder loudRec, quietRec;
    ExternalUiHandler loud(loudRec.Host()), quiet(quietRec.Host());
    loud.BeginRun(false, "K", 0);
    quiet.BeginRun(true, "K", 0);
    EXPECT_EQ(loud.Handle(nullptr, c.type, "m"), c.loud) << std::hex << c.type;
    EXPECT_EQ(quiet.Handle(nullptr, c.type, "m"), c.quiet) << std::hex << c.type;
    EXPECT_TRUE(quietRec.boxes.empty()) << std::hex << c.type;
  }
}

// Only error and fatal-exit messages set the text, and BeginRun clears it, unlike the progress
// state.
TEST(InstallerUi, LastErrorMessageFollowsFatalAndErrorMessagesAndIsClearedPerRun) {
  Recorder r;
  ExternalUiHandler h(r.Host());
  h.BeginRun(true, "K", 0);
  h.Handle(nullptr, INSTALLMESSAGE_WARNING, "only a warning");
  EXPECT_EQ(h.LastErrorMessage(), "");
  h.Handle(nullptr, INSTALLMESSAGE_ERROR, "Error 1310. Cannot write");
  EXPECT_EQ(h.LastErrorMessage(), "Error 1310. Cannot write");
  h.Handle(nullptr, INSTALLMESSAGE_FATALEXIT, "Fatal error");
  EXPECT_EQ(h.LastErrorMessage(), "Fatal error");
  h.BeginRun(true, "K", 0);
  EXPECT_EQ(h.LastErrorMessage(), "");
}

// An exception from the box callback is caught, and the message is answered with 0.
TEST(InstallerUi, ABoxThatCannotBeShownAnswersZero) {
  InstallerUiHost host{[](ui::WindowHandle, const std::string&, const std::string&, unsigned) -> int {
                         throw std::runtime_error("no display");
                       },
                       {}};
  ExternalUiHandler h(host);
  EXPECT_EQ(h.Handle(nullptr, std::uint32_t(INSTALLMESSAGE_ERROR) | ui::MB_OK, "x"), 0);
}

// The routine gets the action text, the position, the total and the minimum for every message, six
// calls for six messages. Once it returns false, every message is answered with IDCANCEL, even the
// ones that would answer 0.
TEST(InstallerUi, ProgressRoutineSeesEveryMessageAndItsCancelWins) {
  Recorder r;
  ExternalUiHandler h(r.Host());
  h.BeginRun(true, "K", 0);
  std::vector<std::string> seen;
  bool goOn = true;
  InstallerProgress progress = [&](const std::string& text, std::int64_t pos, std::int64_t total, std::int64_t min) {
    seen.push_back(text + "|" + std::to_string(pos) + "/" + std::to_string(total) + "/" + std::to_string(min));
    return goOn;
  };
  EXPECT_EQ(h.Handle(&progress, INSTALLMESSAGE_PROGRESS, "1: 0 2: 50 3: 0 "), 1);
  EXPECT_EQ(h.Handle(&progress, INSTALLMESSAGE_ACTIONSTART, "Action 1: CostInitialize. Computing space"), 1);
  EXPECT_EQ(h.Handle(&progress, INSTALLMESSAGE_RESOLVESOURCE, ""), 0);
  goOn = false;
  EXPECT_EQ(h.Handle(&progress, INSTALLMESSAGE_RESOLVESOURCE, ""), ui::IDCANCEL);
  EXPECT_EQ(h.Handle(&progress, INSTALLMESSAGE_INFO, "x"), ui::IDCANCEL);
  EXPECT_EQ(h.Handle(&progress, INSTALLMESSAGE_FATALEXIT, "x"), ui::IDCANCEL);
  EXPECT_EQ(seen.front(), "|0/50/0");
  EXPECT_EQ(seen[1], "Computing space|0/50/0");
  EXPECT_EQ(seen.size(), 6u);
}

}  // namespace
}  // namespace wyx::actions
