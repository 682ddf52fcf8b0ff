// Drop-down lists that also take typed text. What the user types stays exactly as typed: the
// items are offered through the drop-down, and no inline completion turns a typed prefix into
// an item ("Other" typed stays "Other", never "Other Debt Service", which counts elsewhere).
#pragma once

#include <QComboBox>

namespace vtm::ui {

inline void MakeTypedList(QComboBox* box) {
  box->setEditable(true);  // makes the line edit and, with it, an inline completer
  box->setInsertPolicy(QComboBox::NoInsert);
  box->setCompleter(nullptr);
}

}  // namespace vtm::ui
