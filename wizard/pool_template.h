// The dialog form TPoolTemplate: one wizard dialog built at run time from a designer file,
// its controls tied to script variables by their Hint (the variable) and Tag (a role). Binding
// shows the variables in the controls; the form's published handlers write the user's changes
// back, apply the dialog's rules and set the dialog's result.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/exec/run/command_context.h"
#include "engine/exec/services/components.h"
#include "engine/script/variable_manager.h"
#include "platform/ui/control_class.h"
#include "platform/ui/dfm.h"
#include "platform/ui/model.h"
#include "platform/ui/services.h"
#include "platform/win/paths.h"

namespace wyx::wizard {

// Bad input of a dialog: a designer file naming what the form lacks, a Hint that names no
// variable, a value a control cannot take. The message names the file, the control and the
// property ("Welcome.dfm: TrackBar1.Position: 'many' is not a valid integer value"); the
// executor reports it as the runtime error of its line.
class DialogError : public exec::ScriptRuntimeError {
 public:
  DialogError(std::string file, std::string control, std::string property, const std::string& what);
  std::string file, control, property;
};

// Dialog results.
enum : int { kResultPending = -1, kResultCancel = 2, kResultNext = 6, kResultBack = 7, kResultCustom = 8 };

// The engine's help texts of the viewer controls (string resources 65096..65103).
struct ViewerHelpTexts {
  std::string readme_first = "Add a readme.";
  std::string readme_last = ".txt or readme.txt file to your project as a support file/creative to display it here.";
  std::string license_first = "Add a license.";
  std::string license_last = ".txt or license.txt file to your project as a support file/creative to display it here.";
  std::string readme_rtf = ".rtf or readme.rtf, or readme.";
  std::string license_rtf = ".rtf or license.rtf, or license.";
  std::string index = "Add an index.htm file to your project to display it here, along with any other additional support/linked files.";
  std::string movie = "Add a movie.swf file to your project to display it here.";
};

class TPoolTemplate;

// What the dialogs of a run share: the run's variable store, file system, UI services and
// feature model (passed in; never process-wide), the support folder, the translation, the
// flag that silences handlers while binding, and the target-folder texts of the last showing.
struct DialogSession {
  DialogSession(script::TVariableManager& variables, const win::FileSystem& files, ui::UiServices services);

  script::TVariableManager& variables;
  const win::FileSystem& files;
  exec::ComponentModel* components = nullptr;  // feature tree, check list, component texts
  std::string support_folder;                   // viewer files and meta refreshes
  std::string current_language;                 // "" without a translation
  // The translated text of a dialog's component ("" when none).
  std::function<std::string(std::string_view dialog, std::string_view component)> lookup_translation;
  ui::UiServices services;                      // message box and folder browser
  std::string confirm_cancel_text = "Are you sure you want to cancel?";
  // The caption of the engine's boxes as it stands when one is asked (TITLE may change).
  std::function<std::string()> wizard_caption;
  ViewerHelpTexts help;
  // The feature tree's pictures: the pool form's image list, by "Form.Component".
  std::string feature_images = "ImageListPool.ImageList";

  bool binding_in_progress = false;
  std::string target_folder_full, target_folder_tail;
  // dialog "." component -> the text shown before variables are expanded (first binding).
  std::map<std::string, std::string, ui::NoCaseLess> text_cache;

  // Seams toward the pool form and the dialog engine (all optional).
  std::function<void(bool paused)> set_progress_paused;
  std::function<void(TPoolTemplate&, int node, int x, int y)> feature_menu;
  std::function<void(TPoolTemplate&)> progress_timer;
  // A close request the dialog refused: the wizard comes back to the front (from the tray).
  std::function<void(TPoolTemplate&)> close_refused;
  // Whether a memo's text fits without scrolling (the shown control knows; the default
  // estimates from the control's size and font).
  std::function<bool(const ui::Component&)> text_fits;
  // Told of every variable a handler writes, with its context (trace, tests).
  std::function<void(const std::string& name, const std::string& value, const std::string& context)> variable_written;
  // The dialog was minimised (the wizard may go into the tray).
  std::function<void(TPoolTemplate&)> minimized;
  // Starts the program a page's link names (default: the process runner, with an argv).
  std::function<void(const std::string& file, const std::string& parameters)> start_program;

  // FormShow's target-folder texts: TargetFolderFull from TARGETDIR normalised (or ""), and
  // TargetFolderTail, its part below the nearest existing ancestor folder.
  void UpdateTargetFolderTexts();
  // The binding target folder: TARGETDIR expanded and collapsed, walked up to an existing folder.
  std::string BindingTargetFolder();
};

// The handlers a designer file may name.
const std::vector<std::string>& PublishedHandlerNames();

class TPoolTemplate {
 public:
  // Builds the dialog from a designer file (text or binary form): the form resource's
  // defaults first, then the file's components added to it. DialogError for what the file
  // names that the dialog form lacks (class, property, handler, a bad Hint). `shown` is the
  // file's name in errors and for translations (its Windows path); the path when empty.
  static std::unique_ptr<TPoolTemplate> CreateFromFile(DialogSession& session, const std::string& path,
                                                       const std::string& shown = "");
  // The same from designer text already read (`file` names it in errors).
  static std::unique_ptr<TPoolTemplate> CreateFromText(DialogSession& session, std::string_view text,
                                                       const std::string& file);
  ~TPoolTemplate();
  TPoolTemplate(const TPoolTemplate&) = delete;
  TPoolTemplate& operator=(const TPoolTemplate&) = delete;

