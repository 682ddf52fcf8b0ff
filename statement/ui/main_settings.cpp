// The settings page of the main window: Update Login, Backup, Restore and Check Update, with
// their hover rules.
#include "statement/ui/main_window.h"

#include <QStackedWidget>
#include <QLabel>

#include "statement/ui/form_hooks.h"
#include "statement/ui/pictures.h"
#include "statement/ui/main_window_parts.h"
#include "statement/ui/prompts.h"

namespace vtm::ui {

using namespace mainwindow;

// Built like the overview page. Moving over its background resets the tab pictures and the four
// tiles.
void TfrmMain::BuildSettings() {
  auto* page = new Backdrop(nullptr);
  page->setObjectName("tsSettings");
  page->OnMove = [this] {
    ResetMainImages();
    ResetSettingsImages();
  };
  tsSettings_ = page;
  pc1_->addWidget(page);

  auto* title = new QLabel("Settings", page);
  title->setFont(Font(15, true));
  title->setStyleSheet(QString("color: %1;").arg(Navy().name()));
  title->setGeometry(28, 40, 300, 24);
  auto* note = new QLabel("Protect the program with a login, keep a copy of your statements, or look for a newer version.", page);
  note->setFont(Font(12));
  note->setStyleSheet("color: #5a6473;");
  note->setGeometry(28, 66, 660, 20);

  struct Tile {
    const char* Name;
    const char* Text;
    const char* Note;
    Glyph G;
    void (TfrmMain::*Hover)();
    void (TfrmMain::*Click)();
  };
  // The hover pictures here end in a lowercase "_up", unlike the overview's "_Up".
  // ResetSettingsImages and the Hover methods below use the same lowercase names.
  const Tile tiles[] = {
      {"imUpdateLogin", "Update Login", "Change or remove the password", Glyph::Login, &TfrmMain::HoverUpdateLogin,
       &TfrmMain::imUpdateLogin_upClick},
      {"imBackup", "Backup", "Copy the database to a folder", Glyph::Backup, &TfrmMain::HoverBackup, &TfrmMain::imBackup_upClick},
      {"imRestore", "Restore", "Bring back a saved copy", Glyph::Restore, &TfrmMain::HoverRestore, &TfrmMain::imRestore_upClick},
      {"imCheckUpdate", "Check Update", "Look for a newer version", Glyph::Update, &TfrmMain::HoverCheckUpdate,
       &TfrmMain::imCheckUpdate_upClick}};
  int x = 28;
  for (const Tile& t : tiles) {
    auto* idle = new TImage(t.Name, TilePicture(t.Text, t.Note, t.G, Look::Idle), page);
    auto* up = new TImage(QString(t.Name) + "_up", TilePicture(t.Text, t.Note, t.G, Look::Hover), page);
    for (TImage* im : {idle, up}) {
      im->move(x, 120);
      images_[im->objectName()] = im;
    }
    up->setCursor(Qt::PointingHandCursor);
    up->hide();
    auto h = t.Hover;
    auto k = t.Click;
    connect(idle, &TImage::mouseMoved, this, [this, h] { (this->*h)(); });
    connect(up, &TImage::clicked, this, [this, k] { (this->*k)(); });
    // Tiles 168 apart: x = 28, 196, 364 and 532.
    x += 168;
  }
}

// Shows the idle picture of every tile and hides every hover picture. It relies on BuildSettings
// having stored all eight names in images_.
void TfrmMain::ResetSettingsImages() {
  for (const char* n : {"imUpdateLogin", "imBackup", "imRestore", "imCheckUpdate"}) {
    images_[n]->show();
    images_[QString(n) + "_up"]->hide();
  }
}

// Each Hover resets all tiles first, so only the tile under the pointer shows its hover picture.
void TfrmMain::HoverUpdateLogin() { ResetSettingsImages(); HoverOne(images_, "imUpdateLogin", "imUpdateLogin_up"); }
void TfrmMain::HoverBackup() { ResetSettingsImages(); HoverOne(images_, "imBackup", "imBackup_up"); }
void TfrmMain::HoverRestore() { ResetSettingsImages(); HoverOne(images_, "imRestore", "imRestore_up"); }
void TfrmMain::HoverCheckUpdate() { ResetSettingsImages(); HoverOne(images_, "imCheckUpdate", "imCheckUpdate_up"); }

// With no CheckUpdate hook, the click does nothing.
void TfrmMain::imCheckUpdate_upClick() {
  if (Hooks().CheckUpdate) Hooks().CheckUpdate(*this);
}

}  // namespace vtm::ui
