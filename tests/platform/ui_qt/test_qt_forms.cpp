// The Qt widget backend under the offscreen platform: model and widgets follow each other
// without double events, the same answer script gives the same model as headless, and the
// gallery dialog renders through wyxdev into build/screenshots/.
#include <cstdlib>
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QScrollBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextEdit>
#include <QTreeWidget>

#include <map>
#include <optional>

#include "platform/ui/backend.h"
#include "platform/ui/dfm.h"
#include "platform/ui/event_loop.h"
#include "platform/ui/journal.h"
#include "platform/ui_qt/qt_app.h"
#include "platform/ui_qt/qt_forms.h"
#include "platform/ui_qt/qt_ui.h"
#include "platform/win/root.h"
#include "tests/platform/ui/test_support.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace wyx::ui {
namespace {

using testing::ReadFile;
using ui_qt::EnsureQtApplication;
using ui_qt::QtFormBackend;

// The designer files are the form model's fixtures.
std::string DataFile(const std::string& name) { return std::string(WYX_SOURCE_DIR) + "/tests/platform/ui/data/" + name; }

const char* const kHandlers[] = {"FormShow", "Label1Click", "Image1Click", "Edit1Change", "SpeedButton1Click",
                                 "MaskEdit1Change", "RadioButton1Click", "CheckBox1Click", "ComboBox1Change",
                                 "ListBox1Click", "CheckListBox1ClickCheck", "TreeView1Change", "TrackBar1Change",
                                 "Shape1MouseUp", "RzBmpButton1Click", "BitBtn1Click", "Button1Click", "Timer1Timer"};

class QtForms : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    EnsureQtApplication();
    // The files Qt() later shows live under the test's drive C: Maker gets a Help folder and three
    // one-byte files. That gives TheWidgetsShowTheDesignedForm its three listed files, and the
    // shell list its folder Help ahead of them.
    auto maker = dir_ / "root" / "drive_c" / "Program Files" / "Maker";
    std::filesystem::create_directories(maker / "Help");
    for (const char* f : {"keyrook.exe", "readme.txt", "licence.txt"}) std::ofstream(maker / f) << "x";
    // The root is built only after its files exist, and root_ must outlive every backend from
    // Qt(), since those backends hold a non-owning view of root_->files().
    root_ = std::make_unique<win::Root>(dir_ / "root");
    journal_ = (dir_ / "journal.txt").string();
    // Journal::Process() is shared by the whole process; pointing it at this test's file lets
    // tests read the events back, as UserActionsWriteTheModelAndFireOnce and the answer-script
    // test do.
    Journal::Process().SetPath(journal_);
    SetServices(HeadlessServices());
    // With a manual clock, time on the main event loop passes only as the test drives it, so
    // timers fire at the same point on every run. TearDown puts a steady clock back.
    EventLoop::Main().SetClock(std::make_shared<ManualClock>());
  }
  void TearDown() override {
    // Forms go first: their backends view root_'s file system without owning it, so root_ may be
    // reset only after them. The process-wide journal, answer script and clock are then put back
    // so the next test starts clean.
    forms_.clear();
    Journal::Process().SetPath("");
    AnswerScript::Process().Load({});
    EventLoop::Main().SetClock(std::make_shared<SteadyClock>());
    root_.reset();
  }

  // The gallery dialog on `backend`; every handler call is counted by "Sender.Handler".
  Form& Gallery(std::shared_ptr<FormBackend> backend) {
    // The "TPoolTemplate" class is registered once for the process; the Form constructor below
    // looks it up by that name.
    testing::PoolTemplateClass();
    forms_.push_back(std::make_unique<Form>("TPoolTemplate"));
    Form& f = *forms_.back();
    // The backend is set and the handlers are published before the designer file loads, so its
    // OnXxx bindings find the names in kHandlers; each call bumps calls_["Sender.Handler"].
    f.SetBackend(std::move(backend));
    for (const char* h : kHandlers)
      f.PublishHandler(h, [this, name = std::string(h)](Component& sender, EventArgs&) { ++calls_[sender.Name() + "." + name]; });
    LoadDfmFile(f, DataFile("gallery.dfm"));
    return f;
  }
  std::shared_ptr<QtFormBackend> Qt() {
    // The drive map of this test's root; the backend keeps only a view of it.
    return std::make_shared<QtFormBackend>(std::shared_ptr<const win::FileSystem>(std::shared_ptr<void>(), &root_->files()));
  }
  template <class W>
  W* Widget(QtFormBackend& qt, Form& f, const char* name) {
    // qobject_cast gives null when the widget is not a W; the EXPECT then fails the test with the
    // component's name.
    auto* w = qobject_cast<W*>(qt.Widget(*f.FindComponent(name)));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // The press and the release go straight to `w` through sendEvent, so delivery does not depend on
  // which widget holds the focus. `text` is what the key types, and stays empty for keys such as
  // Backspace or arrows.
  static void Key(QWidget* w, int key, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text), release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w, &press);
    QCoreApplication::sendEvent(w, &release);
  }
  // Flattens the form and its components into "Name.Property" keys so two runs can be compared key
  // by key. An unset property reads as "". "#checks" is one '1' or '0' per item check, so a third
  // item alone checked reads "001". "#node" is the selected node's index.
  static std::map<std::string, std::string> Snapshot(const Form& f) {
    std::map<std::string, std::string> out;
    auto add = [&](const Component& c) {
      for (const auto& p : c.PropertyNames()) out[c.Name() + "." + p] = c.GetProperty(p).value_or("");
      std::string checks;
      // `c` is const here, so ItemChecks is reached through a const_cast.
      for (bool b : const_cast<Component&>(c).ItemChecks()) checks += b ? '1' : '0';
      out[c.Name() + ".#checks"] = checks;
      out[c.Name() + ".#node"] = std::to_string(c.SelectedNode());
    };
    add(f);
    for (const Component* c : f.Components()) add(*c);
    return out;
  }

  // temp_ is declared before dir_ because members are built in declaration order, and dir_ reads
  // temp_.path().
  wyx::test::TempDir temp_{"wyx_qt_forms"};
  const std::filesystem::path dir_ = temp_.path();
  std::unique_ptr<win::Root> root_;
  std::string journal_;
  std::vector<std::unique_ptr<Form>> forms_;
  // Keyed "Sender.Handler", e.g. "Edit1.Edit1Change"; a missing key reads as 0 through operator[].
  std::map<std::string, int> calls_;
};

