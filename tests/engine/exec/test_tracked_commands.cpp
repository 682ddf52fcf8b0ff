// The installer-tracked commands: the switch and the values each line queues and logs, the
// translated texts and pin requests of shortcuts and file types, and the per-line media.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "command_fixture.h"
#include "engine/script/setup_script.h"

namespace wyx::exec {
namespace {

using testing::CommandTest;
using testing::ScriptBuilder;
using Queued = std::vector<std::pair<std::string, std::string>>;

// The header id every tracked line carries. It forms the switch property "A" + id and the value
// properties "P" + id + "_n".
constexpr const char* kHeader = "0A1B2C3D";

// Keeps every queued name and value pair in the order the command queued them.
class RecordingInstaller : public InstallerPort {
 public:
  void QueueProperty(const std::string& name, const std::string& value) override { queued.emplace_back(name, value); }
  Queued queued;
};

// Translates every parameter it is asked for into "<index>:<text>" (German as the language).
class MarkingLanguage : public LanguagePort {
 public:
  std::string LocalizeValue(std::string_view, int index, const std::string& value) override {
    return std::to_string(index) + ":" + value;
  }
};

// Records when the line's media were asked for (the properties queued by then), and may end the
// run as a failed fetch under ABORTONERROR does.
class RecordingMedia : public MediaPort {
 public:
  explicit RecordingMedia(RecordingInstaller& installer) : installer_(installer) {}
  // Stores how many properties were queued when the fetch came, so a test can tell whether only
  // the switch or also the values went first.
  void MakeLineMediaAvailable(CommandContext& c) override {
    queuedBefore.push_back(installer_.queued.size());
    if (endRun) c.EndRun();
  }
  std::vector<std::size_t> queuedBefore;
  bool endRun = false;

 private:
  RecordingInstaller& installer_;
};

// Installs the recording installer and media ports and sets TARGETDIR and NAME, which the cases
// read as $TARGETDIR$ and $NAME$.
class TrackedCommandTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    TheRun().ports.installer = installer_;
    TheRun().ports.media = media_;
    Vars().SetVariable("TARGETDIR", "C:\\Program Files\\Keyrook");
    Vars().SetVariable("NAME", "Keyrook");
  }

  // Runs one line that has the header kHeader (or none), in the given media mode.
  void RunTracked(const std::string& name, std::vector<std::string> params, bool withHeader = true,
                  int runMode = 1, const std::string& media = "") {
    ScriptBuilder b;
    b.Line(name, std::move(params));
    // Without this the line has no header, which the no-header test relies on.
    if (withHeader) b.Script().CommandHeaders = {kHeader, "0"};
    // One media entry for the single line. An empty string means the line has no media.
    b.Script().LineMedia = {media};
    script::SetupScript s = b.Build();
    // Mode 2 is the one in which the media test expects a fetch; mode 1 queues values without one.
    s.RunMode = runMode;
    TheRun().engine.Script = s;
    CommandContext c(TheRun(), lines_, 0);
    const CommandHandler* h = Commands().Find(name);
    ASSERT_NE(h, nullptr) << name;
    ASSERT_FALSE(Commands().IsPending(name)) << name;
    (*h)(c);
  }

  // P(3) gives "P0A1B2C3D_3".
  static std::string P(int n) { return std::string("P") + kHeader + "_" + std::to_string(n); }
  // The switch pair ("A0A1B2C3D", "TRUE") that every tracked line queues before its values.
  static std::pair<std::string, std::string> On() { return {std::string("A") + kHeader, "TRUE"}; }

  // media_ holds a reference to installer_, so installer_ must be declared, and therefore built,
  // first.
  std::shared_ptr<RecordingInstaller> installer_ = std::make_shared<RecordingInstaller>();
  std::shared_ptr<RecordingMedia> media_ = std::make_shared<RecordingMedia>(*installer_);
};

struct QueueCase {
  std::string command;
  std::vector<std::string> params;
  // Lists only the value properties. The test puts On() in front of them.
  Queued expected;  // after the switch
};

