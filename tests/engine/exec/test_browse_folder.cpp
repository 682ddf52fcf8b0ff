// The folder browser as the engine calls it: the chosen folder, cancel, and the root it cannot leave.
#include "engine/exec/services/browse_folder.h"

#include <gtest/gtest.h>

#include "platform/ui/fake_services.h"

namespace wyx::exec {
namespace {

TEST(BrowseForFolder, ChoiceCancelAndRoot) {
  ui::FakeServices fakes;
  fakes.Install();
  DialogPort dialogs;  // no dialog layer: the process's folder browser
  std::string path = "stale";
  fakes.folder_browser->answers = {std::string("C:\\Apps\\Tool\\"), std::nullopt, std::string("D:\\Other"),
                                   std::string("c:\\apps\\x"), std::string("C:\\AppsX"), std::string("C:")};
  EXPECT_TRUE(BrowseForFolder(dialogs, "Pick", "", path, 0));
  EXPECT_EQ(path, "C:\\Apps\\Tool");
  EXPECT_FALSE(BrowseForFolder(dialogs, "Pick", "", path, 0));  // cancelled
  EXPECT_EQ(path, "");
  EXPECT_FALSE(BrowseForFolder(dialogs, "Pick", "C:\\Apps\\", path, 0));  // outside the root
  EXPECT_EQ(path, "");
  EXPECT_TRUE(BrowseForFolder(dialogs, "Pick", "C:\\Apps", path, 0));
  EXPECT_EQ(path, "c:\\apps\\x");
  EXPECT_FALSE(BrowseForFolder(dialogs, "Pick", "C:\\Apps", path, 0));  // a name that only begins like it
  EXPECT_TRUE(BrowseForFolder(dialogs, "Pick", "", path, 0));
  EXPECT_EQ(path, "C:\\");
  EXPECT_EQ(fakes.folder_browser->titles.size(), 6u);
}

}  // namespace
}  // namespace wyx::exec
