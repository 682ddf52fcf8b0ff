// Forms in the window list: a form's list handle is kept here, keyed by the form, for the main
// thread's hooks and the close handler alike.
#include "platform/ui/window_registration.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/ui/model.h"
#include "platform/win/window_list.h"

namespace wyx::ui {

std::vector<Form*>& LiveFormList();

namespace {

struct Registration {
  std::mutex mutex;
  std::optional<win::WindowList> list;
  std::map<Form*, int64_t> handles;
};

Registration& State() {
  static Registration r;
  return r;
}

// Runs a change of the list; a list that cannot be used leaves the form as it is (the window
// list is what other programs see, never part of the form's own behaviour).
template <class F>
void Quietly(F&& change) {
  try {
    change();
  } catch (const std::exception&) {
  }
}

void CloseFormOfHandle(int64_t handle) {
  Form* form = nullptr;
  {
    Registration& r = State();
    std::lock_guard lock(r.mutex);
    for (auto& [f, h] : r.handles)
      if (h == handle) form = f;
  }
  // Only a form that still lives: the list may name one that went meanwhile.
  for (Form* live : LiveFormList())
    if (live == form) {
      live->Close();
      return;
    }
}

}  // namespace

void RegisterFormWindows(const std::filesystem::path& root_dir) {
  Registration& r = State();
  {
    std::lock_guard lock(r.mutex);
    r.list.emplace(root_dir);
  }
  win::SetLocalCloseHandler(CloseFormOfHandle);
}

void FormWindowShown(Form& form) {
  Registration& r = State();
  std::lock_guard lock(r.mutex);
  if (!r.list) return;
  Quietly([&] {
    auto it = r.handles.find(&form);
    if (it == r.handles.end()) {
      r.handles[&form] = r.list->Create(form.ClassName(), form.GetString("Caption"), true);
    } else {
      r.list->SetVisible(it->second, true);
      r.list->BringToTop(it->second);
    }
  });
}

void FormWindowHidden(Form& form) {
  Registration& r = State();
  std::lock_guard lock(r.mutex);
  auto it = r.handles.find(&form);
  if (r.list && it != r.handles.end()) Quietly([&] { r.list->SetVisible(it->second, false); });
}

void FormWindowRetitled(Form& form) {
  Registration& r = State();
  std::lock_guard lock(r.mutex);
  auto it = r.handles.find(&form);
  if (r.list && it != r.handles.end()) Quietly([&] { r.list->SetTitle(it->second, form.GetString("Caption")); });
}

void FormWindowGone(Form& form) {
  Registration& r = State();
  std::lock_guard lock(r.mutex);
  auto it = r.handles.find(&form);
  if (it == r.handles.end()) return;
  if (r.list) Quietly([&] { r.list->Destroy(it->second); });
  r.handles.erase(it);
}

}  // namespace wyx::ui