TEST_F(TrackedCommandTest, EachCommandSwitchesItsLineOnAndPassesItsValuesInTheTableOrder) {
  auto p = [](int n) { return P(n); };
  // Write Registry queues only parameters that hold a variable, keeping their slot numbers, as in
  // p(1) and p(3). Other commands queue fixed slots whatever the text. A doubled backslash in
  // script text becomes one, "~" becomes $NULL$, and Install Service's p(9) takes its sixth
  // parameter.
  const std::vector<QueueCase> cases = {
      {"Write Registry", {"2", "REG_SZ", "Software\\$NAME$", "Version", "$TARGETDIR$\\\\bin"},
       {{p(1), "Software\\Keyrook"}, {p(3), "C:\\Program Files\\Keyrook\\bin"}}},
      {"Write Registry", {"1", "REG_SZ", "Software\\Brenlow", "Folder", "fixed"}, {}},
      {"Write Registry", {"1", "REG_SZ", "Software\\Brenlow", "$NAME$", "fixed"}, {{p(2), "Keyrook"}}},
      {"Create File Type", {"Keyrook.Doc", "kdoc", "Keyrook $NAME$", "$TARGETDIR$\\k.exe", "1"},
       {{p(1), "Keyrook.Doc"}, {p(2), "kdoc"}, {p(3), "Keyrook Keyrook"}, {p(4), "C:\\Program Files\\Keyrook\\k.exe"},
        {p(5), "1"}}},
      {"Advertised File Type", {"Keyrook.Doc", "kdoc", "Keyrook document"}, {}},
      {"Create Folder", {"$TARGETDIR$\\\\Data"}, {{p(1), "C:\\Program Files\\Keyrook\\Data"}}},
      {"Copy/Move Local Files", {"C:\\a\\*.txt", "TRUE", "$TARGETDIR$", "FALSE"},
       {{p(1), "C:\\a\\*.txt"}, {p(2), "C:\\Program Files\\Keyrook"}}},
      {"Delete Files", {"$TARGETDIR$", "*.tmp", "TRUE", "FALSE"}, {{p(1), "C:\\Program Files\\Keyrook"}}},
      {"Edit INI File", {"$TARGETDIR$", "keyrook.ini", "set", "Main", "Owner", "$NAME$"},
       {{p(1), "C:\\Program Files\\Keyrook"}, {p(2), "Main"}, {p(3), "Owner"}, {p(4), "Keyrook"}}},
      {"Set Environment", {"KEYROOK_HOME", "$TARGETDIR$", "set", "FALSE"}, {{p(1), "C:\\Program Files\\Keyrook"}}},
      {"Install Assembly", {"a", "b", "$TARGETDIR$\\k.dll"}, {{p(1), "C:\\Program Files\\Keyrook\\k.dll"}}},
      {"Control Service", {"Keyrook $NAME$", "start"}, {{p(1), "Keyrook Keyrook"}, {p(2), "start"}}},
      {"Create ODBC DSN", {"Keyrook", "driver"}, {}},
      {"Install ODBC Driver", {"a", "b", "c", "$TARGETDIR$\\odbc.dll"}, {{p(1), "C:\\Program Files\\Keyrook\\odbc.dll"}}},
      {"Install Service",
       {"p1", "svc", "p3", "Keyrook Service", "Keeps $NAME$", "Keyrook", "p7", "p8", "desc", "a~b~c", "p11", "p12",
        "user", "secret", "$TARGETDIR$\\svc.exe"},
       {{p(1), "svc"}, {p(2), "Keyrook Service"}, {p(3), "Keeps Keyrook"}, {p(4), "desc"}, {p(5), "a$NULL$b$NULL$c"},
        {p(6), "user"}, {p(7), "secret"}, {p(8), "C:\\Program Files\\Keyrook\\svc.exe"}, {p(9), "Keyrook"}}},
      {"Create Shortcut", {"$TARGETDIR$\\k.exe", "Keyrook", "C:\\Menu", "Statements", "-x", "$TARGETDIR$", "", "", ""},
       {{p(1), "C:\\Menu"}, {p(2), "C:\\Program Files\\Keyrook\\k.exe"}, {p(3), "-x"}, {p(4), "C:\\Program Files\\Keyrook"}}},
  };
  for (const QueueCase& k : cases) {
    SCOPED_TRACE(k.command + " " + (k.params.empty() ? "" : k.params[0]));
    installer_->queued.clear();
    TheRun().productRun.PropertyLog.clear();
    RunTracked(k.command, k.params);
    // The switch always comes first, followed by the command's values in its own table order.
    Queued expected = {On()};
    expected.insert(expected.end(), k.expected.begin(), k.expected.end());
    EXPECT_EQ(installer_->queued, expected);
    // Every queued property is logged as a name line and a value line, in the same order; but
    // the service account's password, which maintenance runs never need, is never written down.
    std::vector<std::string> log;
    // Builds the expected log as alternating name and value lines, leaving out Install Service's
    // p(7) pair, which holds the password.
    for (const auto& [name, value] : expected)
      if (!(k.command == "Install Service" && name == p(7))) log.insert(log.end(), {name, value});
    EXPECT_EQ(TheRun().productRun.PropertyLog, log);
  }
}

