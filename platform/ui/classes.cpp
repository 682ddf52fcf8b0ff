// The class tables of the built-in registry: each class's published properties with the
// class library's names, kinds and defaults.
#include <initializer_list>

#include "platform/ui/model.h"

namespace wyx::ui {
namespace {

using L = std::vector<std::string>;
PropertyInfo I(std::string n, std::string d = "0") { return {std::move(n), PropKind::Integer, std::move(d), {}}; }
PropertyInfo B(std::string n, bool d = false) { return {std::move(n), PropKind::Boolean, d ? "True" : "False", {}}; }
PropertyInfo E(std::string n, std::string d, L v) { return {std::move(n), PropKind::Enum, std::move(d), std::move(v)}; }
PropertyInfo S(std::string n, std::string d, L v) { return {std::move(n), PropKind::Set, std::move(d), std::move(v)}; }
PropertyInfo T(std::string n, std::string d = "") { return {std::move(n), PropKind::String, std::move(d), {}}; }
PropertyInfo Ch(std::string n) { return {std::move(n), PropKind::Char, "", {}}; }
PropertyInfo C(std::string n, std::string d) { return {std::move(n), PropKind::Color, std::move(d), {}}; }
PropertyInfo R(std::string n) { return {std::move(n), PropKind::Component, "", {}}; }
[[maybe_unused]] PropertyInfo F(std::string n, std::string d = "0") { return {std::move(n), PropKind::Float, std::move(d), {}}; }
PropertyInfo Ls(std::string n) { return {std::move(n), PropKind::Strings, "", {}}; }
PropertyInfo Bin(std::string n) { return {std::move(n), PropKind::Binary, "", {}}; }
PropertyInfo Ev(std::string n) { return {std::move(n), PropKind::Event, "", {}}; }

const L kAlign = {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient", "alCustom"};
const L kAnchors = {"akLeft", "akTop", "akRight", "akBottom"};
const L kAlignment = {"taLeftJustify", "taRightJustify", "taCenter"};
const L kFontStyle = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};
const L kBorder = {"bsNone", "bsSingle"};
const L kBevelCut = {"bvNone", "bvLowered", "bvRaised", "bvSpace"};
const L kScrollBars = {"ssNone", "ssHorizontal", "ssVertical", "ssBoth"};
const L kCharCase = {"ecNormal", "ecUpperCase", "ecLowerCase"};
const L kButtonLayout = {"blGlyphLeft", "blGlyphRight", "blGlyphTop", "blGlyphBottom"};
const L kCheckState = {"cbUnchecked", "cbChecked", "cbGrayed"};
const L kBrushStyle = {"bsSolid", "bsClear", "bsHorizontal", "bsVertical", "bsFDiagonal", "bsBDiagonal", "bsCross", "bsDiagCross"};
const L kPenStyle = {"psSolid", "psDash", "psDot", "psDashDot", "psDashDotDot", "psClear", "psInsideFrame"};

// Font and the properties every control shares.
std::vector<PropertyInfo> ControlProps() {
  return {I("Left"), I("Top"), I("Width"), I("Height"),
          E("Align", "alNone", kAlign), S("Anchors", "[akLeft,akTop]", kAnchors),
          C("Color", "clBtnFace"), I("Cursor"), B("Enabled", true), T("Hint"),
          B("ParentColor", true), B("ParentFont", true), B("ParentShowHint", true),
          B("ShowHint"), B("Visible", true), R("PopupMenu"), I("HelpContext"),
          C("Font.Color", "clWindowText"), I("Font.Height", "-11"),
          T("Font.Name", "MS Sans Serif"), S("Font.Style", "[]", kFontStyle), I("Font.Size", "8"),
          I("Constraints.MinWidth"), I("Constraints.MinHeight"), I("Constraints.MaxWidth"), I("Constraints.MaxHeight"),
          Ev("OnClick"), Ev("OnDblClick"), Ev("OnMouseDown"), Ev("OnMouseUp"), Ev("OnMouseMove")};
}
std::vector<PropertyInfo> WinProps() {
  return {I("TabOrder", "-1"), B("TabStop"), B("Ctl3D", true), B("ParentCtl3D", true),
          B("DoubleBuffered"), Ev("OnEnter"), Ev("OnExit"), Ev("OnKeyDown"), Ev("OnKeyUp"), Ev("OnKeyPress")};
}
std::vector<PropertyInfo> operator+(std::vector<PropertyInfo> a, std::initializer_list<PropertyInfo> b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Def {
  const char* name;
  const char* parent;
  int flags;  // 1 control, 2 win control, 4 accepts children, 8 form
  std::vector<PropertyInfo> props;
};

std::vector<Def> Defs() {
  const L glyph_kind = {"bkCustom", "bkOK", "bkCancel", "bkHelp", "bkYes", "bkNo", "bkClose", "bkAbort", "bkRetry", "bkIgnore", "bkAll"};
  std::vector<Def> d;
  d.push_back({"TPersistent", nullptr, 0, {}});
  d.push_back({"TComponent", "TPersistent", 0, {T("Name"), I("Tag")}});
  d.push_back({"TControl", "TComponent", 1, ControlProps()});
  d.push_back({"TGraphicControl", "TControl", 1, {}});
  d.push_back({"TWinControl", "TControl", 3, WinProps()});
  // Non-visual.
  d.push_back({"TTimer", "TComponent", 0, {B("Enabled", true), I("Interval", "1000"), Ev("OnTimer")}});
  d.push_back({"TVistaGlass", "TComponent", 0, {I("GlassLeft"), I("GlassTop"), I("GlassRight"), I("GlassBottom"),
                                                B("GlassEnabled"), B("SheetofGlass")}});
  // The pool form's non-visual components.
  d.push_back({"TCustomImageList", "TComponent", 0,
               {I("Width", "16"), I("Height", "16"), I("AllocBy", "4"), C("BkColor", "clNone"),
                C("BlendColor", "clNone"), E("DrawingStyle", "dsNormal", {"dsFocus", "dsSelected", "dsNormal", "dsTransparent"}),
                E("ImageType", "itImage", {"itImage", "itMask"}), B("Masked", true), B("ShareImages"),
                Bin("Bitmap"), Ev("OnChange")}});
  d.push_back({"TImageList", "TCustomImageList", 0, {}});
  d.push_back({"TMenu", "TComponent", 0, {R("Images"), E("BiDiMode", "bdLeftToRight", {"bdLeftToRight", "bdRightToLeft"})}});
  d.push_back({"TPopupMenu", "TMenu", 0,
               {E("Alignment", "paLeft", {"paLeft", "paRight", "paCenter"}), B("AutoPopup", true), I("HelpContext"),
                Ev("OnPopup"), Ev("OnChange")}});
  d.push_back({"TMenuItem", "TComponent", 0,
               {T("Caption"), B("Checked"), B("Default"), B("Enabled", true), B("Visible", true), I("ImageIndex", "-1"),
                I("GroupIndex"), B("RadioItem"), T("Hint"), T("ShortCut", "0"), Bin("Bitmap.Data"), Ev("OnClick")}});
  d.push_back({"TApplicationEvents", "TComponent", 0,
               {Ev("OnActivate"), Ev("OnDeactivate"), Ev("OnException"), Ev("OnIdle"), Ev("OnMessage"),
                Ev("OnMinimize"), Ev("OnRestore"), Ev("OnHint")}});
  d.push_back({"TTrayIcon", "TComponent", 0,
               {T("Hint"), B("Visible"), Bin("Icon.Data"), R("PopupMenu"), R("Icons"), I("IconIndex"),
                T("BalloonTitle"), T("BalloonHint"), I("BalloonTimeout", "10000"),
                E("BalloonFlags", "bfNone", {"bfNone", "bfInfo", "bfWarning", "bfError"}), B("Animate"),
                I("AnimateInterval", "1000"), Ev("OnClick"), Ev("OnDblClick"), Ev("OnBalloonClick"),
                Ev("OnMouseDown"), Ev("OnMouseUp"), Ev("OnMouseMove"), Ev("OnAnimate")}});
  // Forms.
  d.push_back({"TScrollingWinControl", "TWinControl", 7, {}});
  d.push_back({"TCustomForm", "TScrollingWinControl", 15, {}});
  d.push_back({"TForm", "TCustomForm", 15,
               {T("Caption"), I("ClientWidth"), I("ClientHeight"),
                E("BorderStyle", "bsSizeable", {"bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin"}),
                S("BorderIcons", "[biSystemMenu,biMinimize,biMaximize]", {"biSystemMenu", "biMinimize", "biMaximize", "biHelp"}),
                E("Position", "poDesigned", {"poDesigned", "poDefault", "poDefaultPosOnly", "poDefaultSizeOnly", "poScreenCenter", "poDesktopCenter", "poMainFormCenter", "poOwnerFormCenter"}),
                E("FormStyle", "fsNormal", {"fsNormal", "fsMDIChild", "fsMDIForm", "fsStayOnTop"}),
                E("WindowState", "wsNormal", {"wsNormal", "wsMinimized", "wsMaximized"}),
                B("KeyPreview"), I("PixelsPerInch", "96"), I("TextHeight", "13"), B("OldCreateOrder"),
                B("Scaled", true), B("AutoScroll", true), B("AutoSize"),
                B("GlassFrame.Enabled"), I("GlassFrame.Left"), I("GlassFrame.Top"), I("GlassFrame.Right"),
                I("GlassFrame.Bottom"), B("GlassFrame.SheetOfGlass"),
                Ev("OnCreate"), Ev("OnShow"), Ev("OnHide"), Ev("OnClose"), Ev("OnCloseQuery"),
                Ev("OnDestroy"), Ev("OnActivate"), Ev("OnDeactivate"), Ev("OnPaint"), Ev("OnResize")}});
  // The 39 dialog classes and the plain ones.
  d.push_back({"TLabel", "TGraphicControl", 1,
               {T("Caption"), B("AutoSize", true), B("WordWrap"), E("Alignment", "taLeftJustify", kAlignment),
                E("Layout", "tlTop", {"tlTop", "tlCenter", "tlBottom"}), B("Transparent"), R("FocusControl"),
                B("ShowAccelChar", true)}});
  d.push_back({"TEdit", "TWinControl", 3,
               {T("Text"), I("MaxLength"), B("ReadOnly"), Ch("PasswordChar"), E("CharCase", "ecNormal", kCharCase),
                B("AutoSelect", true), B("AutoSize", true), E("BorderStyle", "bsSingle", kBorder), Ev("OnChange")}});
  d.push_back({"TMaskEdit", "TEdit", 3, {T("EditMask")}});
  d.push_back({"TMemo", "TWinControl", 3,
               {Ls("Lines"), I("MaxLength"), B("ReadOnly"), E("ScrollBars", "ssNone", kScrollBars), B("WordWrap", true),
                B("WantReturns", true), B("WantTabs"), E("Alignment", "taLeftJustify", kAlignment),
                E("BorderStyle", "bsSingle", kBorder), Ev("OnChange")}});
  d.push_back({"TRichEdit", "TMemo", 3, {B("PlainText"), B("HideScrollBars", true)}});
  d.push_back({"TButtonControl", "TWinControl", 3, {}});
  d.push_back({"TButton", "TButtonControl", 3, {T("Caption"), B("Default"), B("Cancel"), I("ModalResult")}});
  d.push_back({"TBitBtn", "TButton", 3,
               {E("Kind", "bkCustom", glyph_kind), Bin("Glyph.Data"), E("Layout", "blGlyphLeft", kButtonLayout),
                I("NumGlyphs", "1"), I("Spacing", "4"), I("Margin", "-1")}});
  d.push_back({"TSpeedButton", "TGraphicControl", 1,
               {T("Caption"), B("Flat"), Bin("Glyph.Data"), I("GroupIndex"), B("Down"), B("AllowAllUp"),
                I("NumGlyphs", "1"), E("Layout", "blGlyphLeft", kButtonLayout), I("Spacing", "4"), I("Margin", "-1"),
                B("Transparent", true)}});
  auto check_props = [&] {
    return std::vector<PropertyInfo>{T("Caption"), B("Checked"), E("State", "cbUnchecked", kCheckState), B("AllowGrayed"),
                                     E("Alignment", "taRightJustify", {"taLeftJustify", "taRightJustify"}), B("WordWrap")};
  };
  d.push_back({"TCheckBox", "TButtonControl", 3, check_props()});
  d.push_back({"TRzCheckBox", "TButtonControl", 3, check_props() + std::initializer_list<PropertyInfo>{B("HotTrack"), B("Transparent")}});
  auto radio_props = [&] {
    return std::vector<PropertyInfo>{T("Caption"), B("Checked"), E("Alignment", "taRightJustify", {"taLeftJustify", "taRightJustify"}), B("WordWrap")};
  };
  d.push_back({"TRadioButton", "TButtonControl", 3, radio_props()});
  d.push_back({"TRzRadioButton", "TButtonControl", 3, radio_props() + std::initializer_list<PropertyInfo>{B("HotTrack"), B("Transparent")}});
  d.push_back({"TListBox", "TWinControl", 3,
               {Ls("Items"), I("ItemIndex", "-1"), B("MultiSelect"), B("ExtendedSelect", true), B("Sorted"),
                B("IntegralHeight"), I("ItemHeight", "13"), I("Columns"),
                E("Style", "lbStandard", {"lbStandard", "lbOwnerDrawFixed", "lbOwnerDrawVariable", "lbVirtual", "lbVirtualOwnerDraw"}),
                E("BorderStyle", "bsSingle", kBorder)}});
  d.push_back({"TCheckListBox", "TListBox", 3, {B("AllowGrayed"), B("Flat", true), Ev("OnClickCheck")}});
  d.push_back({"TComboBox", "TWinControl", 3,
               {Ls("Items"), T("Text"), I("ItemIndex", "-1"),
                E("Style", "csDropDown", {"csDropDown", "csSimple", "csDropDownList", "csOwnerDrawFixed", "csOwnerDrawVariable"}),
                B("Sorted"), I("DropDownCount", "8"), I("MaxLength"), I("ItemHeight", "13"), Ev("OnChange"), Ev("OnSelect")}});
  d.push_back({"TGroupBox", "TWinControl", 7, {T("Caption")}});
  d.push_back({"TPanel", "TWinControl", 7,
               {T("Caption"), E("BevelInner", "bvNone", kBevelCut), E("BevelOuter", "bvRaised", kBevelCut),
                I("BevelWidth", "1"), I("BorderWidth"), E("BorderStyle", "bsNone", kBorder),
                E("Alignment", "taCenter", kAlignment), B("FullRepaint", true), B("ParentBackground", true)}});
  d.push_back({"TFlashFrame", "TPanel", 7, {B("AutoSize"), B("AutoRegisterFlash", true), B("AutoScale", true), B("Loop")}});
  d.push_back({"TImage", "TGraphicControl", 1,
               {Bin("Picture.Data"), B("Stretch"), B("Center"), B("Transparent"), B("AutoSize"), B("Proportional"),
                B("IncrementalDisplay")}});
  d.push_back({"TShape", "TGraphicControl", 1,
               {E("Shape", "stRectangle", {"stRectangle", "stSquare", "stRoundRect", "stRoundSquare", "stEllipse", "stCircle"}),
                C("Brush.Color", "clWhite"), E("Brush.Style", "bsSolid", kBrushStyle), C("Pen.Color", "clBlack"),
                I("Pen.Width", "1"), E("Pen.Style", "psSolid", kPenStyle)}});
  d.push_back({"TBevel", "TGraphicControl", 1,
               {E("Shape", "bsBox", {"bsBox", "bsFrame", "bsTopLine", "bsBottomLine", "bsLeftLine", "bsRightLine", "bsSpacer"}),
                E("Style", "bsLowered", {"bsLowered", "bsRaised"})}});
  d.push_back({"TStaticText", "TWinControl", 3,
               {T("Caption"), E("Alignment", "taLeftJustify", kAlignment), B("AutoSize", true),
                E("BorderStyle", "sbsNone", {"sbsNone", "sbsSingle", "sbsSunken"}), B("ShowAccelChar", true),
                B("Transparent", true), R("FocusControl")}});
  d.push_back({"TGauge", "TGraphicControl", 1,
               {E("Kind", "gkHorizontalBar", {"gkText", "gkHorizontalBar", "gkVerticalBar", "gkPie", "gkNeedle"}),
                I("MinValue"), I("MaxValue", "100"), I("Progress"), B("ShowText", true), C("ForeColor", "clBlack"),
                C("BackColor", "clWhite"), E("BorderStyle", "bsSingle", kBorder)}});
  d.push_back({"TPageControl", "TWinControl", 7,
               {R("ActivePage"), B("MultiLine"), E("TabPosition", "tpTop", {"tpTop", "tpBottom", "tpLeft", "tpRight"}),
                E("Style", "tsTabs", {"tsTabs", "tsButtons", "tsFlatButtons"}), I("TabHeight"), I("TabWidth"),
                Ev("OnChange"), Ev("OnChanging")}});
  d.push_back({"TTabSheet", "TWinControl", 7,
               {T("Caption"), R("PageControl"), I("PageIndex"), B("TabVisible", true), I("ImageIndex", "-1")}});
  d.push_back({"TTrackBar", "TWinControl", 3,
               {I("Max", "10"), I("Min"), I("Position"), E("Orientation", "trHorizontal", {"trHorizontal", "trVertical"}),
                I("Frequency", "1"), I("LineSize", "1"), I("PageSize", "2"), I("SelStart"), I("SelEnd"),
                E("TickMarks", "tmBottomRight", {"tmBottomRight", "tmTopLeft", "tmBoth"}),
                E("TickStyle", "tsAuto", {"tsNone", "tsAuto", "tsManual"}), Ev("OnChange")}});
  d.push_back({"TProgressBar", "TWinControl", 3,
               {I("Min"), I("Max", "100"), I("Position"), I("Step", "10"), B("Smooth"),
                E("Orientation", "pbHorizontal", {"pbHorizontal", "pbVertical"}),
                E("Style", "pbstNormal", {"pbstNormal", "pbstMarquee"}), I("MarqueeInterval", "10"),
                E("State", "pbsNormal", {"pbsNormal", "pbsError", "pbsPaused"})}});
  d.push_back({"TUpDown", "TWinControl", 3,
               {R("Associate"), I("Min"), I("Max", "100"), I("Position"), I("Increment", "1"),
                E("Orientation", "udVertical", {"udHorizontal", "udVertical"}), B("Wrap"), B("ArrowKeys", true),
                B("Thousands", true), E("AlignButton", "udRight", {"udLeft", "udRight"}), Ev("OnChanging")}});
  d.push_back({"TAnimate", "TWinControl", 3,
               {B("Active"), E("CommonAVI", "aviNone", {"aviNone", "aviFindFolder", "aviFindFile", "aviFindComputer", "aviCopyFiles", "aviCopyFile", "aviRecycleFile", "aviEmptyRecycle", "aviDeleteFile"}),
                T("FileName"), B("Center", true), B("Transparent", true), I("Repetitions"), I("StartFrame", "1"),
                I("StopFrame"), Ev("OnOpen"), Ev("OnClose"), Ev("OnStart"), Ev("OnStop")}});
  d.push_back({"TTreeView", "TWinControl", 3,
               {B("HideSelection", true), B("ReadOnly"), B("ShowButtons", true), B("ShowLines", true), B("ShowRoot", true),
                B("AutoExpand"), B("RowSelect"), I("Indent", "19"), R("Images"), R("StateImages"),
                E("BorderStyle", "bsSingle", kBorder), Ev("OnChange"), Ev("OnChanging"), Ev("OnExpanding")}});
  d.push_back({"THTMLViewer", "TWinControl", 3,
               {C("DefBackground", "clWindow"), T("DefFontName", "Times New Roman"), I("DefFontSize", "12"),
                C("DefFontColor", "clBtnText"), C("DefHotSpotColor", "clBlue"),
                E("BorderStyle", "htFocused", {"htFocused", "htNone", "htSingle"}),
                E("ScrollBars", "ssBoth", kScrollBars), B("ViewImages", true), I("MarginWidth", "10"), I("MarginHeight", "5"),
                T("DocumentSource"), T("DocumentTitle"), Ev("OnHotSpotClick"), Ev("OnHotSpotCovered"), Ev("OnMetaRefresh")}});
  const L file_type = {"ftReadOnly", "ftHidden", "ftSystem", "ftVolumeID", "ftDirectory", "ftArchive", "ftNormal"};
  d.push_back({"TFileListBox", "TListBox", 3,
               {T("Directory"), T("FileName"), T("Mask", "*.*"), S("FileType", "[ftNormal]", file_type), B("ShowGlyphs"),
                R("FileEdit"), Ev("OnChange")}});
  d.push_back({"TDirectoryListBox", "TListBox", 3, {T("Directory"), R("DirLabel"), R("FileList"), Ev("OnChange")}});
  d.push_back({"TDriveComboBox", "TComboBox", 3, {Ch("Drive"), R("DirList"), E("TextCase", "tcLowerCase", {"tcLowerCase", "tcUpperCase"})}});
  d.push_back({"TFilterComboBox", "TComboBox", 3, {T("Filter", "All files (*.*)|*.*"), R("FileList")}});
  d.push_back({"TPTShellTree", "TWinControl", 3,
               {T("Path"), B("HideSelection", true), B("ShowFiles"), R("ShellList"), R("ShellCombo"), Ev("OnChange")}});
  d.push_back({"TPTShellList", "TWinControl", 3,
               {T("Path"), B("HideSelection", true), E("ViewStyle", "vsIcon", {"vsIcon", "vsSmallIcon", "vsList", "vsReport"}),
                R("ShellTree"), R("ShellCombo"), Ev("OnChange"), Ev("OnFolderChanged")}});
  d.push_back({"TPTShellCombo", "TWinControl", 3, {T("Path"), R("ShellTree"), R("ShellList"), Ev("OnChange")}});
  d.push_back({"TRzFormShape", "TGraphicControl", 1, {Bin("Picture.Data"), B("Stretch"), B("Transparent", true)}});
  d.push_back({"TRzBmpButton", "TWinControl", 3,
               {T("Caption"), I("ModalResult"), B("Default"), B("Cancel"), Bin("Bitmaps.Up.Data"), Bin("Bitmaps.Down.Data"),
                Bin("Bitmaps.Hot.Data"), Bin("Bitmaps.Disabled.Data"), B("Transparent")}});
  return d;
}

}  // namespace

ClassRegistry& ClassRegistry::BuiltIn() {
  static ClassRegistry* registry = [] {
    auto* r = new ClassRegistry;
    for (auto& def : Defs()) {
      auto info = std::make_unique<ClassInfo>();
      info->name = def.name;
      info->parent = def.parent ? r->Find(def.parent) : nullptr;
      info->control = def.flags & 1;
      info->win_control = def.flags & 2;
      info->accepts_children = def.flags & 4;
      info->form = def.flags & 8;
      info->properties = std::move(def.props);
      r->owned_.push_back(std::move(info));
      r->classes_[r->owned_.back()->name] = r->owned_.back().get();
    }
    return r;
  }();
  return *registry;
}

}  // namespace wyx::ui
