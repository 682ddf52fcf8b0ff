// Message boxes of the statement application go through one replaceable prompter, so that
// tests answer them without a modal loop and the pages never block an offscreen run.
#pragma once

#include <QString>

class QWidget;

namespace vtm::ui {

enum class Answer { Ok, Cancel, Yes, No };

enum class PromptKind { Error, Warning, Information, Confirmation };

class Prompter {
 public:
  virtual ~Prompter() = default;
  // A box with OK only; returns when the user has closed it.
  virtual void Show(QWidget* parent, PromptKind kind, const QString& text) = 0;
  // A Yes/No question; `defaultYes` picks the default button.
  virtual Answer AskYesNo(QWidget* parent, const QString& text, bool defaultYes = true) = 0;
  // An OK/Cancel question.
  virtual Answer AskOkCancel(QWidget* parent, const QString& text) = 0;
};

// The prompter in use: QMessageBox-based unless a test installed its own.
Prompter& CurrentPrompter();
// Installs `p` (not owned); nullptr restores the QMessageBox prompter.
void SetPrompter(Prompter* p);

// Shorthands used by the pages.
inline void ShowError(QWidget* parent, const QString& text) {
  CurrentPrompter().Show(parent, PromptKind::Error, text);
}
inline void ShowInformation(QWidget* parent, const QString& text) {
  CurrentPrompter().Show(parent, PromptKind::Information, text);
}

}  // namespace vtm::ui
