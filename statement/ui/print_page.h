// TfrmPrint, the print page: the selected statement, filled (single or joint by the joint rule)
// or as a blank form to fill in by hand, previewed or printed.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "statement/core/data_module.h"
#include "statement/report/statement_pages.h"
#include "statement/ui/preview_window.h"

class QLabel;
class QPushButton;
class QRadioButton;

namespace vtm::ui {

class TImage;

struct PrintHost {
  std::function<void()> ShowOverview;  // the main window on its overview page
};

class TfrmPrint : public QWidget {
  Q_OBJECT
 public:
  // The tables hold the selected statement (SelectStatement ran before).
  TfrmPrint(core::Tdm1& dm, PrintHost host, QWidget* parent = nullptr);

  QLabel* FullName2 = nullptr;
  QRadioButton* rbFS = nullptr;     // "Print Financial Statement"
  QRadioButton* rbBlank = nullptr;  // "Print Blank Financial Statement"
  TImage* imPreview = nullptr;
  TImage* imPreview_Up = nullptr;
  TImage* imPrint = nullptr;
  TImage* imPrint_Up = nullptr;
  QPushButton* btnClose = nullptr;

  void SetButtons();  // both image buttons idle
  void imPreviewMouseMove();
  void imPrintMouseMove();
  // The composite of the current choice: blank, or single or joint by the joint rule.
  report::Composite Choice();
  // A fresh layout of the chosen composite, for each preview or print run.
  report::Report BuildPages();
  TfrmPreview* PreviewStatement();  // the preview window it opened
  bool PrintStatement();            // true when the print dialog was confirmed and it printed
  void btnCloseClick();
  TfrmPreview* Preview() const { return preview_; }

 protected:
  void showEvent(QShowEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;

 private:
  core::Tdm1& dm_;
  PrintHost host_;
  QPointer<TfrmPreview> preview_;
};

// Opens the print page through `show` (the main window's ShowSubWindow).
TfrmPrint* ShowPrint(core::Tdm1& dm, PrintHost host, const std::function<void(QWidget*)>& show);

}  // namespace vtm::ui
