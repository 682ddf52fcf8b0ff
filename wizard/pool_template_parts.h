// Inside the dialog form: the small helpers its construction, binding and handlers share.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace wyx::wizard::pool {

// Lines joined by CR LF, none after the last.
std::string JoinLines(const std::vector<std::string>& lines);
// The parent of a folder, with its backslash.
std::string ParentFolder(std::string folder);
// The folder part of a path.
std::string FolderOf(std::string_view path);

// Sets the session's binding flag for its lifetime and gives back the former value.
class BindingScope {
 public:
  explicit BindingScope(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
  ~BindingScope() { flag_ = was_; }
  BindingScope(const BindingScope&) = delete;
  BindingScope& operator=(const BindingScope&) = delete;

 private:
  bool& flag_;
  bool was_;
};

}  // namespace wyx::wizard::pool
