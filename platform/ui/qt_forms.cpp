// The Qt 6 Widgets form backend: builds a widget per model control, mirrors every model
// change into it and turns user actions back into model writes (each firing its event once).
#include "platform/ui/qt_forms.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>

#include "platform/ui/dfm.h"
#include "platform/ui/event_loop.h"
#include "platform/ui/journal.h"
#include "platform/ui/qt_app.h"
#include "platform/win/root.h"

namespace wyx::ui {
namespace {

// Converts using the view's explicit length, so a string_view that is not null-terminated, or that
// holds embedded nulls, converts whole.
QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
// QString::toStdString yields UTF-8, the inverse of Q above, so text makes a round trip between
// the model and Qt.
std::string S(const QString& s) { return s.toStdString(); }

// The Windows 7 values of the system colours (clBtnFace, clWindow, ...), by their index.
QColor SystemColor(int index) {
  // A function-local static built on the first call; indexes missing from the table fall through
  // to the fallback colour below instead of producing an invalid QColor.
  static const std::map<int, QRgb> table = {
      {0, 0xC8C8C8}, {1, 0x000000}, {2, 0x99B4D1}, {3, 0xBFCDDB}, {4, 0xF0F0F0}, {5, 0xFFFFFF},
      {6, 0x646464}, {7, 0x000000}, {8, 0x000000}, {9, 0x000000}, {10, 0xB4B4B4}, {11, 0xF4F7FC},
      {12, 0xABABAB}, {13, 0x3399FF}, {14, 0xFFFFFF}, {15, 0xF0F0F0}, {16, 0xA0A0A0}, {17, 0x6D6D6D},
      {18, 0x000000}, {19, 0x434E54}, {20, 0xFFFFFF}, {21, 0x696969}, {22, 0xE3E3E3}, {23, 0x000000},
      {24, 0xFFFFE1}, {26, 0x0066CC}, {27, 0xB9D1EA}, {28, 0xD7E4F2}, {29, 0x3399FF}, {30, 0xF0F0F0}};
  // An unknown index still returns a valid colour, so callers never need to check the result of
  // SystemColor.
  auto it = table.find(index);
  return QColor(it == table.end() ? 0xF0F0F0 : it->second);
}

// A colour's text form as a QColor; invalid for clNone and clDefault.
QColor ColorOf(std::string_view text) {
  // Text that StringToColor cannot parse gives an invalid QColor; every caller checks isValid and
  // keeps its inherited palette or default brush.
  auto v = StringToColor(text);
  if (!v) return {};
  std::uint32_t c = static_cast<std::uint32_t>(*v);
  if (c == 0x1FFFFFFF || c == 0x20000000) return {};
  // A value with any high-byte bit set is a system colour: its low byte is the table index, e.g.
  // 0xFF00000F gives SystemColor(15).
  if (c & 0xFF000000) return SystemColor(static_cast<int>(c & 0xFF));
  // Otherwise the low byte is red, the next green and the third blue: 0x00FF8000 gives red 0x00,
  // green 0x80, blue 0xFF.
  return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// A component without the property counts as default, so callers can ask about properties that
// only some classes have.
bool IsDefault(const Component& c, std::string_view prop) {
  const PropertyInfo* info = c.FindProperty(prop);
  return !info || c.GetString(prop) == info->default_text;
}

// Families this machine has for the faces dialogs were designed with.
QString FontFamily(const std::string& name) {
  // The lowercased name is matched by substring in a fixed order (monospace, then serif, then
  // sans), so the first family that matches wins; any name that matches none is passed to Qt
  // unchanged.
  std::string n = LowerCase(name);
  if (n.find("courier") != std::string::npos || n.find("consol") != std::string::npos || n.find("fixedsys") != std::string::npos)
    return "DejaVu Sans Mono";
  // "serif" must begin the name, so "MS Sans Serif" skips this branch and lands in the sans branch
  // below.
  if (n.find("times") != std::string::npos || n.find("georgia") != std::string::npos || n.find("serif") == 0)
    return "DejaVu Serif";
  // An empty name also maps to the condensed sans family, which is why a form without Font.Name
  // still gets a definite face.
  if (n.empty() || n.find("sans") != std::string::npos || n == "tahoma" || n == "arial" || n == "verdana" ||
      n.find("segoe") != std::string::npos || n.find("shell dlg") != std::string::npos)
    return "DejaVu Sans Condensed";
  return Q(name);
}

// Builds the control's QFont from its Font.* properties; pixel sizes are used throughout, so the
// result does not depend on the screen's real dots per inch.
QFont FontOf(const Component& c) {
  QFont f(FontFamily(c.GetString("Font.Name")));
  // Designer files give the font by its pixel height (negative) or by points; 96 dots per
  // inch, as the dialogs were laid out for.
  std::int64_t height = c.GetInt("Font.Height"), size = c.GetInt("Font.Size");
  // Fallback pixel size, also used when the computed size is zero or negative.
  int px = 11;
  // Height wins when it was set or when Size was not: a negative height is the pixel size itself,
  // a positive one is scaled by 4/5, e.g. -11 gives 11 px and 15 gives 12 px.
  if (!IsDefault(c, "Font.Height") || IsDefault(c, "Font.Size")) px = height < 0 ? static_cast<int>(-height) : static_cast<int>(height * 4 / 5);
  else px = static_cast<int>((size * 96 + 36) / 72);
  f.setPixelSize(px > 0 ? px : 11);
  // Font.Style is a set's text such as "[fsBold,fsItalic]", so each flag is found by substring.
  std::string style = c.GetString("Font.Style");
  f.setBold(style.find("fsBold") != std::string::npos);
  f.setItalic(style.find("fsItalic") != std::string::npos);
  f.setUnderline(style.find("fsUnderline") != std::string::npos);
  f.setStrikeOut(style.find("fsStrikeOut") != std::string::npos);
  f.setStyleStrategy(QFont::PreferAntialias);
  return f;
}

// Decides whether a control gets its own font and font colour or inherits them: no Font.Name means
// inherit, the form itself or ParentFont=False means its own, and otherwise only when a Font.*
// property departs from its default.
bool OwnFont(const Component& c) {
  if (!c.FindProperty("Font.Name")) return false;
  if (&c == &c.OwnerForm() || !c.GetBool("ParentFont")) return true;
  for (const char* p : {"Font.Name", "Font.Height", "Font.Size", "Font.Style", "Font.Color"})
    if (!IsDefault(c, p)) return true;
  return false;
}

// "&Next" shows as "Next" with an underlined N; "&&" is one ampersand.
QString WithoutAccel(const std::string& text) {
  QString out;
  QString t = Q(text);
  for (qsizetype i = 0; i < t.size(); ++i) {
    if (t[i] == '&') {
      if (i + 1 < t.size() && t[i + 1] == '&') {
        out += '&';
        ++i;
      }
      continue;
    }
    out += t[i];
  }
  return out;
}

// Joins the string-list property with single newlines and no trailing one; an empty list gives an
// empty string.
QString LinesText(const Component& c, std::string_view prop) {
  QStringList lines;
  for (const auto& l : c.Strings(prop)) lines << Q(l);
  return lines.join('\n');
}

// Rich text files as plain text: control words, hex escapes and the header groups go.
QString RtfToPlain(const std::string& rtf) {
  std::string out;
  int depth = 0, skip_depth = -1;
  for (std::size_t i = 0; i < rtf.size(); ++i) {
    char ch = rtf[i];
    if (ch == '{') {
      ++depth;
      // A group whose opening brace is followed by one of these control words is skipped until its
      // own closing brace; groups nested inside it cannot move skip_depth, because it is already
      // set.
      static const char* const kSkip[] = {"\\fonttbl", "\\colortbl", "\\stylesheet", "\\info", "\\*"};
      for (const char* k : kSkip)
        if (skip_depth < 0 && rtf.compare(i + 1, std::strlen(k), k) == 0) skip_depth = depth;
    } else if (ch == '}') {
      // Closing the skipped group itself resumes output; closing an inner group leaves skipping
      // on.
      if (depth == skip_depth) skip_depth = -1;
      --depth;
    } else if (ch == '\\') {
      std::size_t j = i + 1;
      // An escaped backslash or brace is kept as a literal character and does not change depth.
      if (j < rtf.size() && (rtf[j] == '\\' || rtf[j] == '{' || rtf[j] == '}')) {
        if (skip_depth < 0) out += rtf[j];
        i = j;
        continue;
      }
      if (j < rtf.size() && rtf[j] == '\'') {
        // Two characters must follow the quote; either way i moves past them, so a short or bad
        // escape never shows up as text.
        if (skip_depth < 0 && j + 2 < rtf.size()) {
          // \'hh: a Windows-1252 byte; anything that is no hex pair is dropped.
          bool ok = false;
          // The two characters are read as base-16, e.g. "e9" gives 0xE9, appended as that
          // character in UTF-8.
          unsigned code = QString::fromLatin1(rtf.substr(j + 1, 2)).toUInt(&ok, 16);
          if (ok) out += QString(QChar(code)).toStdString();
        }
        i = j + 2;
        continue;
      }
      std::string word;
      while (j < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[j]))) word += rtf[j++];
      while (j < rtf.size() && (std::isdigit(static_cast<unsigned char>(rtf[j])) || rtf[j] == '-')) ++j;
      if (j < rtf.size() && rtf[j] == ' ') ++j;
      // Only \par, \line and \tab produce output; every other control word is dropped along with
      // its number.
      if (skip_depth < 0 && (word == "par" || word == "line")) out += '\n';
      if (skip_depth < 0 && word == "tab") out += '\t';
      // Set to j-1 because the loop's ++i then lands on the first character after the control
      // word.
      i = j - 1;
    } else if (ch != '\r' && ch != '\n' && skip_depth < 0 && depth > 0) {
      out += ch;
    }
  }
  return Q(out);
}

// The class library's edit mask ("mask;save literals;blank") as a Qt input mask.
struct EditMask {
  // Qt input-mask text including its ";blank" suffix; empty when the control has no mask, which
  // EditText and Apply treat as unmasked.
  QString qt_mask;
  // When false, literal positions are left out of the text written back to the model's Text
  // property.
  bool save_literals = true;
  QChar blank = '_';
  // One flag per displayed character, true where the mask shows a fixed literal; EditText indexes
  // it by display position.
  std::vector<bool> literal;  // per shown position
};

// Example: "!99/99/00;0;_" splits into "!99/99/00", "0" and "_", and the mask becomes Qt's
// "00/00/99;_" with literal flags only on the two slashes.
EditMask ParseEditMask(const std::string& mask_text) {
  EditMask m;
  QString t = Q(mask_text);
  QString mask = t;
  // The two trailing fields are split at the last two unescaped semicolons.
  QStringList fields;
  {
    // Backslash pairs are copied whole, so an escaped semicolon stays inside the mask field
    // instead of splitting it.
    QString cur;
    for (qsizetype i = 0; i < t.size(); ++i) {
      if (t[i] == '\\' && i + 1 < t.size()) {
        cur += t[i];
        cur += t[++i];
      } else if (t[i] == ';') {
        fields << cur;
        cur.clear();
      } else {
        cur += t[i];
      }
    }
    fields << cur;
  }
  mask = fields.value(0);
  // Only a literal "0" (after trimming) turns saving off; any other second field keeps it on.
  if (fields.size() > 1) m.save_literals = fields[1].trimmed() != "0";
  // An empty or missing third field keeps the default blank '_'.
  if (fields.size() > 2 && !fields[2].isEmpty()) m.blank = fields[2][0];
  if (mask.isEmpty()) return m;
  // Qt mask metacharacters; a literal from the source mask that is one of these gets a backslash
  // so Qt shows it as itself.
  static const QString kQtSpecial = "AaNnXx90Dd#HhBb><!\\;[]{}";
  for (qsizetype i = 0; i < mask.size(); ++i) {
    QChar ch = mask[i];
    // Appends one fixed character and records that this display position is a literal.
    auto lit = [&](QChar c) {
      if (kQtSpecial.contains(c)) m.qt_mask += '\\';
      m.qt_mask += c;
      m.literal.push_back(true);
    };
    // Appends one Qt input slot and records the position as user-editable.
    auto slot = [&](const char* q) {
      m.qt_mask += q;
      m.literal.push_back(false);
    };
    switch (ch.unicode()) {
      case '!': break;  // leading blanks trimmed: the shown text keeps its width
      // Uppercase conversion is passed through unchanged.
      case '>': m.qt_mask += '>'; break;
      case '<':
        // "<>" (case conversion off) becomes Qt's '!'; a lone '<' is lowercase conversion in both
        // syntaxes.
        if (i + 1 < mask.size() && mask[i + 1] == '>') {
          m.qt_mask += '!';
          ++i;
        } else {
          m.qt_mask += '<';
        }
        break;
      case '\\':
        // The escaped character becomes a literal; a backslash at the very end is dropped.
        if (i + 1 < mask.size()) lit(mask[++i]);
        break;
      // Letter slots: L/l (letter) map to Qt A/a, A/a (alphanumeric) to N/n, C/c (any character)
      // to X/x; uppercase is required, lowercase optional.
      case 'L': slot("A"); break;
      case 'l': slot("a"); break;
      case 'A': slot("N"); break;
      case 'a': slot("n"); break;
      case 'C': slot("X"); break;
      case 'c': slot("x"); break;
      // The digit letters swap: '0' maps to Qt's required '9' and '9' to Qt's optional '0'.
      case '0': slot("9"); break;
      case '9': slot("0"); break;
      case '#': slot("#"); break;
      // '_' in the source mask is a fixed space, not an input slot.
      case '_': lit(' '); break;
      default: lit(ch);
    }
  }
  m.qt_mask += ';';
  // A space blank is written to the Qt mask as '_', while m.blank itself keeps the value parsed
  // above.
  m.qt_mask += m.blank == ' ' ? QChar('_') : m.blank;
  return m;
}

// A widget painted by a function: panels, bevels, shapes, gauges, images and placeholders.
class Painted : public QWidget {
 public:
  using QWidget::QWidget;
  // Receives the widget's full rect; when unset, nothing is painted at all.
  std::function<void(QPainter&, const QRect&)> paint;
  // Called only when the release happens inside the widget, so a press dragged off the control and
  // released outside does not count as a click.
  std::function<void(QMouseEvent*)> released;

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!paint) return;
    QPainter p(this);
    paint(p, rect());
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // position() is the release point in widget coordinates, which is what rect() uses.
    if (released && rect().contains(e->position().toPoint())) released(e);
  }
};