TEST_F(QtForms, TheWidgetsShowTheDesignedForm) {
  // A second folder is made before showing, so the shell list holds five entries, Help and Zoo
  // ahead of the three files.
  std::filesystem::create_directories(dir_ / "root" / "drive_c" / "Program Files" / "Maker" / "Zoo");
  auto qt = Qt();
  Form& f = Gallery(qt);
  f.Show();
  QWidget* win = qt->Window(f);
  ASSERT_NE(win, nullptr);
  EXPECT_TRUE(win->isVisible());
  EXPECT_EQ(win->windowTitle(), "Keyrook Setup");
  // The window is the designed client size, the same 780 x 488 the wyxdev screenshot checks.
  EXPECT_EQ(win->size(), QSize(780, 488));
  auto* edit = Widget<QLineEdit>(*qt, f, "Edit1");
  EXPECT_EQ(edit->text(), "C:\\Program Files\\Maker\\");
  EXPECT_EQ(edit->geometry(), QRect(10, 34, 138, 21));
  // Nesting in the designer file becomes widget parenting, so the edit's geometry is relative to
  // the group box.
  EXPECT_EQ(edit->parentWidget(), qt->Widget(*f.FindComponent("GroupBox1")));
  // A label's accelerator is its FocusControl's mnemonic, as a button's is its own.
  EXPECT_EQ(Widget<QLabel>(*qt, f, "Label2")->text(), "&Folder:");
  EXPECT_EQ(Widget<QLabel>(*qt, f, "Label2")->buddy(), edit);
  EXPECT_TRUE(Widget<QLabel>(*qt, f, "Label1")->font().bold());
  EXPECT_EQ(Widget<QLabel>(*qt, f, "Label2")->font().pixelSize(), 11);
  EXPECT_EQ(Widget<QPushButton>(*qt, f, "Button1")->text(), "&Next >");
  EXPECT_TRUE(Widget<QPushButton>(*qt, f, "Button1")->isDefault());
  EXPECT_FALSE(Widget<QPushButton>(*qt, f, "BitBtn1")->icon().isNull()) << "the glyph";
  EXPECT_TRUE(Widget<QCheckBox>(*qt, f, "RzCheckBox1")->isChecked());
  EXPECT_TRUE(Widget<QRadioButton>(*qt, f, "RzRadioButton1")->isChecked());
  EXPECT_EQ(Widget<QComboBox>(*qt, f, "ComboBox1")->currentText(), "English");
  EXPECT_EQ(Widget<QListWidget>(*qt, f, "ListBox1")->count(), 4);
  EXPECT_EQ(Widget<QTabWidget>(*qt, f, "PageControl1")->tabText(1), "Licence");
  EXPECT_EQ(Widget<QSlider>(*qt, f, "TrackBar1")->value(), 6);
  EXPECT_EQ(Widget<QProgressBar>(*qt, f, "ProgressBar1")->value(), 60);
  auto* masked = Widget<QLineEdit>(*qt, f, "MaskEdit1");
  EXPECT_EQ(masked->inputMask(), "00/00/9999;_") << "the class library's 9 is an optional digit, its 0 a required one";
  EXPECT_EQ(masked->displayText(), "16/12/2026");
  auto* tree = Widget<QTreeWidget>(*qt, f, "TreeView1");
  ASSERT_EQ(tree->topLevelItemCount(), 2);
  EXPECT_EQ(tree->topLevelItem(0)->child(1)->text(0), "Help files");
  // alTop: the banner takes the form's full width whatever its designed Left.
  EXPECT_EQ(qt->Widget(*f.FindComponent("Panel1"))->geometry(), QRect(0, 0, 780, 56));
  // The drive map: the file list shows the files of C:\Program Files\Maker.
  auto* files = Widget<QListWidget>(*qt, f, "FileListBox1");
  ASSERT_EQ(files->count(), 3);
  EXPECT_EQ(files->item(0)->text(), "keyrook.exe");
  // Only the drive letter and colon are compared; the rest of the combo's text is left unchecked.
  EXPECT_EQ(Widget<QComboBox>(*qt, f, "DriveComboBox1")->currentText().left(2), "c:");
  // The shell list shows the folders before the files.
  auto* shell = Widget<QTreeWidget>(*qt, f, "PTShellList1");
  ASSERT_EQ(shell->topLevelItemCount(), 5);
  EXPECT_EQ(shell->topLevelItem(0)->text(0), "Help");
  EXPECT_EQ(shell->topLevelItem(1)->text(0), "Zoo");
  EXPECT_EQ(shell->topLevelItem(2)->text(0), "keyrook.exe");
  // Filling the widgets from the model raises no change handlers; only the form's own OnShow is
  // counted.
  EXPECT_EQ(calls_, (std::map<std::string, int>{{"Gallery.FormShow", 1}})) << "building the widgets fires nothing";
}

