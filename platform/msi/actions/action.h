// The install executor's actions: each package table (or pair of tables) the executor carries
// out is one Action in a file of its own, holding its do and its undo, run over the call's
// Session. The install sequence (actions.cpp) lists them: an install runs them top-down, a
// removal bottom-up.
//
// Adding a table, e.g. ServiceInstall, is one new file and one line in the sequence:
//
//   // platform/msi/action_service_install.cpp
//   class ServiceInstallAction : public Action {
//     uint64_t Plan(Session& s) override {
//       rows_ = s.Rows("SELECT `ServiceInstall`, `Name`, ..., `Component_` FROM `ServiceInstall`");
//       return kTicksPerItem * rows_.size();
//     }
//     void Install(Session& s) override {
//       s.messages.ActionStart("InstallServices", "Installing new services");
//       for (auto& row : rows_) {
//         if (!s.components.count(row[n])) continue;
//         ...the change, its undo written first: s.journal.Add(UndoRecord::For...(...));
//         s.manifest.records["ServiceInstall"].push_back({name, ...});  // for the removal
//       }
//     }
//     void Remove(Session& s) override {
//       for (auto& r : s.previous.records["ServiceInstall"]) ...the undo, journalled as well
//     }
//     std::vector<std::vector<std::string>> rows_;
//   };
//   std::unique_ptr<Action> NewServiceInstallAction() { return std::make_unique<ServiceInstallAction>(); }
//
//   // actions.cpp, in kSequence (with its declaration above the table):
//   {"ServiceInstall", NewServiceInstallAction},
//
// A table listed in the sequence is no longer reported as skipped.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "platform/msi/call/session.h"

namespace wyx::msi::detail {

// The progress ticks of one registry value, folder, INI value, ...
inline constexpr int kTicksPerItem = 4096;

class Action {
 public:
  virtual ~Action() = default;
  // Costing, before anything changes: chooses the rows this call carries out and answers the
  // progress ticks they take.
  virtual uint64_t Plan(Session&) { return 0; }
  // Reads what Install needs (files from their cabinets and sources) without changing the
  // machine: a missing source fails the call before anything was touched.
  virtual void Prepare(Session&) {}
  // The do: every change registers its undo in the session's journal (a cancel or failure of
  // the call rolls it back) and what a removal must take out goes into the session's manifest.
  virtual void Install(Session& s) = 0;
  // The undo of an earlier install, from the manifest it left (s.previous); journalled too, so
  // a removal that fails puts everything back.
  virtual void Remove(Session&) {}
};

struct SequenceEntry {
  std::string_view tables;  // the package tables the action carries out, separated by blanks
  std::unique_ptr<Action> (*make)();
};

// The registry key and those of its parents that do not exist yet, outermost first: the keys a
// write makes, which its record lets the removal take out again.
std::vector<std::string> MissingKeys(Session& s, win::RootKey root, win::View view, const std::string& key);
// Records the keys a write is about to make (MissingKeys' list) in the journal, so that an undo,
// also the one after a kill, takes them out again, the deepest first.
void JournalMadeKeys(Session& s, win::RootKey root, win::View view, const std::vector<std::string>& keys);

// The install sequence, in the order an install runs it.
std::span<const SequenceEntry> InstallSequence();
// Whether an action of the sequence carries out the table.
bool CarriedOut(std::string_view table);

}  // namespace wyx::msi::detail
