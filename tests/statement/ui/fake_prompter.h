// A prompter for tests: records every box and answers from a queue (Yes / Ok by default).
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "statement/ui/prompts.h"

namespace vtm::ui::testing {

class FakePrompter final : public Prompter {
 public:
  FakePrompter() { SetPrompter(this); }
  ~FakePrompter() override { SetPrompter(nullptr); }

  void Show(QWidget*, PromptKind kind, const QString& text) override {
    shown.push_back(text.toStdString());
    kinds.push_back(kind);
  }
  Answer AskYesNo(QWidget*, const QString& text, bool, PromptKind kind) override {
    questionKinds.push_back(kind);
    return Next(text, Answer::Yes);
  }
  Answer AskOkCancel(QWidget*, const QString& text) override { return Next(text, Answer::Ok); }

  std::vector<std::string> shown;   // every text, questions included, in order
  std::vector<PromptKind> kinds;    // kinds of the OK-only boxes
  std::vector<PromptKind> questionKinds;  // kinds of the Yes/No questions
  std::deque<Answer> answers;       // answers for the next questions

 private:
  Answer Next(const QString& text, Answer fallback) {
    shown.push_back(text.toStdString());
    if (answers.empty()) return fallback;
    Answer a = answers.front();
    answers.pop_front();
    return a;
  }
};

}  // namespace vtm::ui::testing