// ItemIndex, ActivePage, Caption, Enabled and Visible are written below too, yet the final map
// holds no handler for them. Only the writes it lists raise events.
TEST_F(QtForms, ModelWritesShowInTheWidgetsAndFireOnlyTheModelsEvents) {
  auto qt = Qt();
  Form& f = Gallery(qt);
  f.Show();
  f.FindComponent("Edit1")->SetProperty("Text", "D:\\Apps\\");
  EXPECT_EQ(Widget<QLineEdit>(*qt, f, "Edit1")->text(), "D:\\Apps\\");
  f.FindComponent("RzCheckBox1")->SetProperty("Checked", "False");
  EXPECT_FALSE(Widget<QCheckBox>(*qt, f, "RzCheckBox1")->isChecked());
  f.FindComponent("RadioButton1")->SetProperty("Checked", "True");
  EXPECT_TRUE(Widget<QRadioButton>(*qt, f, "RadioButton1")->isChecked());
  EXPECT_FALSE(Widget<QRadioButton>(*qt, f, "RzRadioButton1")->isChecked()) << "the sibling follows the model";
  f.FindComponent("Button1")->SetProperty("Enabled", "False");
  EXPECT_FALSE(qt->Widget(*f.FindComponent("Button1"))->isEnabled());
  f.FindComponent("Label5")->SetProperty("Visible", "False");
  EXPECT_TRUE(qt->Widget(*f.FindComponent("Label5"))->isHidden());
  f.FindComponent("Label5")->SetProperty("Caption", "&Sprache:");
  EXPECT_EQ(Widget<QLabel>(*qt, f, "Label5")->text(), "&Sprache:");
  f.FindComponent("ComboBox1")->SetProperty("ItemIndex", "2");
  EXPECT_EQ(Widget<QComboBox>(*qt, f, "ComboBox1")->currentText(), "Fran\u00e7ais");
  f.FindComponent("ListBox1")->SetProperty("ItemIndex", "1");
  EXPECT_EQ(Widget<QListWidget>(*qt, f, "ListBox1")->currentRow(), 1);
  f.FindComponent("PageControl1")->SetProperty("ActivePage", "TabSheet2");
  EXPECT_EQ(Widget<QTabWidget>(*qt, f, "PageControl1")->currentIndex(), 1);
  f.FindComponent("TrackBar1")->SetProperty("Position", "2");
  EXPECT_EQ(Widget<QSlider>(*qt, f, "TrackBar1")->value(), 2);
  f.FindComponent("Edit1")->SetProperty("Left", "20");
  EXPECT_EQ(qt->Widget(*f.FindComponent("Edit1"))->x(), 20);
  // A rich edit shows a rich-text file's words, without its control words and tables.
  f.FindComponent("RichEdit1")->SetProperty("Lines", R"({\rtf1\ansi{\fonttbl{\f0 Tahoma;}}\f0\fs16 Caf\'e9 \b ok\b0\par Next \'zz})");
  EXPECT_EQ(static_cast<QTextEdit*>(qt->Widget(*f.FindComponent("RichEdit1")))->toPlainText(), "Caf\u00e9 ok\nNext ");
  // ... and with its formats: bold, italics, underline and colours of its colour table.
  f.FindComponent("RichEdit1")->SetProperty(
      "Lines", R"({\rtf1\ansi{\colortbl ;\red255\green0\blue0;}plain \b bold\b0  \i it\i0  \ul un\ulnone  \cf1 red\cf0  {\b g}\u8364?})");
  auto* rich = static_cast<QTextEdit*>(qt->Widget(*f.FindComponent("RichEdit1")));
  EXPECT_EQ(rich->toPlainText(), "plain bold it un red g\u20AC");
  // A cursor's charFormat is the format of the character before its position, hence pos + 1. In
  // "plain bold it un red g€", index 6 is the 'b' of "bold", 11 the 'i' of "it", 14 the 'u' of
  // "un", 17 the 'r' of "red", 21 the 'g', and 22 the euro sign outside the group.
  auto format_at = [&](int pos) {
    QTextCursor cursor(rich->document());
    cursor.setPosition(pos + 1);
    return cursor.charFormat();
  };
  EXPECT_FALSE(format_at(0).font().bold());
  EXPECT_TRUE(format_at(6).font().bold());
  EXPECT_TRUE(format_at(11).font().italic());
  EXPECT_TRUE(format_at(14).font().underline());
  EXPECT_EQ(format_at(17).foreground().color(), QColor(255, 0, 0));
  EXPECT_TRUE(format_at(21).font().bold()) << "a group's format ends with the group";
  EXPECT_FALSE(format_at(22).font().bold());
  // The viewer's document is a kept property (no table entry); a name first written at run
  // time reaches the backend too.
  f.FindComponent("HTMLViewer1")->SetProperty("DocumentSource", "<p>Ready to install.</p>");
  EXPECT_EQ(static_cast<QTextEdit*>(qt->Widget(*f.FindComponent("HTMLViewer1")))->toPlainText(), "Ready to install.");
  f.FindComponent("Shape1")->SetProperty("NewLook", "1");
  f.SetProperty("Caption", "Keyrook Setup - Options");
  EXPECT_EQ(qt->Window(f)->windowTitle(), "Keyrook Setup - Options");
  // Only the model's own events: one each for Text, Checked (twice: box and radio), Position.
  EXPECT_EQ(calls_, (std::map<std::string, int>{{"Gallery.FormShow", 1},
                                                 {"Edit1.Edit1Change", 1},
                                                 {"RzCheckBox1.CheckBox1Click", 1},
                                                 {"RadioButton1.RadioButton1Click", 1},
                                                 {"TrackBar1.TrackBar1Change", 1}}));
}

