// Several views on one table component: a table offers one data-change callback, so every form
// that shows a table's rows subscribes through a DataLink, which fans the one callback out.
#pragma once

#include <functional>

#include "statement/core/database.h"

namespace vtm::ui {

// Calls `onChange` after every change of the table's current row, values or state, for as long
// as the link lives. Links on one table are called in the order they were made. Forms must use
// links rather than Table::SetOnDataChange, which would silence every other view.
class DataLink {
 public:
  DataLink(core::Table& table, std::function<void()> onChange);
  ~DataLink();
  DataLink(const DataLink&) = delete;
  DataLink& operator=(const DataLink&) = delete;

 private:
  core::Table* table_;
  int id_;
};

}  // namespace vtm::ui
