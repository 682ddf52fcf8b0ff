// The grid model reads the table component's stored rows (display texts, money right-aligned);
// the view passes the user's row picks to the owner before it moves the cursor.
#include "statement/ui/data_grid.h"

#include <QAbstractTableModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QStyledItemDelegate>

#include "statement/ui/data_link.h"
#include "statement/ui/prompts.h"

namespace vtm::ui {

// Whether a cell holds a number (an amount or a percent).
constexpr int kNumberRole = Qt::UserRole + 1;

// Reads go straight to the table on every call; the model keeps no row data of its own, so Reset
// is how the view learns that the table's rows changed.
class GridModel final : public QAbstractTableModel {
 public:
  GridModel(core::Table& t, std::vector<GridColumn> c, QObject* parent)
      : QAbstractTableModel(parent), table_(t), cols_(std::move(c)) {}
  int rowCount(const QModelIndex& p) const override {
    // An inactive table shows no rows, and a valid parent gets none because the table is flat.
    return p.isValid() || !table_.Active() ? 0 : table_.RecordCount();
  }
  int columnCount(const QModelIndex& p) const override { return p.isValid() ? 0 : static_cast<int>(cols_.size()); }
  QVariant data(const QModelIndex& i, int role) const override {
    if (!i.isValid()) return {};
    const auto& col = cols_[i.column()];
    if (role == Qt::DisplayRole) return QString::fromStdString(table_.CellDisplayText(i.row(), col.Field));
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Alignment(col.Field));
    // A text cut short in its column reads whole in its tooltip.
    if (role == Qt::ToolTipRole && !IsNumber(col.Field))
      return QString::fromStdString(table_.CellDisplayText(i.row(), col.Field));
    // Lets the delegate tell an amount from text through the index alone.
    if (role == kNumberRole) return IsNumber(col.Field);
    return {};
  }
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    // Only the horizontal header is answered; the grid hides the vertical one.
    if (o != Qt::Horizontal || section < 0 || section >= static_cast<int>(cols_.size())) return {};
    if (role == Qt::DisplayRole)
      return cols_[section].Title.isEmpty() ? QString::fromStdString(cols_[section].Field) : cols_[section].Title;
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Alignment(cols_[section].Field));
    return {};
  }
  // An empty reset makes the view drop its cached count and ask rowCount and data again, so it
  // picks up whatever the table now holds.
  void Reset() {
    beginResetModel();
    endResetModel();
  }
  const std::vector<GridColumn>& Columns() const { return cols_; }

 private:
  bool IsNumber(const std::string& field) const {
    int idx = table_.FieldIndex(field);
    // A field the table does not have (index -1) counts as text, so it is left-aligned and gets a
    // tooltip.
    return idx >= 0 && table_.Fields()[idx].Kind != core::FieldKind::Text;
  }
  Qt::Alignment Alignment(const std::string& field) const {
    return (IsNumber(field) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
  }
  core::Table& table_;
  std::vector<GridColumn> cols_;
};

namespace {

// A cell wider than its column: an amount is drawn in a smaller font, as small as the largest
// amount needs, since a cut amount would read as another one; a text shrinks only to a size
// that stays readable and is then cut with "..." (its tooltip holds it whole).
class FitCellDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  static constexpr int kReadablePx = 10;
  QStyleOptionViewItem OptionFor(QStyleOptionViewItem option, const QModelIndex& index) const {
    initStyleOption(&option, index);
    return option;
  }

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    const bool number = index.data(kNumberRole).toBool();
    option->textElideMode = number ? Qt::ElideNone : Qt::ElideRight;
    // Example: a column 60 px wide leaves 52 px for the text.
    const int room = option->rect.width() - 8;  // the style's text margins
    // A font sized in points has no pixel size (-1), so its line height serves as the start.
    int px = option->font.pixelSize() > 0 ? option->font.pixelSize() : QFontMetrics(option->font).height();
    // Text never shrinks below 10 px, and a font already smaller keeps its size. Example: 12 px
    // text stops at 10 px and is then cut with "...". An amount may go down to 6 px.
    const int floor = number ? 6 : std::min(px, kReadablePx);
    while (px > floor && QFontMetrics(option->font).horizontalAdvance(option->text) > room) {
      // The metrics are refreshed as well because the drawing and CellDrawnText measure with
      // option->fontMetrics, not the font.
      option->font.setPixelSize(--px);
      option->fontMetrics = QFontMetrics(option->font);
    }
  }
};

}  // namespace

