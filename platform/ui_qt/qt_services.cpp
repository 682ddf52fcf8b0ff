// The Qt implementation of the UI services, installed by programs that show windows (see
// qt_ui.h). Boxes are also journalled when WYX_UI_JOURNAL names a file.
#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QUrl>

#include "platform/ui/backend.h"
#include "platform/ui/journal.h"
#include "platform/ui_qt/qt_app.h"
#include "platform/ui_qt/qt_ui.h"

namespace wyx::ui_qt {

using namespace wyx::ui;  // the service interfaces and their constants

// Creates the process's QApplication on first need; every service entry point calls it, so a box
// or tray icon can be shown even when no form backend was installed. It returns at once whenever
// any QCoreApplication already exists, so a second one is never made.
void EnsureQtApplication() {
  if (QCoreApplication::instance()) return;
  // argc and argv are static because QApplication keeps references to them for its whole lifetime;
  // locals would dangle once this function returns. The application object is created on the heap
  // here and lives until the process ends.
  static int argc = 1;
  static char name[] = "wyx";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
}

namespace {

// The length is passed along with the data, so bytes after an embedded NUL are kept rather than
// ending the text.
QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Turns a dialog button id into the matching Qt standard button. Any id not listed falls back to
// Ok.
QMessageBox::StandardButton ToQt(int id) {
  switch (id) {
    case IDOK: return QMessageBox::Ok;
    case IDCANCEL: return QMessageBox::Cancel;
    case IDABORT: return QMessageBox::Abort;
    case IDRETRY: return QMessageBox::Retry;
    case IDIGNORE: return QMessageBox::Ignore;
    case IDYES: return QMessageBox::Yes;
    case IDNO: return QMessageBox::No;
  }
  return QMessageBox::Ok;
}

class QtMessageBox : public MessageBoxService {
 public:
  int MessageBox(WindowHandle, const std::string& text, const std::string& caption,
                 unsigned style) override {
    EnsureQtApplication();
    QMessageBox box;
    box.setWindowTitle(Q(caption));
    box.setText(Q(text));
    // Only the icon bits of the style choose the icon. MB_ICONHAND gives Critical, and a style
    // with no icon bits shows no icon.
    switch (style & MB_ICONMASK) {
      case MB_ICONHAND: box.setIcon(QMessageBox::Critical); break;
      case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
      case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
      case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
      default: box.setIcon(QMessageBox::NoIcon);
    }
    auto buttons = MessageBoxButtons(style);
    // Adds one standard button for each id that MessageBoxButtons returns for the style.
    for (int b : buttons) box.addButton(ToQt(b));
    box.setDefaultButton(ToQt(MessageBoxDefault(style)));
    // The system-modal and topmost flags both map to the same stay-on-top hint.
    if (style & (MB_SYSTEMMODAL | MB_TOPMOST)) box.setWindowFlag(Qt::WindowStaysOnTopHint);
    PlayClicksOnBox(box);
    box.exec();
    // The answer starts as the style's default button. It is then replaced by the listed button
    // whose Qt button was clicked, which turns the Qt button back into its dialog id.
    int answer = MessageBoxDefault(style);
    // Closing the window answers Cancel where the box has it, as Escape does.
    for (int b : buttons)
      if (box.clickedButton() == box.button(ToQt(b))) answer = b;
    // If the box has no Cancel button, closing it leaves the default. For example, an OK-only box
    // that is closed answers OK.
    if (!box.clickedButton())
      for (int b : buttons)
        if (b == IDCANCEL) answer = b;
    // The journal entry is written after exec, so it records the answer that was finally chosen.
    Journal::Process().Write("MESSAGEBOX", {caption, text, std::to_string(style), std::to_string(answer)});
    return answer;
  }
};

class QtFolderBrowser : public FolderBrowserService {
 public:
  std::optional<std::string> BrowseForFolder(WindowHandle, const std::string& title,
                                             const std::string& initial) override {
    EnsureQtApplication();
    // A cancelled dialog returns an empty string. That becomes nullopt, and the journal gets an
    // empty answer field.
    QString dir = QFileDialog::getExistingDirectory(nullptr, Q(title), Q(initial), QFileDialog::ShowDirsOnly);
    std::optional<std::string> answer;
    if (!dir.isEmpty()) answer = dir.toStdString();
    Journal::Process().Write("FOLDERBROWSER", {title, initial, answer.value_or("")});
    return answer;
  }
};

class QtShell : public ShellService {
 public:
  bool ShellOpen(WindowHandle, const std::string& operation, const std::string& file,
                 const std::string& parameters, const std::string& directory, int show) override {
    EnsureQtApplication();
    // The entry is written before opening, so it exists even when openUrl fails. Operation,
    // parameters, directory and show only reach the journal; only the file is passed to Qt.
    Journal::Process().Write("SHELLOPEN", {operation, file, parameters, directory, std::to_string(show)});
    // Text containing "://" is taken as a URL as it stands; anything else is treated as a local
    // path and turned into a file URL.
    QUrl url = file.find("://") != std::string::npos ? QUrl(Q(file)) : QUrl::fromLocalFile(Q(file));
    return QDesktopServices::openUrl(url);
  }
};

class QtScreen : public ScreenService {
 public:
  ScreenInfo Screen() override {
    EnsureQtApplication();
    ScreenInfo info;
    // With no primary screen, the default-constructed info is returned unchanged.
    if (QScreen* s = QGuiApplication::primaryScreen()) {
      QRect g = s->geometry(), a = s->availableGeometry();
      info.width = g.width();
      info.height = g.height();
      info.work_left = a.left();
      info.work_top = a.top();
      info.work_width = a.width();
      info.work_height = a.height();
      // The logical DPI is rounded to the nearest integer. For example, 95.6 becomes 96.1 after
      // adding 0.5, which truncates to 96.
      info.pixels_per_inch = static_cast<int>(s->logicalDotsPerInch() + 0.5);
    }
    return info;
  }
};

class QtTray : public TrayService {
 public:
  bool Available() override {
    EnsureQtApplication();
    return QSystemTrayIcon::isSystemTrayAvailable();
  }
  void ShowIcon(bool visible) override {
    // ShowIcon, SetTip and ShowBalloon journal first, so the entry is written even where no tray
    // exists and the call then does nothing.
    Journal::Process().Write("TRAYICON", {visible ? "SHOW" : "HIDE"});
    if (!Icon()) return;
    Icon()->setVisible(visible);
  }
  void SetTip(const std::string& tip) override {
    Journal::Process().Write("TRAYTIP", {tip});
    if (Icon()) Icon()->setToolTip(Q(tip));
  }
  void ShowBalloon(const std::string& title, const std::string& text, BalloonIcon icon,
                   int timeout_ms) override {
    Journal::Process().Write("BALLOON", {title, text, std::to_string(static_cast<int>(icon)),
                                         std::to_string(timeout_ms)});
    if (!Icon()) return;
    // Balloon icons other than Info, Warning and Error show no icon.
    QSystemTrayIcon::MessageIcon i = QSystemTrayIcon::NoIcon;
    if (icon == BalloonIcon::Info) i = QSystemTrayIcon::Information;
    if (icon == BalloonIcon::Warning) i = QSystemTrayIcon::Warning;
    if (icon == BalloonIcon::Error) i = QSystemTrayIcon::Critical;
    Icon()->showMessage(Q(title), Q(text), i, timeout_ms);
  }

