// Inside the Qt form backend: the views of shown forms, the view table (one entry per model
// class, in the family files view_*.cpp) and the backend's state, shared by its parts (widget
// factory, model mirror, painting, shell views, text forms). Private to platform/ui_qt.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QAbstractButton>
#include <QTreeWidget>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/image_list.h"
#include "platform/ui/journal.h"
#include "platform/ui/model.h"
#include "platform/ui_qt/qt_forms.h"
#include "platform/win/paths.h"

namespace wyx::ui_qt {

using ui::Component;
using ui::EqualsNoCase;
using ui::EventArgs;
using ui::Form;
using ui::PropertyInfo;
using ui::TreeNode;

inline QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
inline std::string S(const QString& s) { return s.toStdString(); }

// Windows and controls are never larger than a screen can show (4096 pixels a side), so a
// designed size of 100000 costs no more than a big screen: sizes and places are clamped
// before any widget or pixmap is sized from them; the model keeps the designed values.
inline constexpr int kMaxSide = 4096;
inline int Side(std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, 0, kMaxSide)); }
inline int Coord(std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, -kMaxSide, kMaxSide)); }

// ---- text forms (text_forms.cpp) ----------------------------------------------------------

// "&Next" shows as "Next"; "&&" is one ampersand.
QString WithoutAccel(const std::string& text);
// A Strings property's lines joined by line feeds.
QString LinesText(const Component& c, std::string_view prop);
// Rich text as HTML with its character formats (bold, italics, underline, colours).
QString RtfToHtml(const std::string& rtf);

// The class library's edit mask ("mask;save literals;blank") as a Qt input mask.
struct EditMask {
  QString qt_mask;
  bool save_literals = true;
  QChar blank = '_';
  std::vector<bool> literal;  // per shown position
};
EditMask ParseEditMask(const std::string& mask_text);

// ---- colours, fonts and pictures (painting.cpp) -------------------------------------------

// The Windows 7 values of the system colours (clBtnFace, clWindow, ...), by their index.
QColor SystemColor(int index);
// A colour's text form as a QColor; invalid for clNone and clDefault.
QColor ColorOf(std::string_view text);
// True when the property is missing or still holds its class default.
bool IsDefault(const Component& c, std::string_view prop);
// Families this machine has for the faces dialogs were designed with.
QString FontFamily(const std::string& name);
QFont FontOf(const Component& c);
// Whether the control shows a font of its own rather than its parent's.
bool OwnFont(const Component& c);
// The class library's 3D edges: raised is light above-left, dark below-right.
void Edge(QPainter& p, QRect r, bool raised, int width = 1);
// A picture property's image; a glyph strip gives its first glyph.
QPixmap PictureOf(const Component& c, std::string_view prop, bool with_class, int num_glyphs = 1);

// ---- views --------------------------------------------------------------------------------

// A widget painted by a function: panels, bevels, shapes, gauges, images and placeholders.
class Painted : public QWidget {
 public:
  using QWidget::QWidget;
  std::function<void(QPainter&, const QRect&)> paint;
  std::function<void(QMouseEvent*)> released;

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!paint) return;
    QPainter p(this);
    paint(p, rect());
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (released && rect().contains(e->position().toPoint())) released(e);
  }
};

// A label that can be clicked (TLabel, TStaticText).
class ClickLabel : public QLabel {
 public:
  using QLabel::QLabel;
  std::function<void()> released;

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (released && rect().contains(e->position().toPoint())) released();
    QLabel::mouseReleaseEvent(e);
  }
};

struct ViewClass;

struct View {
  Component* c = nullptr;
  const ViewClass* cls = nullptr;  // its class's entry of the view table
  QWidget* w = nullptr;           // the control's widget
  QWidget* container = nullptr;   // where its child controls go (a tab sheet's page, a panel)
  EditMask mask;
  std::string shown_folder;       // what a file, folder or shell control lists now
};

// Calls back when a container is resized, so that aligned children follow (or, given another
// event type, when that event comes: a window's state change).
class ResizeWatch : public QObject {
 public:
  ResizeWatch(QObject* parent, std::function<void()> f, QEvent::Type type = QEvent::Resize)
      : QObject(parent), f_(std::move(f)), type_(type) {}

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == type_) f_();
    return false;
  }

 private:
  std::function<void()> f_;
  QEvent::Type type_;
};

struct FormView {
  Form* form = nullptr;
  QWidget* window = nullptr;
  Painted* client = nullptr;
  std::map<Component*, View> views;
  QPoint placed_at;  // where the backend last put the window; another place is the user's
};

// The text a (masked) edit gives the model: blanks as spaces, literals only when saved.
std::string EditText(const View& v, QLineEdit* e);

// ---- the view table -----------------------------------------------------------------------

// One model class's widget: how it is made and wired to the model, how the model's properties
// show in it, how it paints (a painted one) and its part in the layout. A class without an
// entry is shown as its nearest ancestor's; one with none is a painted placeholder.
struct ViewClass {
  const char* name = "";
  QWidget* (*create)(QtFormBackend::Impl& d, View& v, QWidget* parent) = nullptr;
  // Mirrors the class's own properties (`filled`: the control has a colour of its own).
  void (*apply)(QtFormBackend::Impl& d, View& v, bool filled) = nullptr;
  void (*paint)(QtFormBackend::Impl& d, View& v, QPainter& p, QRect r) = nullptr;
  // Where Align children go inside the control (nothing: all of it).
  QRect (*client_area)(const Component& c, QRect r) = nullptr;
  // What is no property (check marks, tree nodes), compared after every action.
  void (*sync)(QtFormBackend::Impl& d, View& v) = nullptr;
  // After the control's widget is placed (parts inside it).
  void (*placed)(View& v, QRect r) = nullptr;
  // A non-visual component's mark on its form's window.
  void (*on_form)(FormView& fv, Component& c) = nullptr;
  bool sizes_to_text = false;     // AutoSize without WordWrap takes the text's size
  bool placed_by_parent = false;  // its parent widget places it (a tab sheet's page)
};
const ViewClass& ViewClassOf(const Component& c);
// A view by its model class's own name (nullptr: none).
const ViewClass* FindViewClass(std::string_view name);