// A label that can be clicked (TLabel, TStaticText).
class ClickLabel : public QLabel {
 public:
  using QLabel::QLabel;
  // Same inside-the-widget rule as Painted::released.
  std::function<void()> released;

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (released && rect().contains(e->position().toPoint())) released();
    // QLabel still gets the event afterwards, so its own mouse handling such as text selection
    // keeps working.
    QLabel::mouseReleaseEvent(e);
  }
};

// The class library's 3D edges: raised is light above-left, dark below-right.
void Edge(QPainter& p, QRect r, bool raised, int width = 1) {
  QColor light = SystemColor(20), dark = SystemColor(16);
  if (!raised) std::swap(light, dark);
  for (int i = 0; i < width; ++i) {
    p.setPen(light);
    p.drawLine(r.left(), r.top(), r.right() - 1, r.top());
    p.drawLine(r.left(), r.top(), r.left(), r.bottom() - 1);
    p.setPen(dark);
    p.drawLine(r.right(), r.top(), r.right(), r.bottom());
    p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    // Each ring moves one pixel inward, so width 2 on a 10x10 rect draws rings at 0..9 and at
    // 1..8.
    r.adjust(1, 1, -1, -1);
  }
}

// One widget strategy per value; Create, Apply and Paint all switch on it, so a new value needs a
// case in each.
enum class Kind {
  Label, StaticText, Edit, MaskEdit, Memo, RichEdit, Button, BitBtn, SpeedButton, BmpButton, CheckBox, Radio,
  ListBox, CheckListBox, FileList, DirList, ComboBox, DriveCombo, FilterCombo, GroupBox, Panel, Flash, Image,
  FormShape, Shape, Bevel, Gauge, PageControl, TabSheet, TrackBar, ProgressBar, UpDown, Animate, TreeView, Html,
  ShellTree, ShellList, ShellCombo, Unknown
};

// The first entry the class inherits from wins, so any class listed that derives from another
// listed class must come before it, as TBitBtn does before TButton and TMaskEdit before TEdit.
Kind KindOf(const Component& c) {
  static const std::pair<const char*, Kind> kOrder[] = {
      {"TFlashFrame", Kind::Flash}, {"TPanel", Kind::Panel}, {"TRzBmpButton", Kind::BmpButton},
      {"TBitBtn", Kind::BitBtn}, {"TButton", Kind::Button}, {"TSpeedButton", Kind::SpeedButton},
      {"TCheckBox", Kind::CheckBox}, {"TRzCheckBox", Kind::CheckBox}, {"TRadioButton", Kind::Radio},
      {"TRzRadioButton", Kind::Radio}, {"TCheckListBox", Kind::CheckListBox}, {"TFileListBox", Kind::FileList},
      {"TDirectoryListBox", Kind::DirList}, {"TListBox", Kind::ListBox}, {"TDriveComboBox", Kind::DriveCombo},
      {"TFilterComboBox", Kind::FilterCombo}, {"TComboBox", Kind::ComboBox}, {"TGroupBox", Kind::GroupBox},
      {"TMaskEdit", Kind::MaskEdit}, {"TEdit", Kind::Edit}, {"TRichEdit", Kind::RichEdit}, {"TMemo", Kind::Memo},
      {"TLabel", Kind::Label}, {"TStaticText", Kind::StaticText}, {"TImage", Kind::Image},
      {"TRzFormShape", Kind::FormShape}, {"TShape", Kind::Shape}, {"TBevel", Kind::Bevel}, {"TGauge", Kind::Gauge},
      {"TPageControl", Kind::PageControl}, {"TTabSheet", Kind::TabSheet}, {"TTrackBar", Kind::TrackBar},
      {"TProgressBar", Kind::ProgressBar}, {"TUpDown", Kind::UpDown}, {"TAnimate", Kind::Animate},
      {"TTreeView", Kind::TreeView}, {"THTMLViewer", Kind::Html}, {"TPTShellTree", Kind::ShellTree},
      {"TPTShellList", Kind::ShellList}, {"TPTShellCombo", Kind::ShellCombo}};
  for (const auto& [name, kind] : kOrder)
    if (c.InheritsFrom(name)) return kind;
  // Unknown classes become a Painted placeholder that shows the class name.
  return Kind::Unknown;
}

// Returns a null pixmap for missing, empty, undecodable or unloadable data, so callers only test
// isNull.
QPixmap PictureOf(const Component& c, std::string_view prop, bool with_class, int num_glyphs = 1) {
  const std::string* data = c.Binary(prop);
  if (!data || data->empty()) return {};
  auto pic = DecodePictureData(*data, with_class);
  if (!pic) return {};
  QImage img;
  img.loadFromData(reinterpret_cast<const uchar*>(pic->bytes.data()), static_cast<int>(pic->bytes.size()),
                   pic->format.empty() ? nullptr : pic->format.c_str());
  if (img.isNull()) return {};
  // A glyph strip holds num_glyphs images side by side; only the first is kept, e.g. 64 px wide
  // with 4 glyphs leaves the leftmost 16 px.
  if (num_glyphs > 1 && img.width() >= num_glyphs) img = img.copy(0, 0, img.width() / num_glyphs, img.height());
  if (pic->format == "bmp" && !with_class) {
    // Glyphs are transparent in the colour of their bottom-left pixel.
    QPixmap pm = QPixmap::fromImage(img);
    // Every pixel matching the bottom-left one becomes transparent.
    pm.setMask(QBitmap::fromImage(img.createMaskFromColor(img.pixel(0, img.height() - 1), Qt::MaskInColor)));
    return pm;
  }
  return QPixmap::fromImage(img);
}

// Per-control state: the component, its chosen Kind, the widget, and data that Apply compares
// against to avoid needless widget updates.
struct View {
  Component* c = nullptr;
  Kind kind = Kind::Unknown;
  QWidget* w = nullptr;           // the control's widget
  QWidget* container = nullptr;   // where its child controls go (a tab sheet's page, a panel)
  EditMask mask;
  // Compared with the model's folder so a list is refilled only when the folder changes.
  std::string shown_folder;       // what a file, folder or shell control lists now
};

int g_instances = 0;  // backends alive; the last one takes the wake hook away

// Calls back when a container is resized, so that aligned children follow.
class ResizeWatch : public QObject {
 public:
  // Parented to the watched widget, so the filter is deleted along with it.
  ResizeWatch(QObject* parent, std::function<void()> f) : QObject(parent), f_(std::move(f)) {}

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Resize) f_();
    // Returning false lets the resize still reach the widget itself.
    return false;
  }

 private:
  std::function<void()> f_;
};

// One shown form: its top-level window, the painted client area that parents the form-level
// controls, and one View per control.
struct FormView {
  Form* form = nullptr;
  QWidget* window = nullptr;
  Painted* client = nullptr;
  std::map<Component*, View> views;
};

}  // namespace

// All backend state; the widget builders, property mirroring, layout, folder lists and painting
// below share these maps.
struct QtFormBackend::Impl {
  QtFormBackend* self = nullptr;
  // Optional; when null, Files() creates a win::Root from the environment on first use.
  std::shared_ptr<const win::FileSystem> files;
  std::unique_ptr<win::Root> root;
  std::map<const Form*, std::unique_ptr<FormView>> forms;
  std::map<const Component*, FormView*> owner;  // every live control and form with a view
  // Forms in show order; the last one is the topmost and receives the script's answer lines in
  // Idle.
  std::vector<Form*> shown;
  // Forms whose default button a scripted run has already clicked since their latest show.
  std::set<const Component*> default_tried;
  // Scripted close attempts per form; Idle throws once a form has refused more than three.
  std::map<const Component*, int> close_attempts;
  // Shared style applied to every created widget; owned by qApp once the constructor sets its
  // parent.
  QStyle* style = nullptr;
  // The model write a user action makes: its echo must not be mirrored back.
  const Component* echo_component = nullptr;
  std::string echo_property;
  // Nesting depth of user actions and script lines; EventFired journals events only while it is
  // above zero.
  int in_user = 0;

  // A failed FromEnvironment returns nullptr and leaves root empty, so the next call tries again.
  const win::FileSystem* Files() {
    if (files) return files.get();
    if (!root) {
      try {
        root = win::Root::FromEnvironment();
      } catch (const std::exception&) {
        return nullptr;
      }
    }
    return &root->files();
  }

  // Two lookups, the owning FormView first and then its views; the form itself is in owner but not
  // in views, so Find on a form returns null.
  View* Find(const Component& c) {
    auto it = owner.find(&c);
    if (it == owner.end()) return nullptr;
    auto v = it->second->views.find(const_cast<Component*>(&c));
    return v == it->second->views.end() ? nullptr : &v->second;
  }

  // ---- user actions -> model --------------------------------------------------------

  template <class F>
  void AsUser(F&& f) {
    // The counter rises before f and falls after it on both paths, because the catch below
    // swallows std::exception instead of letting it escape into Qt's signal dispatch.
    ++in_user;
    try {
      f();
    } catch (const std::exception& e) {
      // The failure is journaled with "(user)" in place of a script line.
      Journal::Process().Write("SCRIPTERROR", {"(user)", e.what()});
    }
    --in_user;
  }

  // A user action told as an answer-script line, so that the same line typed into the
  // script gives the same model changes and events.
  void Answer(Component& c, const char* verb, const std::string& rest = {}) {
    if (!owner.count(&c)) return;  // the component went away before its widget
    // The line reads as verb, component name, then rest, e.g. "choose ListBox1 #2", and runs on
    // the component's owning form.
    AsUser([&] { RunAnswerLine(c.OwnerForm(), std::string(verb) + " " + c.Name() + rest); });
    // Check marks and tree nodes reach no PropertyChanged, so after the action the form's check
    // lists and trees are compared with the model again.
    SyncLists(*owner[&c]);
  }

  // Marks the write as an echo so PropertyChanged does not push the value back into the widget
  // that produced it, which would reset its text or cursor while the user types.
  void Write(Component& c, const std::string& prop, const std::string& text) {
    if (!owner.count(&c)) return;
    AsUser([&] {
      echo_component = &c;
      echo_property = prop;
      c.SetProperty(prop, text);
      echo_component = nullptr;
    });
    // Cleared again here because a throwing SetProperty skips the reset inside the lambda.
    echo_component = nullptr;
  }

  // ---- building ---------------------------------------------------------------------

  void Styled(QWidget* w) {
    // Null when neither style could be created; widgets then keep the application default.
    if (style) w->setStyle(style);
  }