 private:
  // Creates the tray icon the first time a tray is available and returns nullptr while none is. A
  // later call can still create it if the tray appears afterwards. The activation handlers are
  // connected once, at creation.
  QSystemTrayIcon* Icon() {
    EnsureQtApplication();
    if (!icon_ && QSystemTrayIcon::isSystemTrayAvailable()) {
      icon_ = new QSystemTrayIcon();
      // The shell's mouse messages, as the icon's component takes them.
      QObject::connect(icon_, &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason reason) {
        // The cursor position at activation is the point sent with every message for this click.
        const QPoint at = QCursor::pos();
        // Qt reports a whole click as one activation, so a single click is sent as a down message
        // followed by an up message. A double-click sends only LeftDblClk.
        auto pair = [&](TrayMessage down, TrayMessage up) {
          Deliver(down, at.x(), at.y());
          Deliver(up, at.x(), at.y());
        };
        switch (reason) {
          case QSystemTrayIcon::Trigger: pair(TrayMessage::LeftDown, TrayMessage::LeftUp); break;
          case QSystemTrayIcon::DoubleClick: Deliver(TrayMessage::LeftDblClk, at.x(), at.y()); break;
          case QSystemTrayIcon::Context: pair(TrayMessage::RightDown, TrayMessage::RightUp); break;
          case QSystemTrayIcon::MiddleClick: pair(TrayMessage::MiddleDown, TrayMessage::MiddleUp); break;
          default: break;
        }
      });
      // Clicking the balloon is delivered as BalloonHidden.
      QObject::connect(icon_, &QSystemTrayIcon::messageClicked, [this] { Deliver(TrayMessage::BalloonHidden); });
    }
    return icon_;
  }
  QSystemTrayIcon* icon_ = nullptr;
};

// A popup menu as a QMenu at the screen point; separators and disabled items as such.
class QtPopupMenu : public PopupMenuService {
 public:
  // Returns the index into `items` of the chosen entry, or -1 when the menu is dismissed.
  int Popup(WindowHandle, const std::vector<MenuEntry>& items, int x, int y) override {
    EnsureQtApplication();
    QMenu menu;
    std::vector<QAction*> actions;
    for (const auto& item : items) {
      // A caption of exactly "-" becomes a separator. It still takes a slot in `actions`, so the
      // indexes line up with `items`: with {"Open","-","Exit"}, choosing Exit returns 2.
      if (item.caption == "-") {
        actions.push_back(menu.addSeparator());
        continue;
      }
      QAction* a = menu.addAction(Q(item.caption));
      a->setEnabled(item.enabled);
      // An item is checkable only when it is checked, so unchecked items show no check mark.
      a->setCheckable(item.checked);
      a->setChecked(item.checked);
      actions.push_back(a);
    }
    // exec blocks until an item is chosen or the menu is dismissed; on dismissal it returns
    // nullptr, which leaves the answer at -1.
    QAction* chosen = menu.exec(QPoint(x, y));
    int answer = -1;
    for (std::size_t i = 0; i < actions.size(); ++i)
      if (actions[i] == chosen) answer = static_cast<int>(i);
    // The entry is journalled after the choice, so it includes the answer.
    JournalPopupMenu(items, x, y, answer);
    return answer;
  }
};

}  // namespace

// Services not replaced below keep the headless behaviour.
UiServices QtServices() {
  UiServices s = HeadlessServices();  // taskbar, sound, window menu: journal only
  s.message_box = std::make_shared<QtMessageBox>();
  s.folder_browser = std::make_shared<QtFolderBrowser>();
  s.shell = std::make_shared<QtShell>();
  s.screen = std::make_shared<QtScreen>();
  s.tray = std::make_shared<QtTray>();
  s.popup_menu = std::make_shared<QtPopupMenu>();  // the window menu stays journal-only
  return s;
}

// The backend is installed before the services, and both come after the application exists.
void InstallQtUi(FileSource files) {
  EnsureQtApplication();
  SetFormBackend(std::make_shared<QtFormBackend>(std::move(files)));
  SetServices(QtServices());
}

}  // namespace wyx::ui_qt
