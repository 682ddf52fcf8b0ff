// TDBGrid: a read-only grid over a table component's rows, whole-row selection always shown,
// its current row following the table's cursor.
#pragma once

#include <QTableView>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "statement/core/table.h"

namespace vtm::ui {

struct GridColumn {
  std::string Field;
  QString Title;  // empty: the field name
  int Width = 100;
};

class DataLink;
class GridModel;

class TDBGrid : public QTableView {
  Q_OBJECT
 public:
  TDBGrid(core::Table& table, std::vector<GridColumn> columns, QWidget* parent = nullptr);
  ~TDBGrid() override;

  // Re-reads the rows shown and selects the table's current row.
  void Reload();
  // Asked before the user's pick moves the table's cursor; false keeps the cursor (and the
  // selection) where it was. Unset: the pick is taken.
  std::function<bool(int row)> OnRowPicked;
  // Picks a row as the user would (click or arrow key).
  void PickRow(int row);
  core::Table& Table() { return *table_; }
  // The text shown in a cell, and how it is drawn: the font and the text as it fits (cut with
  // "..." where it does not), and its tooltip.
  QString Cell(int row, int column) const;
  QFont CellFont(int row, int column) const;
  QString CellDrawnText(int row, int column) const;
  QString CellToolTip(int row, int column) const;

 private:
  void CurrentChanged(int row);
  core::Table* table_;
  GridModel* model_;
  std::unique_ptr<DataLink> link_;
  bool syncing_ = false;
};

}  // namespace vtm::ui