  ui::Form& Form() { return *form_; }
  DialogSession& Session() { return session_; }
  // The dialog's name for translations: the designer file's name without its folder.
  const std::string& DialogName() const { return name_; }
  const std::string& FileName() const { return file_; }

  bool AllowClose = false;
  int DialogResult = kResultPending;
  std::string ClickedControlName;
  std::string RulesText;
  std::string CurrentComponent;
  const std::string& HookedMemo() const { return hooked_memo_; }
  const std::string& HookedRichEdit() const { return hooked_rich_edit_; }

  // Binding: every component in the form's order, then the form's caption, component texts,
  // the rules, and the first selection of trees and check lists reaching their variables.
  // Errors name the file, control and property.
  void BindControls();
  // One component by its kind (`target` is the binding target folder).
  void BindComponent(ui::Component& c, const std::string& target);
  // Detaches what binding attached and removes the scroll watch (the MaxLength mark stays).
  void UnbindControls();
  // Right after the dialog is shown: a watched text that already fits counts as read.
  void CheckWatchedTextsFit();

  void UpdateComponentTexts();
  void RefreshVariableControls();
  void SetDirectoryEditText(const std::string& chosen);
  void SetCustomDirectoryEditText(const std::string& chosen, const std::string& control_name);
  void ApplyDialogRules();

  // The text rule's cached text of a component (first binding), "" when none.
  std::string CachedText(const ui::Component& c) const;

 private:
  TPoolTemplate(DialogSession& session, std::string file);
  void LoadTree(const ui::DfmObject& root);
  void Validate(const ui::DfmObject& o, bool root) const;
  void Publish();
  void PublishTextHandlers();
  void PublishChoiceHandlers();
  void PublishFolderHandlers();
  // Binding (pool_binding.cpp), as the class descriptor's binding facts say.
  void BindCaption();
  void BindKind(ui::Component& c, const std::string& target);
  void BindValue(ui::Component& c, const ui::BindingFacts& b, const std::string& value);
  void BindRole(ui::Component& c, const ui::BindingFacts& b, const std::string& target);
  void Attach(ui::Component& c, std::string_view event, std::string_view handler);
  std::string CacheText(ui::Component& c, const std::string& designed);
  std::string TextRule(ui::Component& c);
  void ListTextRule(ui::Component& c);
  void BindMemo(ui::Component& c, const ui::BindingFacts& b);
  void BindViewer(ui::Component& c, const ui::BindingFacts& b);
  void StartScrollWatch(ui::Component& c, bool rich);
  void ScrollWatch(ui::Component& c, ui::EventArgs& args);
  static const char* ScrollWatchHandler();
  void MarkRead(ui::Component& c);
  void BindFeatureTree(ui::Component& c, const ui::BindingFacts& b);
  void BindFeatureCheckList(ui::Component& c);
  // The handlers (pool_template.cpp).
  void Write(const ui::Component& c, const std::string& value, const std::string& context);
  void WriteName(const std::string& name, const std::string& value, const std::string& context);
  void FolderOut(const ui::Component& c, const std::string& folder);
  void ClickFamily(ui::Component& c);
  void FocusNextAfter(ui::Component& edit);
  void FeatureMenu(ui::Component& tree, bool by_key, int x, int y);
  [[noreturn]] void Fail(const ui::Component& c, const std::string& property, const std::string& what) const;
  // The window's behaviour (dialog_window.cpp).
  void PublishWindowHandlers();
  void SetUpWindowMenu();
  void SysCommand(ui::EventArgs& args);
  std::string LinkFile(const ui::Component& viewer, const std::string& link) const;
  void StartLinkProgram(const std::string& file, const std::string& parameters);
  void HotSpotClick(ui::Component& viewer, ui::EventArgs& args);
  void MetaRefresh(ui::Component& viewer, ui::EventArgs& args);
  void MetaTimerTimer();
  bool Binding() const { return session_.binding_in_progress; }

  DialogSession& session_;
  std::string file_, name_;
  std::unique_ptr<ui::Form> form_;
  std::string hooked_memo_, hooked_rich_edit_;
  std::vector<std::pair<ui::Component*, std::string>> attached_;  // events binding attached
  int progress_timer_ = 0;
  // The pending meta refresh: the viewer, the page it showed when armed, and the target.
  struct PendingRefresh {
    std::string viewer, file, source, target;
  };
  std::optional<PendingRefresh> meta_refresh_;
  int meta_timer_ = 0;  // MetaTimer
};

}  // namespace wyx::wizard
