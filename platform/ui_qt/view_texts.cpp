// Qt views of the text family: labels and static texts, edits and masked edits, memos and
// rich edits with their scroll watch, and the HTML viewer.
#include <QAbstractScrollArea>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTimer>

#include <type_traits>

#include "platform/ui_qt/form_views.h"

namespace wyx::ui_qt {
namespace {

using Impl = QtFormBackend::Impl;

QWidget* NewLabel(Impl& d, View& v, QWidget* parent) {
  auto* l = new ClickLabel(parent);
  Component* cp = v.c;
  l->released = [&d, cp] { d.Answer(*cp, "click"); };
  return l;
}

// A caption's accelerator underlined, as rich text: for a label with no control to focus, whose
// letter does nothing (and so must not take the letter from a button of the form).
QString UnderlinedAccel(const std::string& caption) {
  const QString t = Q(caption);
  QString out;
  for (qsizetype i = 0; i < t.size(); ++i) {
    const bool accel = t[i] == '&' && i + 1 < t.size() && t[i + 1] != '&';
    if (t[i] == '&') ++i;
    if (i >= t.size()) break;
    const QString ch = QString(t[i]).toHtmlEscaped();
    out += accel ? "<u>" + ch + "</u>" : ch;
  }
  return out;
}

void ApplyLabel(Impl& d, View& v, bool filled, bool static_text) {
  Component& c = *v.c;
  auto* l = static_cast<QLabel*>(v.w);
  const std::string caption = c.GetString("Caption");
  const bool accel = c.GetBool("ShowAccelChar") && WithoutAccel(caption) != Q(caption).replace("&&", "&");
  // The label's accelerator focuses its FocusControl (Qt's buddy, which takes the "&" and draws
  // the underline); without one the letter is only drawn underlined.
  View* focus = nullptr;
  if (accel)
    if (Component* target = c.OwnerForm().FindComponent(c.GetString("FocusControl")); target && target != &c)
      focus = d.Find(*target);
  QString t;
  if (!c.GetBool("ShowAccelChar")) t = Q(caption);
  else if (focus) t = Q(caption);
  else if (accel) t = UnderlinedAccel(caption);
  else t = WithoutAccel(caption);
  l->setTextFormat(accel && !focus ? Qt::RichText : Qt::PlainText);
  if (l->text() != t) l->setText(t);
  l->setBuddy(focus ? focus->w : nullptr);
  // A word-wrapped label wraps; a static text wraps unless it sizes itself.
  l->setWordWrap(static_text ? !c.GetBool("AutoSize") : c.HasProperty("WordWrap") && c.GetBool("WordWrap"));
  Qt::Alignment h = Qt::AlignLeft;
  std::string a = c.GetString("Alignment");
  if (a == "taRightJustify") h = Qt::AlignRight;
  if (a == "taCenter") h = Qt::AlignHCenter;
  Qt::Alignment vert = Qt::AlignTop;
  if (c.HasProperty("Layout") && c.GetString("Layout") == "tlCenter") vert = Qt::AlignVCenter;
  if (c.HasProperty("Layout") && c.GetString("Layout") == "tlBottom") vert = Qt::AlignBottom;
  l->setAlignment(h | vert);
  bool transparent = c.GetBool("Transparent") && !static_text;
  l->setAutoFillBackground(filled && !transparent);
  if (static_text) {
    std::string b = c.GetString("BorderStyle");
    l->setFrameStyle(b == "sbsSunken" ? (QFrame::Panel | QFrame::Sunken) : b == "sbsSingle" ? QFrame::Box : QFrame::NoFrame);
  }
}

QWidget* NewEdit(Impl& d, View& v, QWidget* parent) {
  auto* e = new QLineEdit(parent);
  Component* cp = v.c;
  QObject::connect(e, &QLineEdit::textEdited, e, [&d, cp, e](const QString&) {
    if (View* v = d.Find(*cp)) d.Write(*cp, "Text", EditText(*v, e));
  });
  return e;
}

void ApplyEditCommon(Component& c, QLineEdit* e) {
  e->setReadOnly(c.GetBool("ReadOnly"));
  e->setEchoMode(c.GetString("PasswordChar").empty() ? QLineEdit::Normal : QLineEdit::Password);
  e->setFrame(c.GetString("BorderStyle") != "bsNone");
}

void ApplyEdit(Impl& d, View& v, bool) {
  Component& c = *v.c;
  auto* e = static_cast<QLineEdit*>(v.w);
  d.SetTextIfChanged(e, Q(c.GetString("Text")));
  int max = static_cast<int>(c.GetInt("MaxLength"));
  e->setMaxLength(max > 0 ? max : 32767);
  ApplyEditCommon(c, e);
}

void ApplyMaskEdit(Impl&, View& v, bool) {
  Component& c = *v.c;
  auto* e = static_cast<QLineEdit*>(v.w);
  EditMask m = ParseEditMask(c.GetString("EditMask"));
  if (m.qt_mask != v.mask.qt_mask) {
    v.mask = m;
    e->setInputMask(m.qt_mask);
  }
  QString want = Q(c.GetString("Text"));
  if (Q(EditText(v, e)) != want) e->setText(want);
  ApplyEditCommon(c, e);
}

// The scroll watch: a scroll that shows the last page is told to the dialog. A keyboard user's
// scroll (Page Down, Ctrl+End in the focused text) counts as the bar's does: reading to the end
// with the keyboard shows the last page as well.
void WatchScrolling(Impl& d, Component* cp, QAbstractScrollArea* area) {
  const auto tell = [&d, cp, area] {
    QTimer::singleShot(0, area, [&d, cp, area] {
      QScrollBar* sb = area->verticalScrollBar();
      EventArgs a;
      a.y = sb->value() >= sb->maximum() ? 1 : 0;
      if (d.owner.count(cp)) d.AsUser([&] { cp->Fire("WM_VSCROLL", a); });
    });
  };
  QObject::connect(area->verticalScrollBar(), &QScrollBar::actionTriggered, area, [tell](int) { tell(); });
  // The value is final here: the dialog hears at once, before the next key is taken.
  QObject::connect(area->verticalScrollBar(), &QScrollBar::valueChanged, area, [&d, cp, area](int value) {
    if (!area->hasFocus() || value <= 0 || value < area->verticalScrollBar()->maximum() || !d.owner.count(cp)) return;
    EventArgs a;
    a.y = 1;
    d.AsUser([&] { cp->Fire("WM_VSCROLL", a); });
  });
}

template <class Editor>
QWidget* NewMemo(Impl& d, View& v, QWidget* parent) {
  auto* m = new Editor(parent);
  Component* cp = v.c;
  if constexpr (std::is_same_v<Editor, QTextEdit>) m->setAcceptRichText(false);
  QObject::connect(m, &Editor::textChanged, m, [&d, cp, m] { d.Write(*cp, "Lines", S(m->toPlainText().replace('\n', "\r\n"))); });
  WatchScrolling(d, cp, m);
  return m;
}

void ScrollBars(const Component& c, QAbstractScrollArea* area, bool always, bool filled) {
  std::string sb = c.GetString("ScrollBars");
  auto policy = [&](bool on) { return on || always ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff; };
  area->setVerticalScrollBarPolicy(policy(sb == "ssVertical" || sb == "ssBoth"));
  area->setHorizontalScrollBarPolicy(policy(sb == "ssHorizontal" || sb == "ssBoth"));
  if (filled) area->viewport()->setAutoFillBackground(true);
}

void ApplyMemo(Impl&, View& v, bool filled) {
  Component& c = *v.c;
  auto* m = static_cast<QPlainTextEdit*>(v.w);
  QString t = LinesText(c, "Lines");
  if (m->toPlainText() != t) m->setPlainText(t);
  m->setReadOnly(c.GetBool("ReadOnly"));
  m->setLineWrapMode(c.GetBool("WordWrap") ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
  ScrollBars(c, m, false, filled);
}

void ApplyRichEdit(Impl&, View& v, bool filled) {
  Component& c = *v.c;
  auto* r = static_cast<QTextEdit*>(v.w);
  QString t = LinesText(c, "Lines");
  // A rich-text file shows with its formats; its source is kept to see changes.
  if (t.startsWith("{\\rtf")) {
    if (r->property("wyx_rtf").toString() != t) {
      r->setHtml(RtfToHtml(S(t)));
      r->setProperty("wyx_rtf", t);
    }
  } else {
    r->setProperty("wyx_rtf", QVariant());
    if (r->toPlainText() != t) r->setPlainText(t);
  }
  r->setReadOnly(c.GetBool("ReadOnly"));
  r->setLineWrapMode(c.GetBool("WordWrap") ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
  ScrollBars(c, r, !c.GetBool("HideScrollBars"), filled);
}

QWidget* NewViewer(Impl& d, View& v, QWidget* parent) {
  auto* b = new QTextBrowser(parent);
  Component* cp = v.c;
  b->setOpenLinks(false);
  // A link goes to the viewer's OnHotSpotClick; a link nobody took is the model's to follow
  // (its CurrentFile then names the page shown), a fragment only scrolls.
  QObject::connect(b, &QTextBrowser::anchorClicked, b, [&d, cp, b](const QUrl& url) {
    if (!d.owner.count(cp)) return;
    bool taken = false;
    d.AsUser([&] { taken = ui::ClickHotSpot(*cp, S(url.toString())); });
    if (!taken && url.hasFragment() && url.path().isEmpty()) b->scrollToAnchor(url.fragment());
  });
  // A page Qt goes to by itself (history keys) becomes the model's current document too.
  QObject::connect(b, &QTextBrowser::sourceChanged, b, [&d, cp](const QUrl& url) {
    if (!d.owner.count(cp) || !url.isLocalFile()) return;
    const std::string file = S(url.toLocalFile());
    if (cp->GetString("CurrentFile") == file) return;
    d.AsUser([&] {
      cp->SetProperty("DocumentSource", "");
      cp->SetProperty("CurrentFile", file);
    });
  });
  return b;
}

void ApplyViewer(Impl&, View& v, bool) {
  Component& c = *v.c;
  auto* b = static_cast<QTextBrowser*>(v.w);
  QFont f(FontFamily(c.GetString("DefFontName")));
  f.setPixelSize(static_cast<int>((c.GetInt("DefFontSize") * 96 + 36) / 72));
  b->document()->setDefaultFont(f);
  QPalette pal = b->palette();
  if (QColor bg = ColorOf(c.GetString("DefBackground")); bg.isValid()) pal.setColor(QPalette::Base, bg);
  if (QColor fg = ColorOf(c.GetString("DefFontColor")); fg.isValid()) pal.setColor(QPalette::Text, fg);
  b->setPalette(pal);
  b->document()->setDocumentMargin(static_cast<int>(c.GetInt("MarginWidth")));
  // The viewer's document: its source text, else the file it was pointed at.
  std::string source = c.GetString("DocumentSource"), file = c.GetString("CurrentFile");
  QString want = !source.empty() ? Q(source) : QString();
  if (source.empty() && !file.empty()) {
    if (b->source() != QUrl::fromLocalFile(Q(file))) b->setSource(QUrl::fromLocalFile(Q(file)));
    b->setProperty("wyx_source", QString());
  }
  else if (b->property("wyx_source").toString() != want) {
    b->setHtml(want);
    b->setProperty("wyx_source", want);
  }
  std::string sb = c.GetString("ScrollBars");
  b->setVerticalScrollBarPolicy(sb == "ssVertical" || sb == "ssBoth" ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  b->setHorizontalScrollBarPolicy(sb == "ssHorizontal" || sb == "ssBoth" ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  b->setFrameShape(c.GetString("BorderStyle") == "htNone" ? QFrame::NoFrame : QFrame::StyledPanel);
}

}  // namespace

std::vector<ViewClass> TextViews() {
  return {
      {.name = "TLabel", .create = NewLabel,
       .apply = [](Impl& d, View& v, bool filled) { ApplyLabel(d, v, filled, false); }, .sizes_to_text = true},
      {.name = "TStaticText", .create = NewLabel,
       .apply = [](Impl& d, View& v, bool filled) { ApplyLabel(d, v, filled, true); }, .sizes_to_text = true},
      {.name = "TEdit", .create = NewEdit, .apply = ApplyEdit},
      {.name = "TMaskEdit", .create = NewEdit, .apply = ApplyMaskEdit},
      {.name = "TMemo", .create = NewMemo<QPlainTextEdit>, .apply = ApplyMemo},
      {.name = "TRichEdit", .create = NewMemo<QTextEdit>, .apply = ApplyRichEdit},
      {.name = "THTMLViewer", .create = NewViewer, .apply = ApplyViewer},
  };
}

}  // namespace wyx::ui_qt