TDBGrid::TDBGrid(core::Table& table, std::vector<GridColumn> columns, QWidget* parent)
    : QTableView(parent), table_(&table) {
  model_ = new GridModel(table, columns, this);
  setModel(model_);
  setItemDelegate(new FitCellDelegate(this));
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setAlternatingRowColors(true);
  setWordWrap(false);
  verticalHeader()->hide();
  verticalHeader()->setDefaultSectionSize(20);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setStretchLastSection(true);
  // Widths are set after setModel, once the model's columns exist.
  for (size_t i = 0; i < columns.size(); ++i) setColumnWidth(static_cast<int>(i), columns[i].Width);
  connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& now, const QModelIndex&) {
            // Selection changes made by Reload itself run with syncing_ set, so they are not taken
            // as user picks.
            if (!syncing_ && now.isValid()) CurrentChanged(now.row());
          });
  // Any change the table reports reloads the grid.
  link_ = std::make_unique<DataLink>(table, [this] { Reload(); });
  Reload();
}

TDBGrid::~TDBGrid() = default;

namespace {
// Rebuilds the option the delegate paints with: the cell's on-screen rect, then the delegate's
// shrinking. It relies on the FitCellDelegate the constructor installs.
QStyleOptionViewItem DrawnOption(const TDBGrid& grid, const QModelIndex& index, QStyleOptionViewItem base) {
  base.rect = grid.visualRect(index);
  return static_cast<FitCellDelegate*>(grid.itemDelegate())->OptionFor(base, index);
}
}  // namespace

QFont TDBGrid::CellFont(int row, int column) const {
  QStyleOptionViewItem base;
  initViewItemOption(&base);
  return DrawnOption(*this, model_->index(row, column), base).font;
}

QString TDBGrid::CellDrawnText(int row, int column) const {
  QStyleOptionViewItem base;
  initViewItemOption(&base);
  QStyleOptionViewItem o = DrawnOption(*this, model_->index(row, column), base);
  // The same 8 px margin as the delegate, so the text returned matches what is drawn.
  return o.fontMetrics.elidedText(o.text, o.textElideMode, o.rect.width() - 8);
}

QString TDBGrid::CellToolTip(int row, int column) const {
  return model_->index(row, column).data(Qt::ToolTipRole).toString();
}

void TDBGrid::Reload() {
  syncing_ = true;
  model_->Reset();
  // While a new row is being inserted, no stored row is shown as current. An empty or inactive
  // table also clears the selection.
  if (table_->Active() && table_->RecordCount() > 0 && table_->State() != core::DataSetState::Insert) {
    // The table's RecNo is taken directly as the grid row.
    QModelIndex idx = model_->index(table_->RecNo(), 0);
    selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(idx);
  } else {
    selectionModel()->clear();
  }
  syncing_ = false;
}

void TDBGrid::CurrentChanged(int row) {
  // A pick of the row already current is ignored only in Browse. With an edit pending it still
  // reaches the owner, which may save or drop that row.
  if (row == table_->RecNo() && table_->State() == core::DataSetState::Browse) return;
  // If the owner refuses, the cursor stays where it is.
  bool take = !OnRowPicked || OnRowPicked(row);
  if (take) {
    try {
      table_->SetRecNo(row);  // posts a pending row first, which the database may refuse
    } catch (const core::DatabaseError& e) {
      ShowDatabaseError(this, e);
    }
  }
  // Runs on every path, including refusal and a failed move, so the selection snaps back to the
  // row the table is really on.
  Reload();
}

void TDBGrid::PickRow(int row) {
  // Called while syncing_ is false, so currentRowChanged fires and the pick goes through
  // CurrentChanged exactly as a click would.
  selectionModel()->setCurrentIndex(model_->index(row, 0),
                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// The model's display text, before any shrinking or cutting.
QString TDBGrid::Cell(int row, int column) const { return model_->data(model_->index(row, column), Qt::DisplayRole).toString(); }

}  // namespace vtm::ui