// The families (view_*.cpp).
std::vector<ViewClass> TextViews();
std::vector<ViewClass> ButtonViews();
std::vector<ViewClass> ListViews();
std::vector<ViewClass> FolderViews();
std::vector<ViewClass> PanelViews();
// A widget drawn by its class's paint (painting.cpp); a click on it is the control's click.
QWidget* PaintedView(QtFormBackend::Impl& d, View& v, QWidget* parent);
// A button's picture shown beside its text.
void ShowIcon(QAbstractButton* b, const QPixmap& pm);

// ---- the backend's state ------------------------------------------------------------------

struct QtFormBackend::Impl {
  QtFormBackend* self = nullptr;
  FileSource files;
  std::map<const Form*, std::unique_ptr<FormView>> forms;
  std::map<const Component*, FormView*> owner;  // every live control and form with a view
  std::vector<Form*> shown;
  std::set<const Component*> default_tried;
  std::map<const Component*, int> close_attempts;
  ui::TreePictureJournal pictures;  // the TREENODE lines, as the headless backend writes them
  QStyle* style = nullptr;
  // The model write a user action makes: its echo must not be mirrored back.
  const Component* echo_component = nullptr;
  std::string echo_property;
  int in_user = 0;
  QMetaObject::Connection focus_watch;  // the focus followed for the default button's frame

  View* Find(const Component& c);

  // User actions -> model (qt_forms.cpp).
  template <class F>
  void AsUser(F&& f) {
    ++in_user;
    try {
      f();
    } catch (const std::exception& e) {
      ui::Journal::Process().Write("SCRIPTERROR", {"(user)", e.what()});
    }
    --in_user;
  }
  // A user action told as an answer-script line, so that the same line typed into the
  // script gives the same model changes and events.
  void Answer(Component& c, const char* verb, const std::string& rest = {});
  void Write(Component& c, const std::string& prop, const std::string& text);
  // An up-down arrow: moves Position by Increment within Min..Max (wrapping when asked)
  // and shows it in the associated edit.
  void Step(Component& c, int dir);

  // Building (widget_factory.cpp).
  void Styled(QWidget* w);
  QWidget* Create(FormView& fv, Component& c, QWidget* parent, View& v);
  void Build(FormView& fv);
  // Escape, Enter, the close button and the user's moves on the form's window (form_window.cpp).
  void WatchWindow(FormView& fv);
  // The keyboard's way through the form (keyboard.cpp): Tab in TabOrder within each parent, a
  // radio group one tab stop (its checked button) with arrow keys inside it; and the focus a
  // form takes when shown (its ActiveControl, else the first control Tab reaches).
  void ArrangeTabs(FormView& fv);
  void FocusFirst(FormView& fv);
  // Whether a push button draws the default frame now, and the frames redrawn for a new focus.
  bool ShowsAsDefault(const Component& button);
  void FollowFocus(QWidget* now);

  // Model -> widgets (model_mirror.cpp).
  QPalette PaletteFor(const Component& c, QPalette pal);
  static QPalette EraPalette();
  void ApplyForm(FormView& fv, bool place = false);
  void SetTextIfChanged(QLineEdit* e, const QString& t);
  // Mirrors every property of one control into its widget; the widget's signals stay
  // quiet meanwhile, so nothing flows back into the model.
  void Apply(View& v);
  QRect DesignedRect(const Component& c);
  void Relayout(FormView& fv, Component* parent);
  void SyncChecks(Component& c, QListWidget* l);
  void SyncTree(Component& c, QTreeWidget* t);
  // The pictures of an image list component, cut once per Bitmap data (model_mirror.cpp); a new
  // cut gets a new generation.
  struct CutImageList {
    std::string data;
    std::vector<QPixmap> pixmaps;
    unsigned generation = 0;
  };
  const CutImageList& ImageListPixmaps(const Component& list);
  std::map<const Component*, CutImageList> image_lists;
  unsigned image_generation = 0;
  static int CountItems(QTreeWidget* t);
  void SyncLists(FormView& fv);
  // A combo's items (with their data) and chosen index shown; `editable` for a typed text.
  void ShowComboItems(View& v, const QStringList& items, const QStringList& data, int index, bool editable);

  // Folders and drives over the run's drive map (shell_views.cpp).
  const win::FileSystem* Files();
  std::vector<win::FindEntry> Entries(const std::string& folder);
  static std::string WithSlash(std::string p);
  std::string FolderOf(const Component& c, const char* prop);
  // The items (and their folders) of a drive combo (`letters`) or shell combo; returns the
  // selected index.
  int DriveItems(const View& v, bool letters, QStringList& items, QStringList& data);
  // A folder list (`folders`: its folder's ancestors and subfolders) or a file list.
  void ShowFolderList(View& v, bool folders);
  void FillFolderItem(QTreeWidgetItem* item);
  void ShowShellTree(View& v);
  void ShowShellList(View& v);

  // Painted controls (painting.cpp).
  void Paint(View& v, QPainter& p, QRect r);
};

}  // namespace wyx::ui_qt
