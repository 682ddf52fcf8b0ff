// The QMessageBox prompter and the switch that lets tests replace it.
#include "statement/ui/prompts.h"

#include <QApplication>
#include <QMessageBox>

#include "statement/core/database_error.h"

namespace vtm::ui {
namespace {

// The application's title: its name, since the display name stays empty (a display name would
// be added to every window title by the window system).
QString AppTitle() {
  // The application name is used when set, and a fixed title otherwise.
  return QApplication::applicationName().isEmpty() ? QStringLiteral("Fiscanta") : QApplication::applicationName();
}

QMessageBox::StandardButton Run(QWidget* parent, PromptKind kind, const QString& text,
                                QMessageBox::StandardButtons buttons, QMessageBox::StandardButton def) {
  // The box lives on the stack, and exec runs its modal loop. The result is cast back to the
  // standard button that was clicked.
  QMessageBox box(PromptIcon(kind), AppTitle(), text, buttons, parent);
  box.setDefaultButton(def);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

class MessageBoxPrompter final : public Prompter {
 public:
  void Show(QWidget* parent, PromptKind kind, const QString& text) override {
    // The button is ignored because the box offers only OK.
    Run(parent, kind, text, QMessageBox::Ok, QMessageBox::Ok);
  }
  Answer AskYesNo(QWidget* parent, const QString& text, bool defaultYes, PromptKind kind) override {
    auto b = Run(parent, kind, text, QMessageBox::Yes | QMessageBox::No, defaultYes ? QMessageBox::Yes : QMessageBox::No);
    // Any result other than Yes, for example a box closed without a choice, counts as No.
    return b == QMessageBox::Yes ? Answer::Yes : Answer::No;
  }
  Answer AskOkCancel(QWidget* parent, const QString& text) override {
    auto b = Run(parent, PromptKind::Question, text, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
    return b == QMessageBox::Ok ? Answer::Ok : Answer::Cancel;
  }
};

// g_current stays null until a test installs a prompter, and CurrentPrompter falls back to
// g_default until then.
MessageBoxPrompter g_default;
Prompter* g_current = nullptr;

}  // namespace

QMessageBox::Icon PromptIcon(PromptKind kind) {
  switch (kind) {
    case PromptKind::Error: return QMessageBox::Critical;
    case PromptKind::Warning: return QMessageBox::Warning;
    case PromptKind::Information: return QMessageBox::Information;
    case PromptKind::Confirmation:
    case PromptKind::Question: return QMessageBox::Question;
  }
  // This is reached only if kind holds a value outside the listed cases.
  return QMessageBox::NoIcon;
}

Prompter& CurrentPrompter() { return g_current ? *g_current : g_default; }
void SetPrompter(Prompter* p) { g_current = p; }

void ShowDatabaseError(QWidget* parent, const std::exception& e) {
  ShowError(parent, QString::fromStdString(core::DatabaseErrorReport(e)));
}

bool SaveOrTell(QWidget* page, const std::function<void()>& save, int* code) {
  // code is reset first so that a success never leaves a stale value. Only a DatabaseError
  // replaces it with its own code. Exceptions not derived from std::exception are not caught and
  // pass on to the caller.
  if (code) *code = core::kNoEngineCode;
  try {
    save();
    return true;
  } catch (const std::exception& e) {
    if (auto* db = dynamic_cast<const core::DatabaseError*>(&e); db && code) *code = db->Code();
    ShowDatabaseError(page, e);
    return false;
  }
}

}  // namespace vtm::ui
