// The panel family: panels, group boxes and the movie panel, pictures, shapes, bevels,
// gauges, bars, up-downs, animations and the glass frame, each class with its properties and
// its wizard binding.
#include "platform/ui/class_table.h"

namespace wyx::ui {
namespace {

// The glass component forwards to its form's glass frame.
const char* GlassFrameProperty(std::string_view property) {
  // Each own name maps to a sub-property of the form's GlassFrame; names match without case.
  static const std::pair<const char*, const char*> kForwarded[] = {
      {"GlassLeft", "GlassFrame.Left"}, {"GlassTop", "GlassFrame.Top"}, {"GlassRight", "GlassFrame.Right"},
      {"GlassBottom", "GlassFrame.Bottom"}, {"SheetofGlass", "GlassFrame.SheetOfGlass"}};
  for (const auto& [own, frame] : kForwarded)
    if (EqualsNoCase(property, own)) return frame;
  // Any other property, GlassEnabled included, gets nullptr.
  return nullptr;
}

// The classes whose controls paint on glass only when double-buffered (and their descendants).
bool PaintsOnGlass(const Component& c) {
  // Matched by InheritsFrom, so a descendant of a listed class also counts, as TCheckListBox
  // already does through TListBox.
  static const char* const kClasses[] = {
      "TEdit", "TMemo", "TButton", "TRzCheckBox", "TRzRadioButton", "TListBox", "TComboBox", "TGroupBox", "TPanel",
      "TBitBtn", "TRzBmpButton", "TMaskEdit", "TStaticText", "TPageControl", "TRichEdit", "TTrackBar", "TProgressBar",
      "TUpDown", "TAnimate", "TCheckListBox", "TTreeView", "THTMLViewer", "TFlashFrame", "TFileListBox",
      "TDirectoryListBox", "TDriveComboBox", "TFilterComboBox", "TPTShellTree", "TPTShellList", "TPTShellCombo"};
  // The first listed ancestor found returns true.
  for (const char* cls : kClasses)
    if (c.InheritsFrom(cls)) return true;
  return false;
}

// A margin or the sheet flag is the form's glass frame's: written there at once, also while the
// designer file loads (the form's own values come before its components in the file, so the
// component's win), and read from there. GlassEnabled is the component's own flag: it switches
// the frame and the double buffering of the form and of every control it holds by then, unless
// the form's Tag is 1.
void GlassInStep(Component& c, std::string_view property, const std::string& now) {
  // The owning form is where every margin, flag and buffering change is written.
  Form& form = c.OwnerForm();
  // A margin or the sheet flag is forwarded as it stands and nothing else runs for it.
  if (const char* frame = GlassFrameProperty(property)) {
    form.SetProperty(frame, now);
    return;
  }
  // Any other property stops here, and with Tag 1 GlassEnabled changes neither the frame nor the
  // buffering.
  if (!EqualsNoCase(property, "GlassEnabled") || form.GetInt("Tag") == 1) return;
  // The same text, such as "True", goes to GlassFrame.Enabled and to the form's DoubleBuffered.
  form.SetProperty("GlassFrame.Enabled", now);
  form.SetProperty("DoubleBuffered", now);
  // Each listed control is written through SetProperty, so buffering follows GlassEnabled both on
  // and off; the glass component, a TComponent, is in no listed class and is skipped.
  for (Component* other : form.Components())
    if (PaintsOnGlass(*other)) other->SetProperty("DoubleBuffered", now);
}

std::optional<std::string> GlassRead(const Component& c, std::string_view property) {
  // Reads go to the form, so the forwarded properties show the frame's present values.
  if (const char* frame = GlassFrameProperty(property)) return c.OwnerForm().GetProperty(frame);
  return std::nullopt;
}

}  // namespace

namespace classes {

std::vector<ControlClass> PanelClasses() {
  const int win = kControl | kWinControl, box = win | kAcceptsChildren;
  // bevel_cut is shared by TPanel's two bevels and the movie panel's outer one.
  const L bevel_cut = {"bvNone", "bvLowered", "bvRaised", "bvSpace"};
  const L brush_style = {"bsSolid", "bsClear", "bsHorizontal", "bsVertical", "bsFDiagonal", "bsBDiagonal", "bsCross", "bsDiagCross"};
  const L pen_style = {"psSolid", "psDash", "psDot", "psDashDot", "psDashDotDot", "psClear", "psInsideFrame"};
  std::vector<ControlClass> d;
  // box includes kAcceptsChildren, so group boxes and panels hold other controls; the caption is
  // the shown text.
  d.push_back({.name = "TGroupBox", .parent = "TWinControl", .flags = box, .forms = kDialogForm | kRetryForms,
               .properties = {T("Caption")}, .binding = {.text = ShownText::Caption}});
  // Defaults: BevelOuter bvRaised, with FullRepaint and ParentBackground on.
  d.push_back({.name = "TPanel", .parent = "TWinControl", .flags = box, .forms = kDialogForm,
               .properties = {T("Caption"), E("BevelInner", "bvNone", bevel_cut), E("BevelOuter", "bvRaised", bevel_cut),
                              I("BevelWidth", "1"), I("BorderWidth"), E("BorderStyle", "bsNone", Borders()),
                              E("Alignment", "taCenter", Alignments()), B("FullRepaint", true), B("ParentBackground", true)},
               .binding = {.text = ShownText::Caption}});
  // The movie panel has no bevels.
  d.push_back({.name = "TFlashFrame", .parent = "TPanel", .flags = box, .forms = kDialogForm,
               .properties = {B("AutoSize"), B("AutoRegisterFlash", true), B("AutoScale", true), B("Loop"),
                              E("BevelOuter", "bvNone", bevel_cut), T("Movie")},
               .binding = {.role = Role1::Viewer, .viewer = Viewer::Movie, .plays_movies = true}});
  // The picture is the one class in this family also offered to the pool form, and it binds a
  // click handler.
  d.push_back({.name = "TImage", .parent = "TGraphicControl", .flags = kControl,
               .forms = kDialogForm | kPoolForm | kLanguageForm | kRetryForms,
               .properties = {Bin("Picture.Data"), B("Stretch"), B("Center"), B("Transparent"), B("AutoSize"),
                              B("Proportional"), B("IncrementalDisplay")},
               .binding = {.handlers = {{"OnClick", "Image1Click"}}}});
  // A shape binds a mouse-up handler rather than a click.
  d.push_back({.name = "TShape", .parent = "TGraphicControl", .flags = kControl, .forms = kDialogForm,
               .properties = {E("Shape", "stRectangle", {"stRectangle", "stSquare", "stRoundRect", "stRoundSquare", "stEllipse", "stCircle"}),
                              C("Brush.Color", "clWhite"), E("Brush.Style", "bsSolid", brush_style), C("Pen.Color", "clBlack"),
                              I("Pen.Width", "1"), E("Pen.Style", "psSolid", pen_style)},
               .binding = {.handlers = {{"OnMouseUp", "Shape1MouseUp"}}}});
  d.push_back({.name = "TBevel", .parent = "TGraphicControl", .flags = kControl, .forms = kDialogForm,
               .properties = {E("Shape", "bsBox", {"bsBox", "bsFrame", "bsTopLine", "bsBottomLine", "bsLeftLine", "bsRightLine", "bsSpacer"}),
                              E("Style", "bsLowered", {"bsLowered", "bsRaised"})}});
  // The form shape shows a picture, transparent by default, and binds nothing.
  d.push_back({.name = "TRzFormShape", .parent = "TGraphicControl", .flags = kControl, .forms = kDialogForm,
               .properties = {Bin("Picture.Data"), B("Stretch"), B("Transparent", true)}});
  // The gauge reports progress through Progress, with the role DefinedProgress.
  d.push_back({.name = "TGauge", .parent = "TGraphicControl", .flags = kControl, .forms = kDialogForm,
               .properties = {E("Kind", "gkHorizontalBar", {"gkText", "gkHorizontalBar", "gkVerticalBar", "gkPie", "gkNeedle"}),
                              I("MinValue"), I("MaxValue", "100"), I("Progress"), B("ShowText", true), C("ForeColor", "clBlack"),
                              C("BackColor", "clWhite"), E("BorderStyle", "bsSingle", Borders())},
               .binding = {.role = Role1::DefinedProgress, .progress_property = "Progress"}});
  // Position drives both the change event list and the bound value.
  d.push_back({.name = "TTrackBar", .parent = "TWinControl", .flags = win, .forms = kDialogForm,
               .properties = {I("Max", "10"), I("Min"), I("Position"), E("Orientation", "trHorizontal", {"trHorizontal", "trVertical"}),
                              I("Frequency", "1"), I("LineSize", "1"), I("PageSize", "2"), I("SelStart"), I("SelEnd"),
                              E("TickMarks", "tmBottomRight", {"tmBottomRight", "tmTopLeft", "tmBoth"}),
                              E("TickStyle", "tsAuto", {"tsNone", "tsAuto", "tsManual"}), Ev("OnChange")},
               .change_events = {"Position"},
               .binding = {.handlers = {{"OnChange", "TrackBar1Change"}}, .value = BoundValue::Position, .property = "Position"}});
  // The progress bar uses Position with the role Progress, unlike the gauge's DefinedProgress.
  d.push_back({.name = "TProgressBar", .parent = "TWinControl", .flags = win, .forms = kDialogForm,
               .properties = {I("Min"), I("Max", "100"), I("Position"), I("Step", "10"), B("Smooth"),
                              E("Orientation", "pbHorizontal", {"pbHorizontal", "pbVertical"}),
                              E("Style", "pbstNormal", {"pbstNormal", "pbstMarquee"}), I("MarqueeInterval", "10"),
                              E("State", "pbsNormal", {"pbsNormal", "pbsError", "pbsPaused"})},
               .binding = {.role = Role1::Progress, .progress_property = "Position"}});
  // The up-down has properties but no binding.
  d.push_back({.name = "TUpDown", .parent = "TWinControl", .flags = win, .forms = kDialogForm,
               .properties = {R("Associate"), I("Min"), I("Max", "100"), I("Position"), I("Increment", "1"),
                              E("Orientation", "udVertical", {"udHorizontal", "udVertical"}), B("Wrap"), B("ArrowKeys", true),
                              B("Thousands", true), E("AlignButton", "udRight", {"udLeft", "udRight"}), Ev("OnChanging")}});
  // The binding only marks the animation to start active.
  d.push_back({.name = "TAnimate", .parent = "TWinControl", .flags = win, .forms = kDialogForm,
               .properties = {B("Active"),
                              E("CommonAVI", "aviNone", {"aviNone", "aviFindFolder", "aviFindFile", "aviFindComputer", "aviCopyFiles",
                                                         "aviCopyFile", "aviRecycleFile", "aviEmptyRecycle", "aviDeleteFile"}),
                              T("FileName"), B("Center", true), B("Transparent", true), I("Repetitions"), I("StartFrame", "1"),
                              I("StopFrame"), Ev("OnOpen"), Ev("OnClose"), Ev("OnStart"), Ev("OnStop")},
               .binding = {.starts_active = true}});
  // Not a control: parent TComponent and no flags; its glass properties live on the form through
  // GlassInStep and GlassRead.
  d.push_back({.name = "TVistaGlass", .parent = "TComponent", .forms = kDialogForm,
               .properties = {I("GlassLeft"), I("GlassTop"), I("GlassRight"), I("GlassBottom"), B("GlassEnabled"),
                              B("SheetofGlass")},
               .keep_in_step = GlassInStep, .read = GlassRead});
  return d;
}

}  // namespace classes
}  // namespace wyx::ui
