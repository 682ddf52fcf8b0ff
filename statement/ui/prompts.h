// Message boxes of the statement application go through one replaceable prompter, so that
// tests answer them without a modal loop and the pages never block an offscreen run.
#pragma once

#include <QMessageBox>
#include <QString>
#include <exception>
#include <functional>

class QWidget;

namespace vtm::ui {

enum class Answer { Ok, Cancel, Yes, No };

// The icons of the boxes: Confirmation is the question mark of a confirmation box, also on a box
// that has only OK; Question is the same icon for a plain question.
enum class PromptKind { Error, Warning, Information, Confirmation, Question };

class Prompter {
 public:
  virtual ~Prompter() = default;
  // A box with OK only; returns when the user has closed it.
  virtual void Show(QWidget* parent, PromptKind kind, const QString& text) = 0;
  // A Yes/No question with the icon of `kind`; `defaultYes` picks the default button.
  virtual Answer AskYesNo(QWidget* parent, const QString& text, bool defaultYes = true,
                          PromptKind kind = PromptKind::Question) = 0;
  // An OK/Cancel question.
  virtual Answer AskOkCancel(QWidget* parent, const QString& text) = 0;
};

// The icon of a box of `kind`.
QMessageBox::Icon PromptIcon(PromptKind kind);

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
// A failure of the database layer, in an error box: the program's words first, then the
// technical text (core::DatabaseErrorReport).
void ShowDatabaseError(QWidget* parent, const std::exception& e);
// The one rule of every page for a save the database refuses: runs `save`; when it throws, the
// reason is told (ShowDatabaseError) and the result is false, so that the page stays open with
// what was typed still pending and nothing of the save stored. `code` receives the error's code
// (core::kStatementGone, SQLITE_READONLY, ...; 0 for other failures).
bool SaveOrTell(QWidget* page, const std::function<void()>& save, int* code = nullptr);

}  // namespace vtm::ui
