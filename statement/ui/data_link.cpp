// The fan-out behind DataLink: one registry entry per table, links called by id so that a link
// made or dropped while the table reports a change is handled safely.
#include "statement/ui/data_link.h"

#include <map>
#include <memory>
#include <vector>

namespace vtm::ui {
namespace {

struct Entry {
  int Id;
  std::shared_ptr<std::function<void()>> Call;
};

std::map<core::Table*, std::vector<Entry>>& Registry() {
  static std::map<core::Table*, std::vector<Entry>> r;
  return r;
}

void Dispatch(core::Table* table) {
  auto it = Registry().find(table);
  if (it == Registry().end()) return;
  std::vector<Entry> snapshot = it->second;
  for (const Entry& e : snapshot) {
    auto now = Registry().find(table);
    if (now == Registry().end()) return;
    bool alive = false;
    for (const Entry& x : now->second) alive = alive || x.Id == e.Id;
    if (alive) (*e.Call)();
  }
}

}  // namespace

DataLink::DataLink(core::Table& table, std::function<void()> onChange) : table_(&table) {
  static int next = 0;
  id_ = ++next;
  Registry()[table_].push_back({id_, std::make_shared<std::function<void()>>(std::move(onChange))});
  // Installed again on every link: a table at a reused address is a new component.
  core::Table* t = table_;
  table.SetOnDataChange([t] { Dispatch(t); });
}

DataLink::~DataLink() {
  auto it = Registry().find(table_);
  if (it == Registry().end()) return;
  auto& v = it->second;
  for (auto e = v.begin(); e != v.end(); ++e)
    if (e->Id == id_) {
      v.erase(e);
      break;
    }
  if (v.empty()) {
    Registry().erase(it);
    table_->SetOnDataChange(nullptr);
  }
}

}  // namespace vtm::ui