TEST_F(QtForms, UserActionsWriteTheModelAndFireOnce) {
  auto qt = Qt();
  Form& f = Gallery(qt);
  f.Show();
  auto* edit = Widget<QLineEdit>(*qt, f, "Edit1");
  edit->setFocus();
  // end(false) moves the cursor to the end without selecting, so the keys append to the designed
  // path rather than replace it.
  edit->end(false);
  Key(edit, Qt::Key_K, "K");
  Key(edit, Qt::Key_Backspace);
  Key(edit, Qt::Key_R, "R");
  // "K" is typed, erased by Backspace, then "R" typed: the text ends in "R", and each of the three
  // keystrokes changes the text once.
  EXPECT_EQ(f.FindComponent("Edit1")->GetString("Text"), "C:\\Program Files\\Maker\\R");
  EXPECT_EQ(edit->text(), "C:\\Program Files\\Maker\\R");
  EXPECT_EQ(calls_["Edit1.Edit1Change"], 3) << "one per keystroke, no echo";

  // The click toggles the box to checked; the model takes both Checked and the matching State.
  Widget<QCheckBox>(*qt, f, "CheckBox1")->click();
  EXPECT_EQ(f.FindComponent("CheckBox1")->GetString("Checked"), "True");
  EXPECT_EQ(f.FindComponent("CheckBox1")->GetString("State"), "cbChecked");
  EXPECT_TRUE(Widget<QCheckBox>(*qt, f, "CheckBox1")->isChecked());
  EXPECT_EQ(calls_["CheckBox1.CheckBox1Click"], 1);

  Widget<QRadioButton>(*qt, f, "RadioButton1")->click();
  EXPECT_EQ(f.FindComponent("RadioButton1")->GetString("Checked"), "True");
  EXPECT_EQ(f.FindComponent("RzRadioButton1")->GetString("Checked"), "False");
  EXPECT_FALSE(Widget<QRadioButton>(*qt, f, "RzRadioButton1")->isChecked());
  Widget<QRadioButton>(*qt, f, "RadioButton1")->click();  // a checked radio button stays checked
  EXPECT_TRUE(Widget<QRadioButton>(*qt, f, "RadioButton1")->isChecked());
  // Only the first click changed the button, so the second adds no call.
  EXPECT_EQ(calls_["RadioButton1.RadioButton1Click"], 1);

  // Down on the closed combo steps from index 0 (English) to 1 (Deutsch), writing both ItemIndex
  // and Text.
  Key(Widget<QComboBox>(*qt, f, "ComboBox1"), Qt::Key_Down);
  EXPECT_EQ(f.FindComponent("ComboBox1")->GetString("ItemIndex"), "1");
  EXPECT_EQ(f.FindComponent("ComboBox1")->GetString("Text"), "Deutsch");
  EXPECT_EQ(calls_["ComboBox1.ComboBox1Change"], 1);

  // A programmatic setCurrentRow on the widget is taken like a user's choice: the model follows
  // and the click handler runs.
  Widget<QListWidget>(*qt, f, "ListBox1")->setCurrentRow(2);
  EXPECT_EQ(f.FindComponent("ListBox1")->GetString("ItemIndex"), "2");
  EXPECT_EQ(calls_["ListBox1.ListBox1Click"], 1);

  auto* checks = Widget<QListWidget>(*qt, f, "CheckListBox1");
  checks->item(1)->setCheckState(Qt::Checked);
  ASSERT_GE(f.FindComponent("CheckListBox1")->ItemChecks().size(), 2u);
  EXPECT_TRUE(f.FindComponent("CheckListBox1")->ItemChecks()[1]);
  EXPECT_EQ(calls_["CheckListBox1.CheckListBox1ClickCheck"], 1);

  Widget<QSlider>(*qt, f, "TrackBar1")->setValue(9);
  EXPECT_EQ(f.FindComponent("TrackBar1")->GetString("Position"), "9");
  EXPECT_EQ(calls_["TrackBar1.TrackBar1Change"], 1);

  // Changing the tab writes the model's ActivePage by the sheet's name, "TabSheet2" for index 1.
  Widget<QTabWidget>(*qt, f, "PageControl1")->setCurrentIndex(1);
  EXPECT_EQ(f.FindComponent("PageControl1")->GetString("ActivePage"), "TabSheet2");

  Widget<QPushButton>(*qt, f, "Button1")->click();
  EXPECT_EQ(f.ModalResult(), mrOk);
  EXPECT_EQ(calls_["Button1.Button1Click"], 1);
  // The journal records one tab-separated line per event: form, sender, event name, handler.
  EXPECT_NE(ReadFile(journal_).find("EVENT\tGallery\tButton1\tOnClick\tButton1Click\n"), std::string::npos);
}

// Keys no control takes reach the form's buttons as in the class library: Escape the Cancel
// button, Enter the focused button or else the Default one; a disabled button takes nothing.
TEST_F(QtForms, EscapeAndEnterClickTheFormsCancelAndDefaultButtons) {
  struct Case {
    const char* focus;
    int key;
    const char* disabled;  // a button switched off first ("" none)
    const char* clicked;   // the button whose click reaches the model ("" none)
    int result;
  };
  const Case cases[] = {
      {"Edit1", Qt::Key_Escape, "", "Button2", mrCancel},
      {"Edit1", Qt::Key_Return, "", "Button1", mrOk},
      {"Edit1", Qt::Key_Enter, "", "Button1", mrOk},
      {"CheckBox1", Qt::Key_Return, "", "Button1", mrOk},
      {"Button2", Qt::Key_Return, "", "Button2", mrCancel},
      {"Button1", Qt::Key_Escape, "", "Button2", mrCancel},
      {"Edit1", Qt::Key_Return, "Button1", "", 0},
      {"Edit1", Qt::Key_Escape, "Button2", "", 0},
  };
  // Each case builds a fresh backend and gallery and hides the form at the end, so no focus or
  // modal result carries over between cases.
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.focus) + " key " + std::to_string(k.key) + " disabled " + k.disabled);
    calls_.clear();
    auto qt = Qt();
    Form& f = Gallery(qt);
    f.Show();
    // An empty string leaves every button on; otherwise the named button is switched off in the
    // model before the key.
    if (*k.disabled) f.FindComponent(k.disabled)->SetProperty("Enabled", "False");
    QWidget* focus = qt->Widget(*f.FindComponent(k.focus));
    ASSERT_NE(focus, nullptr);
    // The window is activated first so setFocus can move the focus; the ASSERT confirms the key
    // starts from the intended widget.
    qt->Window(f)->activateWindow();
    focus->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(qt->Window(f)->focusWidget(), focus);
    // Cleared so a result left by showing the form cannot satisfy the expectation.
    f.SetModalResult(0);
    Key(focus, k.key);
    EXPECT_EQ(f.ModalResult(), k.result);
    // Both buttons are bound to the one Button1Click handler, so their sum counts any button
    // click. The disabled cases expect 0: the key does not fall through to another button.
    EXPECT_EQ(calls_["Button1.Button1Click"] + calls_["Button2.Button1Click"], *k.clicked ? 1 : 0);
    if (*k.clicked) {
      EXPECT_EQ(calls_[std::string(k.clicked) + ".Button1Click"], 1);
    }
    f.Hide();
  }
}