TEST_F(TrackedCommandTest, AValueWithALineBreakIsLoggedNewlineEncodedAndQueuedAsItIs) {
  // The line break stays raw in the queued value but is written to the log as $NEWLINE$.
  Vars().SetVariable("VALUE", "one\r\ntwo");
  RunTracked("Edit INI File", {"C:\\x", "k.ini", "set", "S", "K", "$VALUE$"});
  EXPECT_EQ(installer_->queued.back(), (std::pair<std::string, std::string>{P(4), "one\r\ntwo"}));
  EXPECT_EQ(TheRun().productRun.PropertyLog.back(), "one$NEWLINE$two");
}

TEST_F(TrackedCommandTest, ALineReachedTwiceQueuesAndLogsItsPropertiesTwice) {
  RunTracked("Create Folder", {"C:\\One"});
  CommandContext again(TheRun(), lines_, 0);
  (*Commands().Find("Create Folder"))(again);
  // A second call with the same RunState repeats both the switch and the value.
  EXPECT_EQ(installer_->queued, (Queued{On(), {P(1), "C:\\One"}, On(), {P(1), "C:\\One"}}));
  // 8 is two calls, times two pairs each, times a name line and a value line.
  EXPECT_EQ(TheRun().productRun.PropertyLog.size(), 8u);
}

TEST_F(TrackedCommandTest, ALineWithoutAHeaderIdFailsAsARuntimeErrorAndQueuesNothing) {
  for (const char* command : {"Write Registry", "Create Shortcut", "Advertised File Type", "Install Service"}) {
    SCOPED_TRACE(command);
    installer_->queued.clear();
    try {
      // The header is left off, so each command must throw before it queues anything, even the
      // switch.
      RunTracked(command, {"$A$", "b", "$C$", "d", "e", "f", "g", "h", "i", "j"}, false);
      ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), "Unable to obtain command headers. Please rebuild your project.");
    }
    EXPECT_TRUE(installer_->queued.empty());
  }
}

TEST_F(TrackedCommandTest, AShortcutGetsItsShortAndLongNameTripleAndItsPinRequest) {
  struct Case {
    std::string name, pin;
    std::string shortLong;
    std::vector<std::string> pins;
  };
  // The short name is the long name's first six characters with trailing spaces dropped, plus
  // "~1", as in "A B C D E F G" to "A B C~1". A pin request is made only when the text after the
  // bar is non-empty, and it reads "folder\name.lnk|pin|target".
  const std::vector<Case> cases = {
      {"My App Name", "TRUE|7", "My App~1|My App Name", {"C:\\Menu\\My App Name.lnk|7|C:\\Program Files\\Keyrook\\k.exe"}},
      {"Setup", "TRUE|", "Setup~1|Setup", {}},
      {"A B C D E F G", "", "A B C~1|A B C D E F G", {}},
      {"$NAME$", "x|X7", "Keyroo~1|Keyrook", {"C:\\Menu\\Keyrook.lnk|X7|C:\\Program Files\\Keyrook\\k.exe"}},
  };
  for (const char* command : {"Create Shortcut", "Advertised Shortcut"}) {
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(command) + " " + k.name);
      lines_.AdvertisedShortcuts.clear();
      lines_.PinRequests.clear();
      RunTracked(command, {"$TARGETDIR$\\k.exe", k.name, "C:\\Menu\\", "About $NAME$", "", "", "", "", k.pin});
      // Holds P(1), the "short|long" pair and the expanded description, whichever shortcut command
      // ran.
      EXPECT_EQ(lines_.AdvertisedShortcuts, (std::vector<std::string>{P(1), k.shortLong, "About Keyrook"}));
      EXPECT_EQ(lines_.PinRequests, k.pins);
    }
  }
}

