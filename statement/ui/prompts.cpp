// The QMessageBox prompter and the switch that lets tests replace it.
#include "statement/ui/prompts.h"

#include <QApplication>
#include <QMessageBox>

namespace vtm::ui {
namespace {

QString AppTitle() {
  return QApplication::applicationDisplayName().isEmpty() ? QStringLiteral("Fiscanta")
                                                          : QApplication::applicationDisplayName();
}

class MessageBoxPrompter final : public Prompter {
 public:
  void Show(QWidget* parent, PromptKind kind, const QString& text) override {
    switch (kind) {
      case PromptKind::Error: QMessageBox::critical(parent, AppTitle(), text); break;
      case PromptKind::Warning: QMessageBox::warning(parent, AppTitle(), text); break;
      case PromptKind::Information:
      case PromptKind::Confirmation: QMessageBox::information(parent, AppTitle(), text); break;
    }
  }
  Answer AskYesNo(QWidget* parent, const QString& text, bool defaultYes) override {
    auto b = QMessageBox::question(parent, AppTitle(), text, QMessageBox::Yes | QMessageBox::No,
                                   defaultYes ? QMessageBox::Yes : QMessageBox::No);
    return b == QMessageBox::Yes ? Answer::Yes : Answer::No;
  }
  Answer AskOkCancel(QWidget* parent, const QString& text) override {
    auto b = QMessageBox::question(parent, AppTitle(), text, QMessageBox::Ok | QMessageBox::Cancel,
                                   QMessageBox::Ok);
    return b == QMessageBox::Ok ? Answer::Ok : Answer::Cancel;
  }
};

MessageBoxPrompter g_default;
Prompter* g_current = nullptr;

}  // namespace

Prompter& CurrentPrompter() { return g_current ? *g_current : g_default; }
void SetPrompter(Prompter* p) { g_current = p; }

}  // namespace vtm::ui