// The window's close button asks the form: OnCloseQuery may refuse, and the window stays.
TEST_F(QtForms, TheCloseButtonClosesTheFormOnlyWhenItAgrees) {
  auto qt = Qt();
  Form& f = Gallery(qt);
  bool may_close = false;
  int asked = 0;
  // Every close request runs this handler; its answer goes back through a.can_close, and asked
  // counts the requests.
  f.PublishHandler("FormCloseQuery", [&](Component&, EventArgs& a) {
    ++asked;
    a.can_close = may_close;
  });
  f.BindEvent("OnCloseQuery", "FormCloseQuery");
  f.Show();
  QWidget* window = qt->Window(f);
  // close() returns false when OnCloseQuery refuses; the model and the window both stay visible.
  EXPECT_FALSE(window->close());
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(f.IsVisible());
  EXPECT_TRUE(window->isVisible());
  may_close = true;
  window->close();
  EXPECT_EQ(asked, 2);
  EXPECT_FALSE(f.IsVisible());
  EXPECT_FALSE(window->isVisible());
}

// A window the user moves leaves its place in the form, so a dialog placed from it opens there;
// the backend's own placing writes nothing back.
TEST_F(QtForms, AWindowTheUserMovedGivesTheNextDialogItsPlace) {
  auto qt = Qt();
  Form& first = Gallery(qt);
  first.SetProperty("Position", "poDesigned");
  first.Show();
  QWidget* window = qt->Window(first);
  QCoreApplication::processEvents();
  // Under poDesigned the window opens at the file's Left and Top, 200 and 110.
  EXPECT_EQ(window->pos(), QPoint(200, 110));
  EXPECT_EQ(first.GetInt("Left"), 200);
  EXPECT_EQ(first.GetInt("Top"), 110);

  // A move of the window stands for the user's: after the event pass the model's Left and Top read
  // 321 and 234.
  window->move(321, 234);
  QCoreApplication::processEvents();
  EXPECT_EQ(first.GetInt("Left"), 321);
  EXPECT_EQ(first.GetInt("Top"), 234);

  // The second dialog shares the first one's backend and takes its place from the first form's
  // model, not from the window.
  Form& next = Gallery(qt);
  next.SetProperty("Position", "poDesigned");
  next.SetInt("Left", first.GetInt("Left"));
  next.SetInt("Top", first.GetInt("Top"));
  next.Show();
  first.Hide();
  QCoreApplication::processEvents();
  EXPECT_EQ(qt->Window(next)->pos(), QPoint(321, 234));
  EXPECT_EQ(next.GetInt("Left"), 321);

  // A place the program gives is mirrored, not read back as a move of the user's.
  next.SetInt("Left", 50);
  // The Hide and Show cycle places the window anew from Left 50. Top stays 234, and Left reads 50,
  // not a value the window reported back.
  next.Hide();
  next.Show();
  QCoreApplication::processEvents();
  EXPECT_EQ(qt->Window(next)->pos(), QPoint(50, 234));
  EXPECT_EQ(next.GetInt("Left"), 50);
}

