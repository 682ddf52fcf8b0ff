// A form's view on a table component: calls `onChange` after every change of the table's
// current row, values or state, for as long as the link lives. Several links on one table are
// called in the order they were made (the table keeps its subscribers itself).
#pragma once

#include <functional>

#include "statement/core/table.h"

namespace vtm::ui {

class DataLink {
 public:
  DataLink(core::Table& table, std::function<void()> onChange) : sub_(table.Subscribe(std::move(onChange))) {}

 private:
  core::TableSubscription sub_;
};

}  // namespace vtm::ui