  // Each handler captures the component pointer and goes through Answer, Write, Find or an owner
  // check, so signals from a destroyed component's widget do nothing.
  QWidget* Create(FormView& fv, Component& c, QWidget* parent, View& v) {
    v.c = &c;
    v.kind = KindOf(c);
    Component* cp = &c;
    switch (v.kind) {
      case Kind::Label:
      case Kind::StaticText: {
        auto* l = new ClickLabel(parent);
        // A label click is told as a "click" answer line, the same as a typed one.
        l->released = [this, cp] { Answer(*cp, "click"); };
        v.w = l;
        break;
      }
      case Kind::Edit:
      case Kind::MaskEdit: {
        auto* e = new QLineEdit(parent);
        // textEdited fires only for user edits, never for setText, so Apply's own updates do not
        // come back here.
        QObject::connect(e, &QLineEdit::textEdited, e, [this, cp, e](const QString&) { if (View* v = Find(*cp)) Write(*cp, "Text", EditText(*v, e)); });
        v.w = e;
        break;
      }
      case Kind::Memo:
      case Kind::RichEdit: {
        QWidget* w;
        if (v.kind == Kind::Memo) {
          auto* m = new QPlainTextEdit(parent);
          QObject::connect(m, &QPlainTextEdit::textChanged, m, [this, cp, m] {
            // Qt uses '\n' line breaks; the model's Lines text gets "\r\n". textChanged also fires
            // for programmatic changes, but Apply blocks this widget's signals while it sets the
            // text.
            Write(*cp, "Lines", S(m->toPlainText().replace('\n', "\r\n")));
          });
          w = m;
        } else {
          auto* m = new QTextEdit(parent);
          m->setAcceptRichText(false);
          QObject::connect(m, &QTextEdit::textChanged, m, [this, cp, m] {
            Write(*cp, "Lines", S(m->toPlainText().replace('\n', "\r\n")));
          });
          w = m;
        }
        // The scroll watch: a scroll that shows the last page is told to the dialog.
        auto* area = static_cast<QAbstractScrollArea*>(w);
        // actionTriggered arrives before the scroll bar applies the action, so the check is
        // deferred to the next event-loop pass, when value() reflects the new position.
        QObject::connect(area->verticalScrollBar(), &QScrollBar::actionTriggered, w, [this, cp, area](int) {
          QTimer::singleShot(0, area, [this, cp, area] {
            QScrollBar* sb = area->verticalScrollBar();
            EventArgs a;
            // a.y is 1 when the bar is at its maximum, i.e. the last page is shown, and 0
            // otherwise.
            a.y = sb->value() >= sb->maximum() ? 1 : 0;
            // Checked again because the component may be destroyed before the deferred call runs.
            if (owner.count(cp)) AsUser([&] { cp->Fire("WM_VSCROLL", a); });
          });
        });
        v.w = w;
        break;
      }
      case Kind::Button:
      case Kind::BitBtn:
      case Kind::BmpButton: {
        auto* b = new QPushButton(parent);
        QObject::connect(b, &QPushButton::clicked, b, [this, cp] { Answer(*cp, "click"); });
        v.w = b;
        break;
      }
      case Kind::SpeedButton: {
        auto* b = new QToolButton(parent);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        QObject::connect(b, &QToolButton::clicked, b, [this, cp] { Answer(*cp, "click"); });
        v.w = b;
        break;
      }
      case Kind::CheckBox: {
        auto* b = new QCheckBox(parent);
        // After the click the box is re-applied from the model, so it shows the state the model
        // settled on rather than the one Qt toggled to.
        QObject::connect(b, &QCheckBox::clicked, b, [this, cp] { Answer(*cp, "click"); if (View* v = Find(*cp)) Apply(*v); });
        v.w = b;
        break;
      }
      case Kind::Radio: {
        auto* b = new QRadioButton(parent);
        b->setAutoExclusive(false);  // the model unchecks the siblings
        QObject::connect(b, &QRadioButton::clicked, b, [this, cp] { Answer(*cp, "click"); if (View* v = Find(*cp)) Apply(*v); });
        v.w = b;
        break;
      }
      case Kind::ListBox:
      case Kind::CheckListBox:
      case Kind::FileList:
      case Kind::DirList: {
        auto* l = new QListWidget(parent);
        // All rows are taken to have the same height, which lets Qt lay out long lists without
        // measuring each item.
        l->setUniformItemSizes(true);
        if (v.kind == Kind::CheckListBox)
          QObject::connect(l, &QListWidget::itemChanged, l, [this, cp, l](QListWidgetItem* item) {
            // itemChanged fires for any change to an item; only a check state differing from the
            // model's leads to an answer line.
            if (!owner.count(cp)) return;
            int row = l->row(item);
            auto& checks = cp->ItemChecks();
            bool now = item->checkState() == Qt::Checked;
            // Rows beyond the model's check vector count as unchecked; the answer names the row,
            // e.g. "check Name #3".
            if (row >= 0 && (static_cast<std::size_t>(row) >= checks.size() ? false : checks[row]) != now)
              Answer(*cp, "check", " #" + std::to_string(row));
          });
        if (v.kind == Kind::DirList) {
          // Activation (double-click or Enter) of a folder row writes the full path kept in its
          // UserRole data.
          QObject::connect(l, &QListWidget::itemActivated, l, [this, cp](QListWidgetItem* item) {
            Write(*cp, "Directory", S(item->data(Qt::UserRole).toString()));
          });
        } else if (v.kind == Kind::FileList) {
          QObject::connect(l, &QListWidget::currentRowChanged, l, [this, cp](int row) {
            if (row < 0 || !owner.count(cp)) return;
            // The file list sets ItemIndex and fires OnChange directly instead of going through an
            // answer line.
            AsUser([&] {
              cp->SetInt("ItemIndex", row);
              cp->Fire("OnChange");
            });
          });
        } else {
          QObject::connect(l, &QListWidget::currentRowChanged, l, [this, cp](int row) {
            // A negative row, as after clear(), is ignored.
            if (row >= 0) Answer(*cp, "choose", " #" + std::to_string(row));
          });
        }
        v.w = l;
        break;
      }
      case Kind::ComboBox:
      case Kind::DriveCombo:
      case Kind::FilterCombo:
      case Kind::ShellCombo: {
        auto* b = new QComboBox(parent);
        if (v.kind == Kind::DriveCombo)
          QObject::connect(b, &QComboBox::activated, b, [this, cp, b](int i) {
            // The drive letter is taken from the stored root and lowercased, e.g. "C:\" gives "c".
            Write(*cp, "Drive", S(b->itemData(i).toString().left(1).toLower()));
          });
        else if (v.kind == Kind::ShellCombo)
          QObject::connect(b, &QComboBox::activated, b, [this, cp, b](int i) { Write(*cp, "Path", S(b->itemData(i).toString())); });
        else
          QObject::connect(b, &QComboBox::activated, b, [this, cp](int i) { Answer(*cp, "choose", " #" + std::to_string(i)); });
        v.w = b;
        break;
      }
      case Kind::GroupBox: {
        auto* g = new QGroupBox(parent);
        v.w = g;
        break;
      }
      case Kind::Panel:
      case Kind::Flash:
      case Kind::Image:
      case Kind::FormShape:
      case Kind::Shape:
      case Kind::Bevel:
      case Kind::Gauge:
      case Kind::Animate:
      case Kind::Unknown: {
        auto* p = new Painted(parent);
        // The painted kinds all draw through Paint with the live View, so a component whose view
        // is gone paints nothing.
        p->paint = [this, cp](QPainter& painter, const QRect& r) {
          if (View* view = Find(*cp)) Paint(*view, painter, r);
        };
        p->released = [this, cp](QMouseEvent*) { Answer(*cp, "click"); };
        v.w = p;
        break;
      }
      case Kind::PageControl: {
        auto* t = new QTabWidget(parent);
        QObject::connect(t, &QTabWidget::currentChanged, t, [this, cp, t](int i) {
          // The tab is told by its page's objectName, which is the tab sheet's component name,
          // rather than by index.
          if (QWidget* page = t->widget(i)) Answer(*cp, "choose", " " + S(page->objectName()));
        });
        v.w = t;
        break;
      }
      case Kind::TabSheet: {
        // Created without a parent; addTab then reparents it into the tab widget, otherwise it
        // goes straight into the given parent.
        auto* page = new QWidget();
        page->setObjectName(Q(c.Name()));
        page->setAutoFillBackground(true);
        if (auto* tabs = qobject_cast<QTabWidget*>(parent)) tabs->addTab(page, WithoutAccel(c.GetString("Caption")));
        else page->setParent(parent);
        v.w = page;
        break;
      }
      case Kind::TrackBar: {
        auto* s = new QSlider(parent);
        // valueChanged also fires for setValue and setRange, but Apply blocks this widget's
        // signals meanwhile.
        QObject::connect(s, &QSlider::valueChanged, s, [this, cp](int value) { Write(*cp, "Position", std::to_string(value)); });
        v.w = s;
        break;
      }
      case Kind::ProgressBar: v.w = new QProgressBar(parent); break;
      case Kind::UpDown: {
        auto* box = new QWidget(parent);
        for (int i = 0; i < 2; ++i) {
          auto* b = new QToolButton(box);
          // Apply finds the two buttons again by these object names to set their arrows and
          // halves.
          b->setObjectName(i == 0 ? "up" : "down");
          b->setAutoRepeat(true);
          Styled(b);
          // The first button steps up by +1, the second down by -1, each click repeating while
          // held.
          QObject::connect(b, &QToolButton::clicked, b, [this, cp, i] { Step(*cp, i == 0 ? 1 : -1); });
        }
        v.w = box;
        break;
      }
      case Kind::TreeView:
      case Kind::ShellTree: {
        auto* t = new QTreeWidget(parent);
        t->setHeaderHidden(true);
        t->setColumnCount(1);
        if (v.kind == Kind::TreeView)
          QObject::connect(t, &QTreeWidget::currentItemChanged, t, [this, cp](QTreeWidgetItem* item, QTreeWidgetItem*) {
            // Items carry their node index in UserRole, so the answer names the node by index,
            // e.g. "choose Tree1 #4".
            if (item) Answer(*cp, "choose", " #" + std::to_string(item->data(0, Qt::UserRole).toInt()));
          });
        else {
          // Folder children are listed only when an item is first expanded.
          QObject::connect(t, &QTreeWidget::itemExpanded, t, [this](QTreeWidgetItem* item) { FillFolderItem(item); });
          QObject::connect(t, &QTreeWidget::currentItemChanged, t, [this, cp](QTreeWidgetItem* item, QTreeWidgetItem*) {
            if (item) Write(*cp, "Path", S(item->data(0, Qt::UserRole).toString()));
          });
        }
        v.w = t;
        break;
      }
      case Kind::ShellList: {
        auto* t = new QTreeWidget(parent);
        t->setRootIsDecorated(false);
        QObject::connect(t, &QTreeWidget::itemActivated, t, [this, cp](QTreeWidgetItem* item, int) {
          // Only directory rows, flagged in UserRole+1 by ShowShellList, navigate; activating a
          // file does nothing.
          if (item->data(0, Qt::UserRole + 1).toBool()) Write(*cp, "Path", S(item->data(0, Qt::UserRole).toString()));
        });
        v.w = t;
        break;
      }
      case Kind::Html: {
        auto* b = new QTextBrowser(parent);
        // Clicking a link neither loads nor opens anything.
        b->setOpenLinks(false);
        v.w = b;
        break;
      }
    }
    Styled(v.w);
    // container is the widget itself for every kind, so children of a tab sheet go onto its page
    // and children of a panel onto the painted panel.
    v.container = v.w;
    return v.w;
  }

  // Gives the text in the model's form. With mask "!99/99/00;0;_" and display "12/__/98", the
  // slashes are dropped (literals not saved) and the blanks become spaces: "12  98".
  static std::string EditText(const View& v, QLineEdit* e) {
    if (v.kind != Kind::MaskEdit || v.mask.qt_mask.isEmpty()) return S(e->text());
    // The masked text: blanks as spaces, literals only when the mask saves them.
    QString shown = e->displayText(), out;
    for (qsizetype i = 0; i < shown.size(); ++i) {
      // Positions beyond the literal list, as when the display is longer than the parsed mask,
      // count as input slots.
      bool lit = static_cast<std::size_t>(i) < v.mask.literal.size() && v.mask.literal[i];
      if (lit && !v.mask.save_literals) continue;
      out += shown[i] == v.mask.blank && !lit ? QChar(' ') : shown[i];
    }
    return S(out);
  }

  // Builds one form's window in order: the window and client, a widget per control, the form's own
  // properties, every control's properties, aligned layout, then resize watches.
  void Build(FormView& fv) {
    Form& form = *fv.form;
    auto* win = new QWidget(nullptr, Qt::Window);
    // Closing the window only hides it; the backend deletes windows itself in its destructor and
    // in ComponentDestroyed.
    win->setAttribute(Qt::WA_DeleteOnClose, false);
    Styled(win);
    fv.window = win;
    auto* client = new Painted(win);
    fv.client = client;
    client->setAutoFillBackground(true);
    Styled(client);
    owner[&form] = &fv;
    // Components come in form order; a control whose parent has no view yet is skipped, together
    // with the controls inside it.
    for (Component* c : form.Components()) {
      if (!c->IsControl()) continue;
      QWidget* parent = client;
      if (Component* p = c->Parent(); p && p != &form) {
        View* pv = Find(*p);
        if (!pv) continue;
        parent = pv->container;
      }
      // The View is created in place before Create fills it, so the pointers kept in the maps stay
      // valid.
      View& v = fv.views[c];
      owner[c] = &fv;
      Create(fv, *c, parent, v);
    }
    // Glass margins have no counterpart here: they stay plain, and say so when pointed at.
    for (Component* c : form.Components())
      if (c->InheritsFrom("TVistaGlass") && c->GetBool("GlassEnabled")) client->setToolTip("Glass frame: not available on Linux");
    // place=true sets the window position; later calls from PropertyChanged leave it where it is.
    ApplyForm(fv, true);
    for (auto& [c, v] : fv.views) Apply(v);
    Relayout(fv, &form);
    // The form is looked up again on each resize, so a watch that outlives its form's entry does
    // nothing.
    client->installEventFilter(new ResizeWatch(client, [this, f = fv.form] {
      auto it = forms.find(f);
      if (it != forms.end()) Relayout(*it->second, f);
    }));
    // Every control holding child controls gets its own layout pass now and on each resize of its
    // container.
    for (auto& [c, v] : fv.views)
      if (c->Controls().size()) {
        Relayout(fv, c);
        Component* cp = c;
        v.container->installEventFilter(new ResizeWatch(v.container, [this, cp] {
          if (owner.count(cp)) Relayout(*owner[cp], cp);
        }));
      }
  }

