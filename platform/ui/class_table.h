// Inside platform/ui: what the class family files (class_*.cpp) write their descriptors with,
// and the families the class table is made of.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/ui/control_class.h"

namespace wyx::ui::classes {

using L = std::vector<std::string>;
inline PropertyInfo I(std::string n, std::string d = "0") { return {std::move(n), PropKind::Integer, std::move(d), {}}; }
inline PropertyInfo B(std::string n, bool d = false) { return {std::move(n), PropKind::Boolean, d ? "True" : "False", {}}; }
inline PropertyInfo E(std::string n, std::string d, L v) { return {std::move(n), PropKind::Enum, std::move(d), std::move(v)}; }
inline PropertyInfo S(std::string n, std::string d, L v) { return {std::move(n), PropKind::Set, std::move(d), std::move(v)}; }
inline PropertyInfo T(std::string n, std::string d = "") { return {std::move(n), PropKind::String, std::move(d), {}}; }
inline PropertyInfo Ch(std::string n) { return {std::move(n), PropKind::Char, "", {}}; }
inline PropertyInfo C(std::string n, std::string d) { return {std::move(n), PropKind::Color, std::move(d), {}}; }
inline PropertyInfo R(std::string n) { return {std::move(n), PropKind::Component, "", {}}; }
inline PropertyInfo Ls(std::string n) { return {std::move(n), PropKind::Strings, "", {}}; }
inline PropertyInfo Bin(std::string n) { return {std::move(n), PropKind::Binary, "", {}}; }
inline PropertyInfo Ev(std::string n) { return {std::move(n), PropKind::Event, "", {}}; }

inline std::vector<PropertyInfo> operator+(std::vector<PropertyInfo> a, std::initializer_list<PropertyInfo> b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Identifier lists several families share.
inline L Alignments() { return {"taLeftJustify", "taRightJustify", "taCenter"}; }
inline L Borders() { return {"bsNone", "bsSingle"}; }
inline L ScrollBarValues() { return {"ssNone", "ssHorizontal", "ssVertical", "ssBoth"}; }
inline L ButtonLayouts() { return {"blGlyphLeft", "blGlyphRight", "blGlyphTop", "blGlyphBottom"}; }

// The families, each in its file; a class's parent comes in an earlier family or earlier in its own.
std::vector<ControlClass> BaseClasses();       // classes.cpp: the ancestors and the form
std::vector<ControlClass> NonVisualClasses();  // components.cpp: timers, menus, image lists, the tray icon
std::vector<ControlClass> ButtonClasses();     // class_buttons.cpp
std::vector<ControlClass> TextClasses();       // class_texts.cpp: labels, edits, memos, the HTML viewer
std::vector<ControlClass> ListClasses();       // class_lists.cpp: lists, combos, trees, pages
std::vector<ControlClass> FolderClasses();     // class_folders.cpp: file, folder, drive and shell controls
std::vector<ControlClass> PanelClasses();      // class_panels.cpp: panels, pictures, shapes, gauges, bars

}  // namespace wyx::ui::classes