// A tree view shows each node's picture from its image list, cut out of the list's strip with
// its transparent colour, and follows a node whose picture the program changes.
TEST_F(QtForms, TreeNodesShowThePicturesOfTheirImageList) {
  auto qt = Qt();
  Form pool("TImageListPool", std::string(), ClassRegistry::PoolForm());
  LoadDfm(pool,
          ParseDfmText("object ImageListPool: TImageListPool\n  object ImageList: TImageList\n    Width = 4\n"
                       "    Height = 2\n  end\nend\n",
                       "pool.dfm"),
          "pool.dfm");
  // Two 4 x 2 pictures: red with a magenta (transparent) bottom row, then blue.
  QImage strip(8, 2, QImage::Format_RGB888);
  strip.fill(Qt::magenta);
  for (int x = 0; x < 4; ++x) strip.setPixelColor(x, 0, Qt::red);
  for (int x = 4; x < 8; ++x)
    for (int y = 0; y < 2; ++y) strip.setPixelColor(x, y, Qt::blue);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // Saved as BMP bytes in memory, then stored as the image list's Bitmap, as a designer file would
  // give it.
  ASSERT_TRUE(strip.save(&buffer, "BMP"));
  pool.FindComponent("ImageList")->SetBinary("Bitmap", bytes.toStdString());

  Form& f = Gallery(qt);
  Component& tree = *f.FindComponent("TreeView1");
  tree.SetProperty("Images", "ImageListPool.ImageList");
  auto& nodes = tree.Nodes();
  ASSERT_GE(nodes.size(), 2u);
  // Every node starts on picture 1, all blue; then node 0 takes the red picture and node 1 an
  // index past the two pictures. The checks below find node 1 as the first top-level item's first
  // child, with no icon.
  for (auto& n : nodes) n.image = n.selected_image = 1;
  nodes[0].image = nodes[0].selected_image = 0;
  nodes[1].image = nodes[1].selected_image = 7;  // no such picture: none shown
  f.Show();
  auto* view = Widget<QTreeWidget>(*qt, f, "TreeView1");
  // The icon is read back at the picture's own 4 x 2 and converted to ARGB32 so the transparent
  // pixel's alpha can be read.
  auto picture = [&](QTreeWidgetItem* item) { return item->icon(0).pixmap(QSize(4, 2)).toImage().convertToFormat(QImage::Format_ARGB32); };
  QTreeWidgetItem* first = view->topLevelItem(0);
  ASSERT_FALSE(first->icon(0).isNull());
  EXPECT_EQ(view->iconSize(), QSize(4, 2));
  EXPECT_EQ(picture(first).pixel(0, 0), qRgb(255, 0, 0));
  EXPECT_EQ(qAlpha(picture(first).pixel(0, 1)), 0) << "the strip's bottom-left colour is transparent";
  EXPECT_TRUE(first->child(0)->icon(0).isNull());
  EXPECT_EQ(picture(first->child(1)).pixel(0, 1), qRgb(0, 0, 255));

  // The feature menu's way: the node's picture changes in the model, the tree follows.
  nodes[0].image = nodes[0].selected_image = 1;
  // The node's picture was changed on the model's node list, not through a property write, so this
  // idle pass is what brings the tree up to date.
  qt->Idle(nullptr, 0);
  EXPECT_EQ(picture(view->topLevelItem(0)).pixel(0, 1), qRgb(0, 0, 255));
}

TEST_F(QtForms, MaskedEditsAndTheScrollWatch) {
  auto qt = Qt();
  Form& f = Gallery(qt);
  f.Show();
  Component& masked = *f.FindComponent("MaskEdit1");
  auto* edit = Widget<QLineEdit>(*qt, f, "MaskEdit1");
  // The model write is shown in the widget and counts as the first of the two MaskEdit1Change
  // calls.
  masked.SetProperty("Text", "01/02/2027");
  EXPECT_EQ(edit->displayText(), "01/02/2027");
  edit->setFocus();
  edit->end(false);
  // Backspace at the end blanks the last digit: the model reads it as a space, keeps the slashes,
  // and counts the second change.
  Key(edit, Qt::Key_Backspace);
  EXPECT_EQ(masked.GetString("Text"), "01/02/202 ") << "a blank reads as a space, literals are kept";
  EXPECT_EQ(calls_["MaskEdit1.MaskEdit1Change"], 2);

  // A scroll that shows the last page of a read-only memo is told to its WM_VSCROLL binding.
  std::vector<int> seen;
  f.PublishHandler("MemoScrolled", [&](Component&, EventArgs& a) { seen.push_back(a.y); });
  Component& memo = *f.FindComponent("RichEdit1");
  memo.BindEvent("WM_VSCROLL", "MemoScrolled");
  // Sixty lines make the memo taller than its view, so the scroll bar has a range, as the ASSERT
  // checks.
  std::vector<std::string> lines(60, "line");
  memo.SetStrings("Lines", lines);
  QCoreApplication::processEvents();
  // The rich edit's widget is a scroll area, whose vertical bar the test drives directly.
  auto* bar = static_cast<QAbstractScrollArea*>(qt->Widget(memo))->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  QCoreApplication::processEvents();
  bar->triggerAction(QAbstractSlider::SliderToMaximum);
  QCoreApplication::processEvents();
  // One step down, then a jump to the end: each of the two actions yields one call, with y values
  // 0 and then 1.
  EXPECT_EQ(seen, (std::vector<int>{0, 1}));
}

TEST_F(QtForms, TheSameAnswerScriptGivesTheSameModelAsHeadless) {
  const std::vector<std::string> script = {
      "type Edit1 Apps\\", "click RadioButton1", "click RzCheckBox1", "choose ComboBox1 Deutsch",
      "choose ListBox1 #3", "check CheckListBox1 Samples", "choose TreeView1 Desktop", "choose PageControl1 Licence",
      "set TrackBar1.Position=8", "set Label1.Caption=Almost done", "click SpeedButton1", "wait 1500",
      "click Nobody", "click Button1"};
  auto run = [&](std::shared_ptr<FormBackend> backend) {
    forms_.clear();  // the timers of the last run's form go with it
    calls_.clear();
    // Each run writes a journal of its own, so the two journals can be compared whole.
    std::filesystem::remove(journal_);
    Form& f = Gallery(std::move(backend));
    AnswerScript::Process().Load(script);
    // ShowModal plays the script: it types, clicks and chooses, waits on the manual clock, and
    // ends when Button1 closes with mrOk.
    EXPECT_EQ(f.ShowModal(), mrOk);
    return std::make_tuple(Snapshot(f), calls_, ReadFile(journal_));
  };
  auto [headless, headless_calls, headless_journal] = run(MakeHeadlessFormBackend());
  auto [qt, qt_calls, qt_journal] = run(Qt());
  EXPECT_EQ(headless.at("Edit1.Text"), "C:\\Program Files\\Maker\\Apps\\");
  // "check CheckListBox1 Samples" checked the third item only, so the checks read "001".
  EXPECT_EQ(headless.at("CheckListBox1.#checks"), "001");
  EXPECT_EQ(headless_calls.at("Timer1.Timer1Timer"), 1);
  // Every headless key must read the same under Qt; the size check then rules out extra keys on
  // the Qt side.
  for (const auto& [key, value] : headless) EXPECT_EQ(qt[key], value) << key;
  EXPECT_EQ(qt.size(), headless.size());
  EXPECT_EQ(qt_calls, headless_calls);
  EXPECT_EQ(qt_journal, headless_journal);
}