  // ---- model -> widgets ----------------------------------------------------------------

  QPalette PaletteFor(const Component& c, QPalette pal) {
    // A colour is applied when it departs from its default or when ParentColor is False (the form
    // excepted); otherwise the palette passed in, usually the parent's, stays as it is.
    if (!IsDefault(c, "Color") || (c.HasProperty("ParentColor") && !c.GetBool("ParentColor") && &c != &c.OwnerForm())) {
      QColor col = ColorOf(c.GetString("Color"));
      if (col.isValid()) {
        pal.setColor(QPalette::Window, col);
        pal.setColor(QPalette::Base, col);
        pal.setColor(QPalette::Button, col);
      }
    }
    if (OwnFont(c)) {
      QColor fc = ColorOf(c.GetString("Font.Color"));
      // Font colour is set for the Active and Inactive groups only, so disabled text keeps the
      // palette's disabled colour.
      if (fc.isValid())
        for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) pal.setColor(QPalette::Active, role, fc), pal.setColor(QPalette::Inactive, role, fc);
    }
    return pal;
  }

  // A fixed base palette taken from the SystemColor table; forms and parentless widgets start from
  // it, and disabled text and base get separate colours.
  static QPalette EraPalette() {
    QPalette pal;
    pal.setColor(QPalette::Window, SystemColor(15));
    pal.setColor(QPalette::Button, SystemColor(15));
    pal.setColor(QPalette::Base, SystemColor(5));
    pal.setColor(QPalette::AlternateBase, SystemColor(15));
    pal.setColor(QPalette::WindowText, SystemColor(8));
    pal.setColor(QPalette::Text, SystemColor(8));
    pal.setColor(QPalette::ButtonText, SystemColor(18));
    pal.setColor(QPalette::Highlight, SystemColor(13));
    pal.setColor(QPalette::HighlightedText, SystemColor(14));
    pal.setColor(QPalette::Light, SystemColor(20));
    pal.setColor(QPalette::Midlight, SystemColor(22));
    pal.setColor(QPalette::Mid, SystemColor(16));
    pal.setColor(QPalette::Dark, SystemColor(16));
    pal.setColor(QPalette::Shadow, SystemColor(21));
    pal.setColor(QPalette::ToolTipBase, SystemColor(24));
    pal.setColor(QPalette::ToolTipText, SystemColor(23));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
      pal.setColor(QPalette::Disabled, role, SystemColor(17));
    pal.setColor(QPalette::Disabled, QPalette::Base, SystemColor(15));
    return pal;
  }

  // Mirrors the form's caption, font, palette, client size, border and window flags into its
  // window; with place it also sets the position.
  void ApplyForm(FormView& fv, bool place = false) {
    Form& f = *fv.form;
    QWidget* win = fv.window;
    win->setWindowTitle(Q(f.GetString("Caption")));
    win->setFont(FontOf(f));
    win->setPalette(PaletteFor(f, EraPalette()));
    int w = static_cast<int>(f.GetInt("ClientWidth")), h = static_cast<int>(f.GetInt("ClientHeight"));
    // Outer sizes hold the frame of a dialog of that time: 8 pixels across, 34 down.
    if (w <= 0) w = std::max<int>(static_cast<int>(f.GetInt("Width")) - 8, 100);
    if (h <= 0) h = std::max<int>(static_cast<int>(f.GetInt("Height")) - 34, 50);
    std::string border = f.GetString("BorderStyle");
    // These border styles fix the size; the other branch first resets the limits that an earlier
    // fixed style may have set.
    if (border == "bsDialog" || border == "bsSingle" || border == "bsToolWindow" || border == "bsNone") win->setFixedSize(w, h);
    else {
      win->setMinimumSize(0, 0);
      win->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
      win->resize(w, h);
    }
    Qt::WindowFlags flags = Qt::Window;
    if (border == "bsDialog") flags = Qt::Dialog;
    if (border == "bsNone") flags |= Qt::FramelessWindowHint;
    // Tool-window styles replace the flags chosen above, so they cannot be combined with the
    // dialog or frameless flags.
    if (border == "bsToolWindow" || border == "bsSizeToolWin") flags = Qt::Tool;
    if (f.GetString("FormStyle") == "fsStayOnTop") flags |= Qt::WindowStaysOnTopHint;
    // setWindowFlags hides a visible window, so it is called only when the flags actually change.
    if (win->windowFlags() != flags) win->setWindowFlags(flags);
    // The client area covers the whole window, so form-level controls are placed in client
    // coordinates.
    fv.client->setGeometry(0, 0, w, h);
    if (!place) return;
    std::string pos = f.GetString("Position");
    // Fallback area used when there is no primary screen.
    QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry() : QRect(0, 0, 1024, 728);
    // Every centring mode centres on the primary screen's available area, including the owner-form
    // and main-form variants.
    if (pos == "poScreenCenter" || pos == "poDesktopCenter" || pos == "poMainFormCenter" || pos == "poOwnerFormCenter")
      win->move(screen.center() - QPoint(w / 2, h / 2));
    else
      win->move(static_cast<int>(f.GetInt("Left")), static_cast<int>(f.GetInt("Top")));
  }

  void SetTextIfChanged(QLineEdit* e, const QString& t) {
    if (e->text() != t) e->setText(t);
  }

  // Mirrors every property of one control into its widget; the widget's signals stay
  // quiet meanwhile, so nothing flows back into the model.
  void Apply(View& v) {
    Component& c = *v.c;
    QWidget* w = v.w;
    if (!w) return;
    QSignalBlocker block(w);
    w->setEnabled(c.GetBool("Enabled"));
    if (OwnFont(c)) w->setFont(FontOf(c));
    // Starting from the parent's palette lets an inherited colour flow down to children that set
    // none.
    QPalette base = w->parentWidget() ? w->parentWidget()->palette() : EraPalette();
    w->setPalette(PaletteFor(c, base));
    // Background filling is turned on only for an explicit colour or ParentColor=False; other
    // controls show their parent through.
    bool filled = !IsDefault(c, "Color") || (c.HasProperty("ParentColor") && !c.GetBool("ParentColor"));
    if (c.GetBool("ShowHint") && !c.GetString("Hint").empty()) w->setToolTip(Q(c.GetString("Hint")));
    switch (v.kind) {
      case Kind::Label:
      case Kind::StaticText: {
        auto* l = static_cast<QLabel*>(w);
        bool accel = c.GetBool("ShowAccelChar");
        // With ShowAccelChar False the ampersands stay visible as typed.
        QString t = accel ? WithoutAccel(c.GetString("Caption")) : Q(c.GetString("Caption"));
        if (l->text() != t) l->setText(t);
        // Plain text, so captions containing '<' are never rendered as HTML.
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(c.HasProperty("WordWrap") && c.GetBool("WordWrap"));
        Qt::Alignment h = Qt::AlignLeft;
        std::string a = c.GetString("Alignment");
        if (a == "taRightJustify") h = Qt::AlignRight;
        if (a == "taCenter") h = Qt::AlignHCenter;
        Qt::Alignment vert = Qt::AlignTop;
        if (c.HasProperty("Layout") && c.GetString("Layout") == "tlCenter") vert = Qt::AlignVCenter;
        if (c.HasProperty("Layout") && c.GetString("Layout") == "tlBottom") vert = Qt::AlignBottom;
        l->setAlignment(h | vert);
        // Only TLabel honours Transparent here; a static text always fills when it has its own
        // colour.
        bool transparent = c.GetBool("Transparent") && v.kind == Kind::Label;
        l->setAutoFillBackground(filled && !transparent);
        if (v.kind == Kind::StaticText) {
          std::string b = c.GetString("BorderStyle");
          l->setFrameStyle(b == "sbsSunken" ? (QFrame::Panel | QFrame::Sunken) : b == "sbsSingle" ? QFrame::Box : QFrame::NoFrame);
        }
        break;
      }
      case Kind::Edit:
      case Kind::MaskEdit: {
        auto* e = static_cast<QLineEdit*>(w);
        if (v.kind == Kind::MaskEdit) {
          EditMask m = ParseEditMask(c.GetString("EditMask"));
          // setInputMask resets the text, so the mask is set only when it changes.
          if (m.qt_mask != v.mask.qt_mask) {
            v.mask = m;
            e->setInputMask(m.qt_mask);
          }
          QString want = Q(c.GetString("Text"));
          // The model's text is compared with the widget's text in model form, so an unchanged
          // value does not rewrite the field and move the cursor.
          if (Q(EditText(v, e)) != want) e->setText(want);
        } else {
          SetTextIfChanged(e, Q(c.GetString("Text")));
        }
        int max = static_cast<int>(c.GetInt("MaxLength"));
        // Zero or a negative MaxLength means no model limit; 32767 is used then.
        if (v.kind == Kind::Edit) e->setMaxLength(max > 0 ? max : 32767);
        e->setReadOnly(c.GetBool("ReadOnly"));
        // Any PasswordChar hides the text; Qt draws its own echo character instead of the one set.
        e->setEchoMode(c.GetString("PasswordChar").empty() ? QLineEdit::Normal : QLineEdit::Password);
        e->setFrame(c.GetString("BorderStyle") != "bsNone");
        break;
      }
      case Kind::Memo:
      case Kind::RichEdit: {
        QString t = LinesText(c, "Lines");
        // Lines that hold a whole RTF document are shown as the plain text RtfToPlain extracts.
        if (v.kind == Kind::RichEdit && t.startsWith("{\\rtf")) t = RtfToPlain(S(t));
        auto* area = static_cast<QAbstractScrollArea*>(w);
        if (auto* m = qobject_cast<QPlainTextEdit*>(w)) {
          if (m->toPlainText() != t) m->setPlainText(t);
          m->setReadOnly(c.GetBool("ReadOnly"));
          m->setLineWrapMode(c.GetBool("WordWrap") ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
        } else if (auto* r = qobject_cast<QTextEdit*>(w)) {
          if (r->toPlainText() != t) r->setPlainText(t);
          r->setReadOnly(c.GetBool("ReadOnly"));
          r->setLineWrapMode(c.GetBool("WordWrap") ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
        }
        std::string sb = c.GetString("ScrollBars");
        bool always = v.kind == Kind::RichEdit && !c.GetBool("HideScrollBars");
        // ScrollBars turns each bar fully on or off, never as needed; a RichEdit without
        // HideScrollBars keeps both bars on.
        auto policy = [&](bool on) { return on ? Qt::ScrollBarAlwaysOn : (always ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff); };
        area->setVerticalScrollBarPolicy(policy(sb == "ssVertical" || sb == "ssBoth"));
        area->setHorizontalScrollBarPolicy(policy(sb == "ssHorizontal" || sb == "ssBoth"));
        if (filled) area->viewport()->setAutoFillBackground(true);
        break;
      }
      case Kind::Button:
      case Kind::BitBtn:
      case Kind::BmpButton: {
        auto* b = static_cast<QPushButton*>(w);
        QString t = Q(c.GetString("Caption"));
        if (b->text() != t) b->setText(t);
        b->setDefault(c.GetBool("Default"));
        // With autoDefault off, only the button marked Default reacts to Enter, not whichever one
        // has focus.
        b->setAutoDefault(false);
        QPixmap pm;
        if (v.kind == Kind::BitBtn) {
          pm = PictureOf(c, "Glyph.Data", false, static_cast<int>(c.GetInt("NumGlyphs")));
          if (pm.isNull()) {
            // Without a glyph, the button's Kind picks a standard 16x16 icon; a Kind not in this
            // table shows no icon.
            static const std::map<std::string, QStyle::StandardPixmap> kinds = {
                {"bkOK", QStyle::SP_DialogOkButton}, {"bkCancel", QStyle::SP_DialogCancelButton},
                {"bkHelp", QStyle::SP_DialogHelpButton}, {"bkYes", QStyle::SP_DialogYesButton},
                {"bkNo", QStyle::SP_DialogNoButton}, {"bkClose", QStyle::SP_DialogCloseButton},
                {"bkAbort", QStyle::SP_BrowserStop}, {"bkRetry", QStyle::SP_BrowserReload},
                {"bkIgnore", QStyle::SP_DialogDiscardButton}, {"bkAll", QStyle::SP_DialogApplyButton}};
            auto it = kinds.find(c.GetString("Kind"));
            if (it != kinds.end()) pm = w->style()->standardIcon(it->second).pixmap(16, 16);
          }
        } else if (v.kind == Kind::BmpButton) {
          pm = PictureOf(c, "Bitmaps.Up.Data", false);
        }
        if (!pm.isNull()) {
          b->setIcon(pm);
          // The icon is drawn at the pixmap's own size, not scaled to the style's default.
          b->setIconSize(pm.size());
        }
        break;
      }
      case Kind::SpeedButton: {
        auto* b = static_cast<QToolButton*>(w);
        QString t = Q(c.GetString("Caption"));
        if (b->text() != t) b->setText(t);
        b->setAutoRaise(c.GetBool("Flat"));
        QPixmap pm = PictureOf(c, "Glyph.Data", false, static_cast<int>(c.GetInt("NumGlyphs")));
        if (!pm.isNull()) {
          b->setIcon(pm);
          b->setIconSize(pm.size());
        }
        // No glyph gives text only, a glyph without caption gives icon only, and both give the
        // icon beside the text.
        b->setToolButtonStyle(pm.isNull() ? Qt::ToolButtonTextOnly : t.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
        // Only a button with a nonzero GroupIndex can stay down, matching the model's Down
        // property.
        b->setCheckable(c.GetInt("GroupIndex") != 0);
        b->setChecked(c.GetBool("Down"));
        break;
      }
      case Kind::CheckBox:
      case Kind::Radio: {
        auto* b = static_cast<QAbstractButton*>(w);
        QString t = Q(c.GetString("Caption"));
        if (b->text() != t) b->setText(t);
        if (auto* cb = qobject_cast<QCheckBox*>(w)) {
          cb->setTristate(c.GetBool("AllowGrayed"));
          std::string st = c.GetString("State");
          // Any State other than cbGrayed or cbChecked shows unchecked.
          cb->setCheckState(st == "cbGrayed" ? Qt::PartiallyChecked : st == "cbChecked" ? Qt::Checked : Qt::Unchecked);
        } else {
          b->setChecked(c.GetBool("Checked"));
        }
        // taLeftJustify puts the caption left of the box by reversing the layout direction.
        b->setLayoutDirection(c.GetString("Alignment") == "taLeftJustify" ? Qt::RightToLeft : Qt::LeftToRight);
        b->setAutoFillBackground(filled);
        break;
      }
      case Kind::ListBox:
      case Kind::CheckListBox: {
        auto* l = static_cast<QListWidget*>(w);
        QStringList items;
        for (const auto& s : c.Strings("Items")) items << Q(s);
        QStringList have;
        for (int i = 0; i < l->count(); ++i) have << l->item(i)->text();
        // The list is rebuilt only when its texts differ, so unchanged items keep their scroll
        // position and selection.
        if (have != items) {
          l->clear();
          l->addItems(items);
        }
        l->setSelectionMode(c.GetBool("MultiSelect") ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
        int cols = static_cast<int>(c.GetInt("Columns"));
        l->setFlow(cols > 0 ? QListView::TopToBottom : QListView::TopToBottom);
        l->setWrapping(cols > 0);
        int index = static_cast<int>(c.GetInt("ItemIndex"));
        // ItemIndex -1 clears the current row.
        if (l->currentRow() != index) l->setCurrentRow(index);
        if (v.kind == Kind::CheckListBox) SyncChecks(c, l);
        l->setFrameShape(c.GetString("BorderStyle") == "bsNone" ? QFrame::NoFrame : QFrame::StyledPanel);
        break;
      }
      case Kind::FileList:
      case Kind::DirList: ShowFolderList(v); break;
      case Kind::ComboBox:
      case Kind::FilterCombo:
      case Kind::DriveCombo:
      case Kind::ShellCombo: {
        auto* b = static_cast<QComboBox*>(w);
        QStringList items;
        QStringList data;
        int index = -1;
        if (v.kind == Kind::ComboBox) {
          for (const auto& s : c.Strings("Items")) items << Q(s);
          index = static_cast<int>(c.GetInt("ItemIndex"));
        } else if (v.kind == Kind::FilterCombo) {
          // The Filter text alternates description and pattern, e.g. "Text|*.txt|All|*.*" gives
          // rows "Text" and "All" with the patterns as item data; an unpaired last piece is
          // dropped.
          QStringList parts = Q(c.GetString("Filter")).split('|');
          for (qsizetype i = 0; i + 1 < parts.size(); i += 2) items << parts[i], data << parts[i + 1];
          // A negative ItemIndex still selects the first filter.
          index = std::max<int>(0, static_cast<int>(c.GetInt("ItemIndex")));
        } else if (const win::FileSystem* fs = Files()) {
          std::string want = v.kind == Kind::DriveCombo ? c.GetString("Drive") : c.GetString("Path");
          bool upper = c.HasProperty("TextCase") && c.GetString("TextCase") == "tcUpperCase";
          for (char d : fs->Drives()) {
            QString root = QString(QChar(d)) + ":\\";
            // Drive combos show "c:" style names, uppercase only with TextCase tcUpperCase; shell
            // combos show the root "C:\".
            QString shown = v.kind == Kind::DriveCombo ? QString(QChar(upper ? d : d - 'A' + 'a')) + ":" : root;
            if (fs->GetDriveType(std::string(1, d) + ":") == win::DriveType::Fixed && d == 'C') shown += v.kind == Kind::DriveCombo ? " [local disk]" : "";
            items << shown;
            data << root;
            // The wanted drive or path is matched by its first letter uppercased, so "c:\temp"
            // selects the C row.
            if (!want.empty() && AsciiUpper(want[0]) == d) index = static_cast<int>(items.size()) - 1;
          }
          // A shell path deeper than a drive root gets an indented row of its own just under its
          // drive, and that row is selected; e.g. "C:\Temp" adds "    C:\Temp" after "C:\".
          if (v.kind == Kind::ShellCombo && want.size() > 3 && index >= 0) {
            items.insert(index + 1, "    " + Q(want));
            data.insert(index + 1, Q(want));
            ++index;
          }
          // Nothing matched: the first drive is shown.
          if (index < 0) index = 0;
        }
        QStringList have;
        for (int i = 0; i < b->count(); ++i) have << b->itemText(i);
        if (have != items) {
          b->clear();
          b->addItems(items);
          // Item data is set only when the rows are rebuilt; the comparison above looks at texts
          // alone.
          for (qsizetype i = 0; i < data.size(); ++i) b->setItemData(static_cast<int>(i), data[i]);
        }
        bool editable = v.kind == Kind::ComboBox && c.GetString("Style") != "csDropDownList";
        if (b->isEditable() != editable) {
          b->setEditable(editable);
          // The line edit's handler is connected when the box becomes editable; user typing writes
          // Text and then fires OnChange.
          if (editable)
            QObject::connect(b->lineEdit(), &QLineEdit::textEdited, b, [this, cp = &c](const QString& t) {
              if (!owner.count(cp)) return;
              Write(*cp, "Text", S(t));
              AsUser([&] { cp->Fire("OnChange"); });
            });
        }
        if (b->currentIndex() != index) b->setCurrentIndex(index);
        // The edit text is compared with the model's Text separately, since a free-typed value
        // need not match any item.
        if (editable && b->currentText() != Q(c.GetString("Text"))) b->setEditText(Q(c.GetString("Text")));
        break;
      }
      case Kind::GroupBox: {
        auto* g = static_cast<QGroupBox*>(w);
        QString t = WithoutAccel(c.GetString("Caption"));
        if (g->title() != t) g->setTitle(t);
        g->setAutoFillBackground(filled);
        break;
      }
      case Kind::Panel:
      case Kind::Flash:
      case Kind::Gauge:
      case Kind::Image:
      case Kind::FormShape:
        // Auto-fill is turned off for these; Paint draws whatever background they have.
        w->setAutoFillBackground(false);
        w->update();
        break;
      case Kind::Shape:
      case Kind::Bevel:
      case Kind::Animate:
      // update() schedules a repaint, so the painted kinds pick up the changed properties through
      // Paint.
      case Kind::Unknown: w->update(); break;
      case Kind::PageControl: {
        auto* t = static_cast<QTabWidget*>(w);
        std::string active = c.GetString("ActivePage");
        // ActivePage names the page by component name, matched case-insensitively against each
        // page's objectName.
        for (int i = 0; i < t->count(); ++i)
          if (EqualsNoCase(S(t->widget(i)->objectName()), active) && t->currentIndex() != i) t->setCurrentIndex(i);
        std::string pos = c.GetString("TabPosition");
        t->setTabPosition(pos == "tpBottom" ? QTabWidget::South : pos == "tpLeft" ? QTabWidget::West : pos == "tpRight" ? QTabWidget::East : QTabWidget::North);
        break;
      }
      case Kind::TabSheet: {
        // A page added with addTab sits in the tab widget's internal stack, so the tab widget is
        // the page's grandparent.
        if (auto* tabs = qobject_cast<QTabWidget*>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr)) {
          int i = tabs->indexOf(w);
          if (i >= 0) {
            tabs->setTabText(i, WithoutAccel(c.GetString("Caption")));
            tabs->setTabVisible(i, c.GetBool("TabVisible"));
          }
        }
        break;
      }
      case Kind::TrackBar: {
        auto* s = static_cast<QSlider*>(w);
        s->setOrientation(c.GetString("Orientation") == "trVertical" ? Qt::Vertical : Qt::Horizontal);
        s->setRange(static_cast<int>(c.GetInt("Min")), static_cast<int>(c.GetInt("Max")));
        s->setValue(static_cast<int>(c.GetInt("Position")));
        s->setSingleStep(static_cast<int>(c.GetInt("LineSize")));
        s->setPageStep(static_cast<int>(c.GetInt("PageSize")));
        s->setTickInterval(static_cast<int>(c.GetInt("Frequency")));
        std::string marks = c.GetString("TickMarks");
        // tsNone hides ticks; otherwise TickMarks picks the sides, and any value other than tmBoth
        // or tmTopLeft puts them below.
        s->setTickPosition(c.GetString("TickStyle") == "tsNone" ? QSlider::NoTicks
                           : marks == "tmBoth"                   ? QSlider::TicksBothSides
                           : marks == "tmTopLeft"                ? QSlider::TicksAbove
                                                                 : QSlider::TicksBelow);
        break;
      }
      case Kind::ProgressBar: {
        auto* p = static_cast<QProgressBar*>(w);
        p->setOrientation(c.GetString("Orientation") == "pbVertical" ? Qt::Vertical : Qt::Horizontal);
        p->setRange(static_cast<int>(c.GetInt("Min")), static_cast<int>(c.GetInt("Max")));
        // Position is clamped into the range just set, so an out-of-range model value shows as a
        // full or empty bar.
        p->setValue(std::clamp<int>(static_cast<int>(c.GetInt("Position")), p->minimum(), p->maximum()));
        // The percentage text is never shown on the bar.
        p->setTextVisible(false);
        break;
      }
      case Kind::UpDown: {
        bool horizontal = c.GetString("Orientation") == "udHorizontal";
        auto* up = w->findChild<QToolButton*>("up");
        auto* down = w->findChild<QToolButton*>("down");
        // Horizontal up-downs point right and left; the geometry below puts down on the left half
        // and up on the right.
        up->setArrowType(horizontal ? Qt::RightArrow : Qt::UpArrow);
        down->setArrowType(horizontal ? Qt::LeftArrow : Qt::DownArrow);
        break;
      }
      case Kind::TreeView: SyncTree(c, static_cast<QTreeWidget*>(w)); break;
      case Kind::ShellTree: ShowShellTree(v); break;
      case Kind::ShellList: ShowShellList(v); break;
      case Kind::Html: {
        auto* b = static_cast<QTextBrowser*>(w);
        QFont f(FontFamily(c.GetString("DefFontName")));
        // Points to pixels at 96 dpi with the same rounding as FontOf.
        f.setPixelSize(static_cast<int>((c.GetInt("DefFontSize") * 96 + 36) / 72));
        b->document()->setDefaultFont(f);
        QPalette pal = b->palette();
        if (QColor bg = ColorOf(c.GetString("DefBackground")); bg.isValid()) pal.setColor(QPalette::Base, bg);
        if (QColor fg = ColorOf(c.GetString("DefFontColor")); fg.isValid()) pal.setColor(QPalette::Text, fg);
        b->setPalette(pal);
        int margin = static_cast<int>(c.GetInt("MarginWidth"));
        b->document()->setDocumentMargin(margin);
        // The viewer's document: its source text, else the file it was pointed at.
        std::string source = c.GetString("DocumentSource"), file = c.GetString("CurrentFile");
        QString want = !source.empty() ? Q(source) : QString();
        // DocumentSource text takes precedence; a file is loaded only when there is no source
        // text.
        if (source.empty() && !file.empty()) b->setSource(QUrl::fromLocalFile(Q(file)));
        else if (b->property("wyx_source").toString() != want) {
          b->setHtml(want);
          b->setProperty("wyx_source", want);
        }
        std::string sb = c.GetString("ScrollBars");
        b->setVerticalScrollBarPolicy(sb == "ssVertical" || sb == "ssBoth" ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        b->setHorizontalScrollBarPolicy(sb == "ssHorizontal" || sb == "ssBoth" ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        b->setFrameShape(c.GetString("BorderStyle") == "htNone" ? QFrame::NoFrame : QFrame::StyledPanel);
        break;
      }
    }
    // Tab sheets are sized and shown by their tab widget, so designed geometry and Visible are not
    // applied to them.
    if (v.kind != Kind::TabSheet) {
      QRect r = DesignedRect(c);
      // Aligned children get the geometry from Apply first; a later Relayout of the parent
      // overrides it.
      if (w->geometry() != r) w->setGeometry(r);
      if (v.kind == Kind::UpDown) {
        bool horizontal = c.GetString("Orientation") == "udHorizontal";
        auto* up = w->findChild<QToolButton*>("up");
        auto* down = w->findChild<QToolButton*>("down");
        if (horizontal) {
          down->setGeometry(0, 0, r.width() / 2, r.height());
          // An odd length gives the extra pixel to the second half: width 17 puts down at 0..7 (8
          // px) and up at 8..16 (9 px).
          up->setGeometry(r.width() / 2, 0, r.width() - r.width() / 2, r.height());
        } else {
          up->setGeometry(0, 0, r.width(), r.height() / 2);
          down->setGeometry(0, r.height() / 2, r.width(), r.height() - r.height() / 2);
        }
      }
      w->setVisible(c.GetBool("Visible"));
    }
  }

  // Left/Top/Width/Height as designed; a label that sizes itself takes its text's size.
  QRect DesignedRect(const Component& c) {
    QRect r(static_cast<int>(c.GetInt("Left")), static_cast<int>(c.GetInt("Top")), static_cast<int>(c.GetInt("Width")),
            static_cast<int>(c.GetInt("Height")));
    View* v = Find(c);
    if (v && (v->kind == Kind::Label || v->kind == Kind::StaticText) && c.GetBool("AutoSize") &&
        !(c.HasProperty("WordWrap") && c.GetBool("WordWrap"))) {
      QSize hint = v->w->sizeHint();
      r.setWidth(std::max(r.width(), hint.width()));
      r.setHeight(std::max(r.height(), hint.height()));
    }
    return r;
  }

  // Align: top and bottom controls take the full width first, then left and right the
  // rest of the height, then client controls what is left (in control order, as designed).
  void Relayout(FormView& fv, Component* parent) {
    QWidget* area = parent == fv.form ? fv.client : (Find(*parent) ? Find(*parent)->container : nullptr);
    if (!area) return;
    QRect rest = area->rect();
    // A group box keeps a fixed 2-pixel frame and 15 pixels at the top for its title.
    if (parent != fv.form && Find(*parent) && Find(*parent)->kind == Kind::GroupBox) rest.adjust(2, 15, -2, -2);
    if (parent != fv.form && Find(*parent) && (Find(*parent)->kind == Kind::Panel)) {
      // A panel's inset is BorderWidth plus BevelWidth for each bevel that is not bvNone, e.g. no
      // border with both bevels at width 1 gives 2 px.
      int edge = static_cast<int>(parent->GetInt("BorderWidth"));
      if (parent->GetString("BevelOuter") != "bvNone") edge += static_cast<int>(parent->GetInt("BevelWidth"));
      if (parent->GetString("BevelInner") != "bvNone") edge += static_cast<int>(parent->GetInt("BevelWidth"));
      rest.adjust(edge, edge, -edge, -edge);
    }
    for (const char* pass : {"alTop", "alBottom", "alLeft", "alRight", "alClient"})
      for (Component* child : parent->Controls()) {
        View* v = Find(*child);
        // Children with alNone, hidden ones, tab sheets and controls without a view keep the
        // geometry Apply gave them.
        if (!v || !child->GetBool("Visible") || child->GetString("Align") != pass || v->kind == Kind::TabSheet) continue;
        int w = static_cast<int>(child->GetInt("Width")), h = static_cast<int>(child->GetInt("Height"));
        QRect r;
        std::string a = pass;
        // Each placed child takes its strip off rest, so later passes and later children of the
        // same pass get only what is left.
        if (a == "alTop") r = QRect(rest.left(), rest.top(), rest.width(), h), rest.setTop(rest.top() + h);
        else if (a == "alBottom") r = QRect(rest.left(), rest.bottom() - h + 1, rest.width(), h), rest.setBottom(rest.bottom() - h);
        else if (a == "alLeft") r = QRect(rest.left(), rest.top(), w, rest.height()), rest.setLeft(rest.left() + w);
        else if (a == "alRight") r = QRect(rest.right() - w + 1, rest.top(), w, rest.height()), rest.setRight(rest.right() - w);
        else r = rest;
        v->w->setGeometry(r);
      }
  }

  // Makes every row checkable and sets a row's state only when it has none yet or it differs from
  // the model; rows beyond the model's vector are unchecked. Signals stay blocked, so the
  // itemChanged handler in Create does not answer back.
  void SyncChecks(Component& c, QListWidget* l) {
    QSignalBlocker block(l);
    auto& checks = c.ItemChecks();
    for (int i = 0; i < l->count(); ++i) {
      QListWidgetItem* item = l->item(i);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      bool on = static_cast<std::size_t>(i) < checks.size() && checks[i];
      if (!item->data(Qt::CheckStateRole).isValid() || (item->checkState() == Qt::Checked) != on)
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
  }

  // The items are rebuilt only when their count differs from the model's nodes; with equal counts
  // the existing items are paired with nodes in the iterator's pre-order and only text, expansion
  // and selection are updated.
  void SyncTree(Component& c, QTreeWidget* t) {
    QSignalBlocker block(t);
    auto& nodes = c.Nodes();
    bool same = static_cast<int>(nodes.size()) == CountItems(t);
    std::vector<QTreeWidgetItem*> items;
    if (!same) {
      t->clear();
      for (std::size_t i = 0; i < nodes.size(); ++i) {
        const TreeNode& n = nodes[i];
        // A node's parent must come earlier in the list; an out-of-range parent makes the node a
        // top-level item.
        QTreeWidgetItem* parent = n.parent >= 0 && static_cast<std::size_t>(n.parent) < items.size() ? items[n.parent] : nullptr;
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(t);
        // The node index stored here is what a "choose #index" answer names.
        item->setData(0, Qt::UserRole, static_cast<int>(i));
        items.push_back(item);
      }
    } else {
      for (QTreeWidgetItemIterator it(t); *it; ++it) items.push_back(*it);
    }
    for (std::size_t i = 0; i < nodes.size() && i < items.size(); ++i) {
      if (items[i]->text(0) != Q(nodes[i].text)) items[i]->setText(0, Q(nodes[i].text));
      if (items[i]->isExpanded() != nodes[i].expanded) items[i]->setExpanded(nodes[i].expanded);
    }
    int sel = c.SelectedNode();
    // A negative or out-of-range SelectedNode leaves no current item.
    QTreeWidgetItem* want = sel >= 0 && static_cast<std::size_t>(sel) < items.size() ? items[sel] : nullptr;
    if (t->currentItem() != want) t->setCurrentItem(want);
    t->setIndentation(static_cast<int>(c.GetInt("Indent")));
    // Root lines are decorated only when both ShowRoot and ShowButtons are on.
    t->setRootIsDecorated(c.GetBool("ShowRoot") && c.GetBool("ShowButtons"));
  }

  // Counts every item at every depth, matching the flat node list it is compared with.
  static int CountItems(QTreeWidget* t) {
    int n = 0;
    for (QTreeWidgetItemIterator it(t); *it; ++it) ++n;
    return n;
  }

  // Check marks and tree nodes are no properties: they are compared after every action.
  void SyncLists(FormView& fv) {
    // Called after every user action and on each Idle, since these states change without property
    // notifications.
    for (auto& [c, v] : fv.views) {
      if (v.kind == Kind::CheckListBox) SyncChecks(*c, static_cast<QListWidget*>(v.w));
      if (v.kind == Kind::TreeView) SyncTree(*c, static_cast<QTreeWidget*>(v.w));
    }
  }

  // ---- folders over the drive map ----------------------------------------------------

  std::vector<win::FindEntry> Entries(const std::string& folder) {
    // With no file system or no folder, or when listing fails, the result is empty rather than an
    // error.
    const win::FileSystem* fs = Files();
    if (!fs || folder.empty()) return {};
    auto r = fs->ListFolder(folder);
    return r ? *r : std::vector<win::FindEntry>{};
  }

  // Appends a backslash unless there is one already; an empty path stays empty.
  static std::string WithSlash(std::string p) {
    if (!p.empty() && p.back() != '\\') p += '\\';
    return p;
  }

  // An empty folder property lists C:\.
  std::string FolderOf(const Component& c, const char* prop) {
    std::string f = c.GetString(prop);
    if (f.empty()) f = "C:\\";
    return f;
  }

  void ShowFolderList(View& v) {
    Component& c = *v.c;
    auto* l = static_cast<QListWidget*>(v.w);
    QSignalBlocker block(l);
    std::string folder = FolderOf(c, "Directory");
    // Skips the refill only for the same folder with rows already present, so a folder with no
    // rows is listed again on each Apply.
    if (folder == v.shown_folder && l->count()) return;
    v.shown_folder = folder;
    l->clear();
    QIcon dir_icon = l->style()->standardIcon(QStyle::SP_DirIcon), open_icon = l->style()->standardIcon(QStyle::SP_DirOpenIcon),
          file_icon = l->style()->standardIcon(QStyle::SP_FileIcon);
    if (v.kind == Kind::DirList) {
      // The folder's ancestors, each one step further in, then its subfolders.
      std::string path = WithSlash(folder);
      std::vector<std::string> parts;
      std::string cur;
      // Collects each prefix ending at a backslash: "C:\Windows\System" gives "C:\", "C:\Windows\"
      // and "C:\Windows\System\".
      for (std::size_t i = 0; i < path.size(); ++i) {
        cur += path[i];
        if (path[i] == '\\') parts.push_back(cur);
      }
      int depth = 0;
      for (const auto& p : parts) {
        // The drive root shows lowercased ("c:\"), deeper parts show their last name indented two
        // spaces per level, e.g. "  Windows"; the data keeps the full path without a trailing
        // backslash, except on the root.
        std::string name = depth == 0 ? LowerCase(p) : p.substr(0, p.size() - 1);
        if (depth) name = name.substr(name.rfind('\\') + 1);
        auto* item = new QListWidgetItem(open_icon, QString(depth * 2, ' ') + Q(name), l);
        item->setData(Qt::UserRole, Q(depth == 0 ? p : p.substr(0, p.size() - 1)));
        ++depth;
      }
      // The folder itself, the last ancestor row, becomes the current row.
      l->setCurrentRow(depth - 1);
      // Subfolders follow, indented one level deeper than the folder, each carrying its full path.
      for (const auto& e : Entries(folder))
        if (e.is_directory()) {
          auto* item = new QListWidgetItem(dir_icon, QString(depth * 2, ' ') + Q(e.name), l);
          item->setData(Qt::UserRole, Q(WithSlash(folder) + e.name));
        }
    } else {
      // Only the first pattern of a ';'-separated Mask is used, matched case-insensitively:
      // "*.txt;*.log" lists only .txt files.
      QRegularExpression mask(QRegularExpression::wildcardToRegularExpression(Q(c.GetString("Mask")).split(';').value(0)),
                              QRegularExpression::CaseInsensitiveOption);
      for (const auto& e : Entries(folder))
        if (!e.is_directory() && mask.match(Q(e.name)).hasMatch())
          new QListWidgetItem(c.GetBool("ShowGlyphs") ? file_icon : QIcon(), Q(e.name), l);
      int index = static_cast<int>(c.GetInt("ItemIndex"));
      // An ItemIndex past the end is ignored; -1 clears the current row.
      if (index < l->count()) l->setCurrentRow(index);
    }
  }

  // UserRole+1 marks an item as filled, so each folder is listed once; every subfolder gets an
  // expand indicator so it too can be filled when opened.
  void FillFolderItem(QTreeWidgetItem* item) {
    if (item->data(0, Qt::UserRole + 1).toBool()) return;
    item->setData(0, Qt::UserRole + 1, true);
    // Removes any earlier children before the listing is added.
    qDeleteAll(item->takeChildren());
    std::string folder = S(item->data(0, Qt::UserRole).toString());
    QTreeWidget* t = item->treeWidget();
    for (const auto& e : Entries(folder))
      if (e.is_directory()) {
        auto* child = new QTreeWidgetItem(item, QStringList{Q(e.name)});
        child->setIcon(0, t->style()->standardIcon(QStyle::SP_DirIcon));
        child->setData(0, Qt::UserRole, Q(WithSlash(folder) + e.name));
        child->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
      }
  }

  // Builds the Computer item and one row per drive on the first call that has a file system; later
  // calls only reselect, and only when Path changed.
  void ShowShellTree(View& v) {
    auto* t = static_cast<QTreeWidget*>(v.w);
    QSignalBlocker block(t);
    const win::FileSystem* fs = Files();
    std::string path = v.c->GetString("Path");
    if (t->topLevelItemCount() == 0 && fs) {
      auto* top = new QTreeWidgetItem(t, QStringList{"Computer"});
      top->setIcon(0, t->style()->standardIcon(QStyle::SP_ComputerIcon));
      // The Computer item is marked filled, so expanding it never lists a folder.
      top->setData(0, Qt::UserRole + 1, true);
      for (char d : fs->Drives()) {
        auto* item = new QTreeWidgetItem(top, QStringList{QString("%1:").arg(QChar(d))});
        item->setIcon(0, t->style()->standardIcon(QStyle::SP_DriveHDIcon));
        item->setData(0, Qt::UserRole, QString("%1:\\").arg(QChar(d)));
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
      }
      top->setExpanded(true);
    }
    if (path == v.shown_folder) return;
    v.shown_folder = path;
    // Opens the tree down to the path and selects it.
    if (t->topLevelItemCount() == 0 || path.size() < 2) return;
    QTreeWidgetItem* cur = t->topLevelItem(0);
    std::string want = WithSlash(path);
    // Walks down by taking, at each level, the first child whose path with a backslash is a
    // case-insensitive prefix of the wanted path; "C:\Windows" fills and opens C:\, then stops at
    // and selects its Windows child.
    for (bool found = true; found;) {
      found = false;
      for (int i = 0; i < cur->childCount(); ++i) {
        QTreeWidgetItem* ch = cur->child(i);
        std::string p = WithSlash(S(ch->data(0, Qt::UserRole).toString()));
        if (!p.empty() && LowerCase(want).rfind(LowerCase(p), 0) == 0) {
          FillFolderItem(ch);
          // The target folder itself is filled but not expanded; only its ancestors open.
          if (p.size() < want.size()) ch->setExpanded(true);
          cur = ch;
          found = true;
          break;
        }
      }
    }
    t->setCurrentItem(cur);
  }

  void ShowShellList(View& v) {
    auto* t = static_cast<QTreeWidget*>(v.w);
    QSignalBlocker block(t);
    std::string folder = FolderOf(*v.c, "Path");
    // Any view style other than vsReport shows a single name column with no header.
    bool report = v.c->GetString("ViewStyle") == "vsReport";
    t->setHeaderHidden(!report);
    t->setColumnCount(report ? 3 : 1);
    t->setHeaderLabels({"Name", "Size", "Type"});
    // Style and columns are updated above on every call; the listing is refreshed only when the
    // folder changes or the list is empty.
    if (folder == v.shown_folder && t->topLevelItemCount()) return;
    v.shown_folder = folder;
    t->clear();
    for (const auto& e : Entries(folder)) {
      QStringList cols{Q(e.name)};
      // Sizes round up to whole KB: 1 byte and 1024 bytes both show "1 KB", 1025 bytes "2 KB";
      // folders show no size.
      if (report) cols << (e.is_directory() ? QString() : QString("%1 KB").arg((e.size + 1023) / 1024)) << (e.is_directory() ? "File Folder" : "File");
      auto* item = new QTreeWidgetItem(t, cols);
      item->setIcon(0, t->style()->standardIcon(e.is_directory() ? QStyle::SP_DirIcon : QStyle::SP_FileIcon));
      item->setData(0, Qt::UserRole, Q(WithSlash(folder) + e.name));
      // Marks directories for the itemActivated handler in Create.
      item->setData(0, Qt::UserRole + 1, e.is_directory());
    }
    if (report) {
      // The name column takes the control's width less 108 px, but at least 60; the size column is
      // 44 px.
      t->header()->resizeSection(0, std::max(60, static_cast<int>(v.c->GetInt("Width")) - 108));
      t->header()->resizeSection(1, 44);
    }
  }

  // ---- painted controls --------------------------------------------------------------

  void Paint(View& v, QPainter& p, QRect r) {
    Component& c = *v.c;
    switch (v.kind) {
      case Kind::Panel:
      case Kind::Flash: {
        QColor bg = ColorOf(c.GetString("Color"));
        p.fillRect(r, bg.isValid() ? bg : SystemColor(15));
        int bw = static_cast<int>(c.GetInt("BevelWidth"));
        std::string outer = c.GetString("BevelOuter"), inner = c.GetString("BevelInner");
        // A Flash panel always gets at least a lowered outer bevel.
        if (v.kind == Kind::Flash && outer == "bvNone") outer = "bvLowered";
        // The single border is a one-pixel line, and r shrinks by it before the bevels.
        if (c.GetString("BorderStyle") == "bsSingle") {
          p.setPen(SystemColor(6));
          p.drawRect(r.adjusted(0, 0, -1, -1));
          r.adjust(1, 1, -1, -1);
        }
        // Outer bevel, then the BorderWidth gap, then the inner bevel; each shrinks r, so the
        // caption is drawn inside all of them.
        if (outer == "bvRaised" || outer == "bvLowered") {
          Edge(p, r, outer == "bvRaised", bw);
          r.adjust(bw, bw, -bw, -bw);
        }
        int border = static_cast<int>(c.GetInt("BorderWidth"));
        r.adjust(border, border, -border, -border);
        if (inner == "bvRaised" || inner == "bvLowered") {
          Edge(p, r, inner == "bvRaised", bw);
          r.adjust(bw, bw, -bw, -bw);
        }
        QString caption = WithoutAccel(c.GetString("Caption"));
        if (v.kind == Kind::Flash)
          caption = (caption.isEmpty() ? QString() : caption + "\n") + "Flash movie panel: no Flash player on Linux";
        if (!caption.isEmpty()) {
          std::string a = c.GetString("Alignment");
          // Alignment other than left or right justify centres the caption.
          int h = a == "taLeftJustify" ? Qt::AlignLeft : a == "taRightJustify" ? Qt::AlignRight : Qt::AlignHCenter;
          p.setPen(v.w->palette().color(QPalette::WindowText));
          p.setFont(v.w->font());
          p.drawText(r.adjusted(2, 0, -2, 0), h | Qt::AlignVCenter | Qt::TextWordWrap, caption);
        }
        break;
      }
      case Kind::Image:
      case Kind::FormShape: {
        // The picture data carries its class name, unlike button glyphs.
        QPixmap pm = PictureOf(c, "Picture.Data", true);
        if (pm.isNull()) break;
        bool stretch = c.GetBool("Stretch");
        // Without Stretch the picture keeps its size at the top-left; Stretch fills r,
        // Proportional keeps the aspect ratio from the top-left, and Center then centres whichever
        // target results.
        QRect target(QPoint(0, 0), pm.size());
        if (stretch) {
          target = r;
          if (c.HasProperty("Proportional") && c.GetBool("Proportional")) {
            QSize s = pm.size().scaled(r.size(), Qt::KeepAspectRatio);
            target = QRect(QPoint(0, 0), s);
          }
        }
        if (c.HasProperty("Center") && c.GetBool("Center")) target.moveCenter(r.center());
        // Smoothing is used only when the picture is stretched.
        p.setRenderHint(QPainter::SmoothPixmapTransform, stretch);
        p.drawPixmap(target, pm);
        break;
      }
      case Kind::Shape: {
        QColor brush = ColorOf(c.GetString("Brush.Color")), pen = ColorOf(c.GetString("Pen.Color"));
        int pw = static_cast<int>(c.GetInt("Pen.Width"));
        std::string ps = c.GetString("Pen.Style"), bs = c.GetString("Brush.Style");
        QPen qpen(pen, pw);
        if (ps == "psDash") qpen.setStyle(Qt::DashLine);
        if (ps == "psDot") qpen.setStyle(Qt::DotLine);
        if (ps == "psDashDot") qpen.setStyle(Qt::DashDotLine);
        if (ps == "psDashDotDot") qpen.setStyle(Qt::DashDotDotLine);
        if (ps == "psClear") qpen.setStyle(Qt::NoPen);
        static const std::map<std::string, Qt::BrushStyle> brushes = {
            {"bsSolid", Qt::SolidPattern}, {"bsClear", Qt::NoBrush}, {"bsHorizontal", Qt::HorPattern},
            {"bsVertical", Qt::VerPattern}, {"bsFDiagonal", Qt::FDiagPattern}, {"bsBDiagonal", Qt::BDiagPattern},
            {"bsCross", Qt::CrossPattern}, {"bsDiagCross", Qt::DiagCrossPattern}};
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(qpen);
        p.setBrush(QBrush(brush, brushes.count(bs) ? brushes.at(bs) : Qt::SolidPattern));
        std::string shape = c.GetString("Shape");
        // Inset by half the pen width so a wide pen stays inside the widget, plus half a pixel on
        // the right and bottom.
        QRectF box = QRectF(r).adjusted(pw / 2.0, pw / 2.0, -pw / 2.0 - 0.5, -pw / 2.0 - 0.5);
        // Square and circle shapes use the shorter side, centred in the box.
        if (shape == "stSquare" || shape == "stRoundSquare" || shape == "stCircle") {
          qreal side = std::min(box.width(), box.height());
          QPointF center = box.center();
          box = QRectF(0, 0, side, side);
          box.moveCenter(center);
        }
        // Rounded corners use a quarter of the shorter side as their radius.
        qreal radius = std::min(box.width(), box.height()) / 4;
        if (shape == "stEllipse" || shape == "stCircle") p.drawEllipse(box);
        else if (shape == "stRoundRect" || shape == "stRoundSquare") p.drawRoundedRect(box, radius, radius);
        else p.drawRect(box);
        break;
      }
      case Kind::Bevel: {
        bool raised = c.GetString("Style") == "bsRaised";
        QColor a = raised ? SystemColor(20) : SystemColor(16), b = raised ? SystemColor(16) : SystemColor(20);
        std::string shape = c.GetString("Shape");
        // Draws a light and a dark line side by side, the colours swapped for a lowered bevel.
        auto line = [&](QLine l, QLine l2) {
          p.setPen(a);
          p.drawLine(l);
          p.setPen(b);
          p.drawLine(l2);
        };
        // bsBox draws a single one-pixel edge.
        if (shape == "bsBox") Edge(p, r, raised);
        else if (shape == "bsFrame") {
          p.setPen(a);
          p.drawRect(r.adjusted(0, 0, -2, -2));
          p.setPen(b);
          p.drawRect(r.adjusted(1, 1, -1, -1));
        } else if (shape == "bsTopLine") line(QLine(r.left(), 0, r.right(), 0), QLine(r.left(), 1, r.right(), 1));
        else if (shape == "bsBottomLine") line(QLine(r.left(), r.bottom() - 1, r.right(), r.bottom() - 1), QLine(r.left(), r.bottom(), r.right(), r.bottom()));
        else if (shape == "bsLeftLine") line(QLine(0, r.top(), 0, r.bottom()), QLine(1, r.top(), 1, r.bottom()));
        else if (shape == "bsRightLine") line(QLine(r.right() - 1, r.top(), r.right() - 1, r.bottom()), QLine(r.right(), r.top(), r.right(), r.bottom()));
        break;
      }
      case Kind::Gauge: {
        std::int64_t lo = c.GetInt("MinValue"), hi = c.GetInt("MaxValue"), pos = c.GetInt("Progress");
        // Progress is clamped to 0..1 and is 0 when MaxValue is not above MinValue: 0..200 at 50
        // gives 0.25.
        double frac = hi > lo ? std::clamp(static_cast<double>(pos - lo) / static_cast<double>(hi - lo), 0.0, 1.0) : 0;
        QColor fore = ColorOf(c.GetString("ForeColor")), back = ColorOf(c.GetString("BackColor"));
        if (c.GetString("BorderStyle") == "bsSingle") {
          p.setPen(SystemColor(6));
          p.drawRect(r.adjusted(0, 0, -1, -1));
          r.adjust(1, 1, -1, -1);
        }
        p.fillRect(r, back.isValid() ? back : Qt::white);
        std::string kind = c.GetString("Kind");
        QRect done = r;
        // A vertical bar grows from the bottom: height 100 at 0.25 covers the lowest 25 rows.
        if (kind == "gkVerticalBar") done.setTop(r.bottom() - static_cast<int>(r.height() * frac) + 1);
        else done.setWidth(static_cast<int>(r.width() * frac));
        if (kind == "gkPie" || kind == "gkNeedle") {
          p.setRenderHint(QPainter::Antialiasing);
          p.setBrush(fore);
          p.setPen(Qt::NoPen);
          // Angles are in 1/16 degree; the pie starts at 12 o'clock and runs clockwise because the
          // span is negative, 0.25 giving -1440.
          p.drawPie(r.adjusted(2, 2, -2, -2), 90 * 16, -static_cast<int>(360 * 16 * frac));
        } else if (kind != "gkText") {
          p.fillRect(done, fore.isValid() ? fore : Qt::black);
        }
        if (c.GetBool("ShowText")) {
          // The percentage is truncated: 0.999 shows "99%".
          QString text = QString("%1%").arg(static_cast<int>(frac * 100));
          p.setFont(v.w->font());
          // The text reads in the back colour over the filled part, as the class library draws it.
          p.setPen(fore);
          p.drawText(r, Qt::AlignCenter, text);
          // Bars draw the text a second time, clipped to the filled part, in the back colour.
          if (kind == "gkHorizontalBar" || kind == "gkVerticalBar") {
            p.save();
            p.setClipRect(done);
            p.setPen(back.isValid() ? back : Qt::white);
            p.drawText(r, Qt::AlignCenter, text);
            p.restore();
          }
        }
        break;
      }
      case Kind::Animate: {
        // No video clips here: the common animation is shown as its still picture.
        QStyle* s = v.w->style();
        std::string avi = c.GetString("CommonAVI");
        // Shows a folder, a file and a target: the trash for the recycle and delete animations,
        // otherwise a folder.
        QIcon from = s->standardIcon(QStyle::SP_DirOpenIcon), what = s->standardIcon(QStyle::SP_FileIcon),
              to = s->standardIcon(avi == "aviRecycleFile" || avi == "aviEmptyRecycle" || avi == "aviDeleteFile" ? QStyle::SP_TrashIcon : QStyle::SP_DirIcon);
        if (avi == "aviNone") {
          p.setPen(SystemColor(17));
          p.drawText(r, Qt::AlignCenter, "(animation)");
          break;
        }
        // The icons are 4 px shorter than the control, limited to 16..32: a height of 30 gives 26.
        int side = std::min(32, std::max(16, r.height() - 4));
        int y = r.center().y() - side / 2;
        p.drawPixmap(r.left() + 2, y, from.pixmap(side, side));
        p.drawPixmap(r.center().x() - side / 4, y + side / 4, what.pixmap(side / 2, side / 2));
        p.drawPixmap(r.right() - side - 1, y, to.pixmap(side, side));
        break;
      }
      // Unknown classes and any other kind show a grey box naming the class.
      default: {
        p.fillRect(r, SystemColor(15));
        p.setPen(SystemColor(16));
        p.drawRect(r.adjusted(0, 0, -1, -1));
        p.setPen(SystemColor(17));
        p.drawText(r, Qt::AlignCenter | Qt::TextWordWrap, Q(c.ClassName()) + ": not available on Linux");
      }
    }
  }

  // An up-down arrow: moves Position by Increment within Min..Max (wrapping when asked)
  // and shows it in the associated edit.
  void Step(Component& c, int dir) {
    if (!owner.count(&c)) return;
    AsUser([&] {
      std::int64_t lo = c.GetInt("Min"), hi = c.GetInt("Max"), pos = std::clamp(c.GetInt("Position"), lo, hi);
      std::int64_t next = pos + dir * c.GetInt("Increment");
      if (next > hi) next = c.GetBool("Wrap") ? lo : hi;
      if (next < lo) next = c.GetBool("Wrap") ? hi : lo;
      c.SetInt("Position", next);
      // Associate is looked up by name on the owning form; a missing name updates only Position.
      if (Component* edit = c.OwnerForm().FindComponent(c.GetString("Associate"))) {
        std::string text = std::to_string(next);
        if (c.GetBool("Thousands"))
          for (int i = static_cast<int>(text.size()) - 3; i > (next < 0 ? 1 : 0); i -= 3) text.insert(static_cast<std::size_t>(i), ",");
        if (edit->HasProperty("Text")) edit->SetProperty("Text", text);
      }
      // OnClick fires after both Position and the associated edit have been updated.
      c.Fire("OnClick");
    });
  }
};

// The Qt application must exist before the style is created and parented to qApp, which then owns
// it.
QtFormBackend::QtFormBackend(std::shared_ptr<const win::FileSystem> files) : impl_(std::make_unique<Impl>()) {
  EnsureQtApplication();
  impl_->self = this;
  impl_->files = std::move(files);
  // The dialogs were drawn for the classic Windows look; Fusion stands in where it is missing.
  impl_->style = QStyleFactory::create("Windows");
  if (!impl_->style) impl_->style = QStyleFactory::create("Fusion");
  if (impl_->style) impl_->style->setParent(qApp);
  ++g_instances;
  // The hook wakes Qt's event dispatcher, so a post from another thread ends Idle's
  // WaitForMoreEvents wait.
  EventLoop::Main().SetWakeHook([] {
    if (QCoreApplication* app = QCoreApplication::instance())
      if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance(app->thread())) d->wakeUp();
  });
}

QtFormBackend::~QtFormBackend() {
  // Only the last live backend removes the hook; others leave it in place.
  if (--g_instances == 0) EventLoop::Main().SetWakeHook({});
  for (auto& [f, fv] : impl_->forms) delete fv->window;
}

// The first show of a form builds its window; later shows re-apply the form and every control,
// since properties may have changed while it was hidden.
void QtFormBackend::FormShown(Form& form, bool modal) {
  auto& fv = impl_->forms[&form];
  if (!fv) {
    fv = std::make_unique<FormView>();
    fv->form = &form;
    impl_->Build(*fv);
  } else {
    impl_->ApplyForm(*fv, true);
    for (auto& [c, v] : fv->views) impl_->Apply(v);
  }
  // Removed and re-added so the form is last, the topmost target for script lines.
  std::erase(impl_->shown, &form);
  impl_->shown.push_back(&form);
  // Each new show allows a scripted run one more default-button click.
  impl_->default_tried.erase(&form);
  fv->window->setWindowModality(modal ? Qt::ApplicationModal : Qt::NonModal);
  fv->window->show();
  fv->window->raise();
  Journal::Process().Write("FORM", {form.Name(), form.GetString("Caption"), modal ? "MODAL" : "MODELESS"});
}

// The window is only hidden and kept for the next show.
void QtFormBackend::FormHidden(Form& form) {
  std::erase(impl_->shown, &form);
  auto it = impl_->forms.find(&form);
  if (it != impl_->forms.end()) it->second->window->hide();
  Journal::Process().Write("CLOSE", {form.Name(), std::to_string(form.ModalResult())});
}

void QtFormBackend::PropertyChanged(Component& c, std::string_view property) {
  auto& d = *impl_;
  // Only the first matching notification is skipped; clearing echo_component lets later changes to
  // the same property be mirrored again.
  if (d.echo_component == &c && EqualsNoCase(d.echo_property, property)) {
    d.echo_component = nullptr;  // the echo of the user's own write: the widget shows it
    return;
  }
  auto it = d.owner.find(&c);
  if (it == d.owner.end()) return;
  FormView& fv = *it->second;
  // Form properties re-apply the window without moving it.
  if (&c == fv.form) {
    d.ApplyForm(fv);
    return;
  }
  View* v = d.Find(c);
  if (!v) return;
  // Focused only moves focus; no other property is touched.
  if (EqualsNoCase(property, "Focused")) {
    v->w->setFocus(Qt::OtherFocusReason);
    return;
  }
  // Any other property re-applies the whole control, not just the changed one.
  d.Apply(*v);
  static const char* const kLayout[] = {"Align", "Visible", "Width", "Height", "Left", "Top", "BorderWidth", "BevelWidth"};
  for (const char* p : kLayout)
    if (EqualsNoCase(property, p)) {
      // Geometry-affecting properties also re-lay out the parent's aligned children and the
      // control's own.
      if (Component* parent = c.Parent()) d.Relayout(fv, parent);
      if (!c.Controls().empty()) d.Relayout(fv, &c);
      break;
    }
}

void QtFormBackend::EventFired(Component& c, std::string_view event, std::string_view handler) {
  // Events are journaled only during user actions and script lines; events from the form itself
  // have an empty component name.
  if (impl_->in_user > 0)
    Journal::Process().Write("EVENT", {c.OwnerForm().Name(), &c == &c.OwnerForm() ? "" : c.Name(), std::string(event),
                                       std::string(handler)});
}

void QtFormBackend::ComponentDestroyed(Component& c) {
  auto& d = *impl_;
  std::erase_if(d.shown, [&](Form* f) { return static_cast<Component*>(f) == &c; });
  d.default_tried.erase(&c);
  d.close_attempts.erase(&c);
  // A destroyed form drops the owner entries of all its controls and of itself, then its window.
  auto fit = std::find_if(d.forms.begin(), d.forms.end(),
                          [&](const auto& entry) { return static_cast<const Component*>(entry.first) == &c; });
  if (fit != d.forms.end()) {
    for (auto& [comp, v] : fit->second->views) d.owner.erase(comp);
    d.owner.erase(&c);
    fit->second->window->hide();
    // deleteLater defers deletion to the event loop, so a destroy triggered from one of the
    // window's own signal handlers returns before the widgets go away.
    fit->second->window->deleteLater();
    d.forms.erase(fit);
    return;
  }
  auto it = d.owner.find(&c);
  if (it != d.owner.end()) {
    // Only the view record is dropped for a control; its widget stays in the window.
    it->second->views.erase(&c);
    d.owner.erase(it);
  }
}

// Returns true to keep the loop going; false only when no form is shown and none was given.
bool QtFormBackend::Idle(Form* form, long max_wait_ms) {
  auto& d = *impl_;
  // Check lists and trees of every form are compared with the model on every call.
  for (auto& [f, fv] : d.forms) d.SyncLists(*fv);
  // Script lines go to the topmost shown form, or to the form passed in when none is shown.
  Form* top = d.shown.empty() ? form : d.shown.back();
  auto& script = AnswerScript::Process();
  if (top) {
    // One script line per call; after it, pending Qt events are processed once so the widgets
    // catch up before the next.
    if (auto line = script.Take()) {
      ++d.in_user;
      try {
        RunAnswerLine(*top, *line);
      } catch (const std::exception& e) {
        Journal::Process().Write("SCRIPTERROR", {*line, e.what()});
      }
      --d.in_user;
      // The top form may have been destroyed by the line, so its view is looked up again.
      if (d.owner.count(top)) d.SyncLists(*d.owner[top]);
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      return true;
    }
  }
  if (d.shown.empty() && !form) return false;
  // A run driven by a script file does not wait for a user once the script is used up:
  // as headless, the default button is clicked once, then the window's close button.
  if (const char* file = std::getenv("WYX_UI_SCRIPT"); top && file && *file) {
    // Only the first Default control found is clicked, and only once per show.
    if (!d.default_tried.count(top)) {
      d.default_tried.insert(top);
      for (Component* c : top->Components())
        if (c->HasProperty("Default") && c->GetBool("Default")) {
          bool clicked = false;
          d.AsUser([&] {
            RunAnswerLine(*top, "click " + c->Name());
            clicked = true;
          });
          // If the click threw, AsUser journaled the error and the run goes on to closing.
          if (clicked) return true;
        }
    }
    // The fourth attempt on the same form throws instead of looping for ever.
    if (++d.close_attempts[top] > 3) throw std::runtime_error("form " + top->Name() + " refuses to close");
    d.AsUser([&] {
      // Modal forms end with mrCancel; modeless ones are closed.
      if (top->IsModal()) top->SetModalResult(mrCancel);
      else top->Close();
    });
    return true;
  }
  // Waits for the user; a post from another thread or the next timer ends the wait.
  QTimer timer;
  timer.setSingleShot(true);
  // The timer caps the wait; INT_MAX or more means no cap, and a negative wait becomes 0.
  if (max_wait_ms < INT_MAX) timer.start(static_cast<int>(std::max<long>(0, max_wait_ms)));
  QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
  return true;
}

// Null for a form that has never been shown or whose component was destroyed.
QWidget* QtFormBackend::Window(const Form& form) const {
  auto it = impl_->forms.find(&form);
  return it == impl_->forms.end() ? nullptr : it->second->window;
}

// Null for forms and for controls that have no view.
QWidget* QtFormBackend::Widget(const Component& c) const {
  View* v = impl_->Find(c);
  return v ? v->w : nullptr;
}

// Returned as the FormBackend interface, built with the constructor's default arguments.
std::shared_ptr<FormBackend> MakeQtFormBackend() { return std::make_shared<QtFormBackend>(); }

}  // namespace wyx::ui