TEST_F(TrackedCommandTest, TranslatedParametersArePassedInTheSetupLanguage) {
  // The index marks a parameter's place among the translated ones, not its position. File type
  // parameter three is "2:", and Install Service's "Group" is "3:".
  TheRun().ports.language = std::make_shared<MarkingLanguage>();
  RunTracked("Control Service", {"Keyrook", "stop"});
  EXPECT_EQ(installer_->queued, (Queued{On(), {P(1), "1:Keyrook"}, {P(2), "stop"}}));

  installer_->queued.clear();
  RunTracked("Create File Type", {"K.Doc", "kdoc", "Document", "x", "y"});
  EXPECT_EQ(installer_->queued,
            (Queued{On(), {P(1), "1:K.Doc"}, {P(2), "kdoc"}, {P(3), "2:Document"}, {P(4), "x"}, {P(5), "y"}}));

  // The ProgId triple: the ProgId as the package has it, then the translated ProgId and text.
  installer_->queued.clear();
  RunTracked("Advertised File Type", {"K.Doc", "kdoc", "Document"});
  // The untranslated ProgId comes first, then the translated ProgId and text. Only the switch is
  // queued.
  EXPECT_EQ(lines_.AdvertisedFileTypes, (std::vector<std::string>{"K.Doc", "1:K.Doc", "2:Document"}));
  EXPECT_EQ(installer_->queued, (Queued{On()}));

  RunTracked("Create Shortcut", {"C:\\k.exe", "Keyrook", "C:\\Menu", "Statements", "", "", "", "", "|7"});
  // The short name is cut from the translated name, so "1:Keyrook" becomes "1:Keyr~1". The pin
  // path gains the backslash "C:\Menu" lacks.
  EXPECT_EQ(lines_.AdvertisedShortcuts, (std::vector<std::string>{P(1), "1:Keyr~1|1:Keyrook", "2:Statements"}));
  EXPECT_EQ(lines_.PinRequests, (std::vector<std::string>{"C:\\Menu\\1:Keyrook.lnk|7|C:\\k.exe"}));

  installer_->queued.clear();
  RunTracked("Install Service", {"", "svc", "", "Name", "Shown", "Group", "", "", "Text", "x~y"});
  // queued[0] is the switch, so index k holds P(k). The "~" in "x~y" becomes $NULL$ after the "5:"
  // mark is added.
  EXPECT_EQ(installer_->queued[2], (std::pair<std::string, std::string>{P(2), "1:Name"}));
  EXPECT_EQ(installer_->queued[5], (std::pair<std::string, std::string>{P(5), "5:x$NULL$y"}));
  EXPECT_EQ(installer_->queued[9], (std::pair<std::string, std::string>{P(9), "3:Group"}));
}

TEST_F(TrackedCommandTest, MediaLinesFetchTheirBlockAfterTheMarkOnlyInWebSetups) {
  for (const char* command : {"Install Assembly", "Install ODBC Driver", "Install Service"}) {
    SCOPED_TRACE(command);
    media_->queuedBefore.clear();
    installer_->queued.clear();
    // With mode 2 and media present, the fetch comes once, after only the switch is queued, and
    // the values follow it.
    RunTracked(command, {"a", "b", "c", "d"}, true, 2, "web1\\");
    EXPECT_EQ(media_->queuedBefore, std::vector<std::size_t>{1});  // just the switch
    EXPECT_GT(installer_->queued.size(), 1u);

    // Media on disk: the values are queued without a fetch; a line without media fetches nothing.
    media_->queuedBefore.clear();
    RunTracked(command, {"a", "b", "c", "d"}, true, 1, "web1\\");
    // Mode 1 with media and mode 2 without media both queue the values without any fetch.
    RunTracked(command, {"a", "b", "c", "d"}, true, 2, "");
    EXPECT_TRUE(media_->queuedBefore.empty());
  }
  // Commands without media never fetch.
  RunTracked("Create Folder", {"C:\\x"}, true, 2, "web1\\");
  EXPECT_TRUE(media_->queuedBefore.empty());
}

TEST_F(TrackedCommandTest, AFetchThatEndsTheRunLeavesTheValuesUnqueued) {
  media_->endRun = true;
  // When the fetch ends the run, only the switch is queued and the context keeps the end request.
  RunTracked("Install ODBC Driver", {"a", "b", "c", "C:\\d.dll"}, true, 2, "OFFLINE\\");
  EXPECT_EQ(installer_->queued, (Queued{On()}));
  EXPECT_TRUE(lines_.endRequested);
}

}  // namespace
}  // namespace wyx::exec