TEST_F(QtForms, FileControlsListOnlyTheDriveMapTheyAreGiven) {
  // WYX_ROOT names this test's root, which holds the files; a backend that was given no
  // file source must not open it behind the caller's back.
  auto keep = std::getenv("WYX_ROOT") ? std::optional<std::string>(std::getenv("WYX_ROOT")) : std::nullopt;
  ::setenv("WYX_ROOT", (dir_ / "root").c_str(), 1);
  auto bare = std::make_shared<QtFormBackend>();
  Form& f = Gallery(bare);
  f.Show();
  // The bare backend fills no file control, though WYX_ROOT points at a root with files in it.
  EXPECT_EQ(Widget<QListWidget>(*bare, f, "FileListBox1")->count(), 0);
  EXPECT_EQ(Widget<QComboBox>(*bare, f, "DriveComboBox1")->count(), 0);
  keep ? (void)::setenv("WYX_ROOT", keep->c_str(), 1) : (void)::unsetenv("WYX_ROOT");

  // Installed for the process, the backend asks its source each time a control is filled.
  int asked = 0;
  // InstallQtUi takes a file-system source; asked counts how often the backend calls it while
  // filling controls.
  ui_qt::InstallQtUi([&]() -> const win::FileSystem* {
    ++asked;
    return &root_->files();
  });
  forms_.push_back(std::make_unique<Form>("TPoolTemplate"));
  Form& g = *forms_.back();
  // The handler names are published without bodies only so the file's bindings resolve; nothing
  // here counts calls.
  for (const char* h : kHandlers) g.PublishHandler(h);
  LoadDfmFile(g, DataFile("gallery.dfm"));
  g.Show();
  // This form was given no backend, so it uses the one InstallQtUi installed for the process.
  auto* installed = dynamic_cast<QtFormBackend*>(&g.Backend());
  ASSERT_NE(installed, nullptr) << "the form takes the installed backend";
  EXPECT_EQ(Widget<QListWidget>(*installed, g, "FileListBox1")->count(), 3);
  EXPECT_GT(asked, 0);
  // The forms go before the backend is uninstalled, and services go back to headless, so later
  // tests do not inherit the Qt UI.
  forms_.clear();
  SetFormBackend(nullptr);
  SetServices(HeadlessServices());
}

TEST_F(QtForms, SizesBeyondAScreenAreClampedBeforeAnythingIsDrawn) {
  struct Case { const char* client; const char* edit; QSize window; int edit_width; };
  // A client of 100000 is cut to a 4096 x 4096 window with a 4096-wide edit; a width of -5 becomes
  // 0; 640 and 200 are left as they are.
  const Case cases[] = {
      {"100000", "100000", QSize(4096, 4096), 4096},
      {"30000", "-5", QSize(4096, 4096), 0},
      {"640", "200", QSize(640, 640), 200},
  };
  for (const auto& c : cases) {
    auto qt = Qt();
    forms_.push_back(std::make_unique<Form>("TPoolTemplate", std::string(), ClassRegistry::DialogForm()));
    Form& f = *forms_.back();
    f.SetBackend(qt);
    LoadDfm(f, ParseDfmText(std::string("object Big: TPoolTemplate\n  ClientWidth = ") + c.client + "\n  ClientHeight = " +
                                c.client + "\n  object Edit1: TEdit\n    Width = " + c.edit + "\n  end\nend\n",
                            "big.dfm"),
            "big.dfm");
    f.Show();
    QWidget* win = qt->Window(f);
    ASSERT_NE(win, nullptr);
    EXPECT_EQ(win->size(), c.window) << c.client;
    EXPECT_EQ(qt->Widget(*f.FindComponent("Edit1"))->width(), c.edit_width) << c.edit;
    // Only the widgets are clamped: the model keeps the designed string, e.g. "100000".
    EXPECT_EQ(f.GetString("ClientWidth"), c.client) << "the model keeps the designed value";
    EXPECT_FALSE(win->grab().isNull());
    f.Hide();
  }
}

// The class library's look: a page control on its second sheet, OK and Cancel bitmap
// buttons by their kind, wrapped static texts; written to build/screenshots/ for people.
TEST_F(QtForms, PageSheetsBitmapButtonsAndWrappedTextsRender) {
  auto qt = Qt();
  forms_.push_back(std::make_unique<Form>("TPoolTemplate", std::string(), ClassRegistry::DialogForm()));
  Form& f = *forms_.back();
  f.SetBackend(qt);
  LoadDfmFile(f, std::string(WYX_TEST_DATA) + "/class_library.dfm");
  f.Show();
  // A few event passes let the sheets and wrapped labels settle before sizes and visibility are
  // read.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  auto* tabs = Widget<QTabWidget>(*qt, f, "PageControl1");
  EXPECT_EQ(tabs->currentIndex(), 1);
  EXPECT_EQ(f.FindComponent("PageControl1")->GetString("ActivePage"), "TabSheet2") << "building the tabs chose none";
  // Label2 sits on the active second sheet and Label1 on the hidden first one.
  EXPECT_TRUE(qt->Widget(*f.FindComponent("Label2"))->isVisible());
  EXPECT_FALSE(qt->Widget(*f.FindComponent("Label1"))->isVisible());
  EXPECT_EQ(Widget<QPushButton>(*qt, f, "BitBtn1")->text(), "OK");
  EXPECT_TRUE(Widget<QPushButton>(*qt, f, "BitBtn1")->isDefault());
  EXPECT_EQ(Widget<QPushButton>(*qt, f, "BitBtn2")->text(), "Cancel");
  auto* wrapped = Widget<QLabel>(*qt, f, "StaticText1");
  EXPECT_TRUE(wrapped->wordWrap());
  EXPECT_EQ(wrapped->size(), QSize(190, 60)) << "a static text that does not size itself keeps its size";
  EXPECT_TRUE(Widget<QLabel>(*qt, f, "Label3")->wordWrap());
  const std::string out_dir = std::string(WYX_BUILD_DIR) + "/screenshots";
  std::filesystem::create_directories(out_dir);
  QImage shot = qt->Window(f)->grab().toImage();
  EXPECT_TRUE(shot.save(QString::fromStdString(out_dir + "/class_library.png"), "PNG"));
  // The screenshot's size is the designed client size, 420 x 260.
  EXPECT_EQ(shot.size(), QSize(420, 260));
}

