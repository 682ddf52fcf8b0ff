// The program's own pictures, drawn in code: window backgrounds, the tab images in their idle,
// hover and active looks, and the command tiles of the overview and settings pages.
#pragma once

#include <QPixmap>
#include <QString>

namespace vtm::ui {

enum class Look { Idle, Hover, Active };
enum class Glyph { None, Add, Edit, Delete, Print, Login, Backup, Restore, Update, Exit, Info, Help };

QPixmap TabPicture(const QString& text, Look look);               // 132 x 34
QPixmap CommandPicture(const QString& text, Glyph glyph, Look look);  // 104 x 40, overview commands
QPixmap TilePicture(const QString& text, const QString& note, Glyph glyph, Look look);  // 150 x 120
QPixmap ExitPicture(Look look);                                    // 74 x 26
QPixmap MainBackground();                                          // 714 x 513
QPixmap PageBackground(const QSize& size);                         // entry pages
// The brand colours.
QColor Navy();
QColor Accent();

}  // namespace vtm::ui
