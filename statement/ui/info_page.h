// TfrmInfo, the information page (name, maker, version, the maker's web address), and the
// settings page's update check.
#pragma once

#include <QLabel>
#include <QWidget>
#include <functional>

class QPushButton;

namespace vtm::ui {

extern const char* const kNoInternetToView;    // You must be connected to the internet to view this page.
extern const char* const kNoInternetToUpdate;  // You must be connected to the internet to check for updates.

// A label with the maker's web address that opens the home page when clicked.
class TWebLinkLabel : public QLabel {
  Q_OBJECT
 public:
  explicit TWebLinkLabel(QWidget* parent);
  void Label7Click();  // the home page, or the error box when the desktop refuses it

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;
};

struct InfoHost {
  std::function<void()> ReturnToMain;
};

class TfrmInfo : public QWidget {
  Q_OBJECT
 public:
  explicit TfrmInfo(InfoHost host, QWidget* parent = nullptr);
  void FillLabels();  // lblVersion := the program's file version
  void btnOKClick();

  QLabel* lblVersion = nullptr;
  TWebLinkLabel* Label7 = nullptr;
  QPushButton* btnOK = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  InfoHost host_;
};

// The update check: the maker's update page with the program's version, or the error box.
void CheckForUpdate(QWidget* parent);

}  // namespace vtm::ui