TEST_F(QtForms, MarqueeBarsMultiSelectionAndViewerLinks) {
  auto qt = Qt();
  forms_.push_back(std::make_unique<Form>("TPoolTemplate", std::string(), ClassRegistry::DialogForm()));
  Form& f = *forms_.back();
  f.SetBackend(qt);
  std::vector<std::string> links;
  int clicks = 0;
  f.PublishHandler("ListBox1Click", [&](Component&, EventArgs&) { ++clicks; });
  f.PublishHandler("htmlLite1HotSpotClick", [&](Component&, EventArgs& a) {
    links.push_back(a.text);
    a.handled = true;
  });
  LoadDfm(f, ParseDfmText("object D: TPoolTemplate\n  ClientWidth = 300\n  ClientHeight = 200\n"
                          "  object ProgressBar1: TProgressBar\n    Width = 100\n    Style = pbstMarquee\n  end\n"
                          "  object ListBox1: TListBox\n    Top = 30\n    Height = 60\n    MultiSelect = True\n"
                          "    OnClick = ListBox1Click\n    Items.Strings = (\n      'a'\n      'b'\n      'c')\n  end\n"
                          "  object htmlLite1: THTMLViewer\n    Top = 100\n    Width = 200\n    Height = 80\n"
                          "    OnHotSpotClick = htmlLite1HotSpotClick\n  end\nend\n",
                          "d.dfm"),
          "d.dfm");
  f.Show();
  auto* bar = Widget<QProgressBar>(*qt, f, "ProgressBar1");
  // A maximum of 0 is Qt's busy indicator, with no position shown; switching to pbstNormal
  // restores the 0 to 100 range.
  EXPECT_EQ(bar->maximum(), 0) << "a marquee runs without a position";
  f.FindComponent("ProgressBar1")->SetProperty("Style", "pbstNormal");
  EXPECT_EQ(bar->maximum(), 100);

  auto* list = Widget<QListWidget>(*qt, f, "ListBox1");
  list->item(0)->setSelected(true);
  list->item(2)->setSelected(true);
  EXPECT_EQ(f.FindComponent("ListBox1")->SelectedItems(), (std::vector<std::string>{"a", "c"}));
  // Each of the two selections is taken as a click, and SelectedItems lists them in item order.
  EXPECT_EQ(clicks, 2);
  f.FindComponent("ListBox1")->SetSelected(1, true);
  EXPECT_TRUE(list->item(1)->isSelected()) << "the model's selection shows";

  auto* viewer = Widget<QTextBrowser>(*qt, f, "htmlLite1");
  f.FindComponent("htmlLite1")->SetProperty("DocumentSource", "<title>T</title><a href=\"next.htm\">next</a>");
  // Emitting anchorClicked stands for a click on the link; the handler gets the link's target in
  // a.text and marks it handled.
  emit viewer->anchorClicked(QUrl("next.htm"));
  EXPECT_EQ(links, (std::vector<std::string>{"next.htm"}));
  // The title is taken from the document's <title> element.
  EXPECT_EQ(f.FindComponent("htmlLite1")->GetString("DocumentTitle"), "T");
}

TEST_F(QtForms, WyxdevRendersTheGalleryIntoAScreenshot) {
  const std::string out_dir = std::string(WYX_BUILD_DIR) + "/screenshots";
  std::filesystem::create_directories(out_dir);
  const std::string png = out_dir + "/dialog_gallery.png";
  std::filesystem::remove(png);
  std::vector<std::string> args = {std::string(WYX_BUILD_DIR) + "/apps/wyxdev/wyxdev", "dialog", DataFile("gallery.dfm"),
                                   "--screenshot", png, "--get", "Edit1.Text", "--any-class"};
  // The child gets only this environment: WYX_ROOT gives it the test's drive map, and offscreen
  // and PATH let it run without a display.
  std::vector<std::string> env = {"WYX_ROOT=" + (dir_ / "root").string(), "QT_QPA_PLATFORM=offscreen",
                                  "PATH=/usr/bin:/bin"};
  // A sanitizer build's options (suppressions) hold for the child as for this test.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"})
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  std::vector<char*> argv, envp;
  // posix_spawn takes mutable char* arrays; args and env outlive the spawn, so the pointers stay
  // valid while it runs.
  for (auto& a : args) argv.push_back(a.data());
  for (auto& e : env) envp.push_back(e.data());
  // Both arrays end in a null pointer, as posix_spawn requires.
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  pid_t pid;
  // argv[0] is the program's full path, so no PATH search is needed; no file actions or attributes
  // are given.
  ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()), 0);
  int status = 0;
  waitpid(pid, &status, 0);
  // The child must have exited normally, not by a signal, before its exit status can be read.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  QImage image(QString::fromStdString(png));
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), QSize(780, 488)) << "the designed client size";
  // A pixel in the banner reads white, and one on the dialog face reads its F0F0F0 grey.
  EXPECT_EQ(QColor(image.pixel(400, 30)), QColor(Qt::white)) << "the banner";
  EXPECT_EQ(QColor(image.pixel(200, 445)), QColor(0xF0F0F0)) << "the dialog face";
}

}  // namespace
}  // namespace wyx::ui
