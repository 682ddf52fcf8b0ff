// The modes of the files an install leaves: a program (ELF or "#!" at its start) is 0755 and
// every other file 0644, whichever road brought it: the cabinet written in place, a repair's
// staged copy, an uncompressed source, a copy the MoveFile table makes, a shortcut.
#include <gtest/gtest.h>
#include <sys/stat.h>


#include "msi_fixture.h"

namespace wyx::msi {
namespace {

using testing::WriteFile;
namespace fs = std::filesystem;

constexpr const char* kDir = "C:\\Program Files\\TallyTools\\";
constexpr const char* kReinstall = "REINSTALL=ALL REINSTALLMODE=vomus";

class FileModesTest : public testing::ServiceTest {
 protected:
  unsigned Mode(const std::string& win) {
    struct stat st {};
    if (::stat(Host(win).c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
  }
  std::string Dir(const std::string& name) { return std::string(kDir) + name; }
};

TEST_F(FileModesTest, ProgramsAreExecutableAndOtherFilesReadableByAll) {
  enum Between { Nothing, RemoveTheProgram, PrivateModes };
  struct Case {
    const char* road;
    Between between;         // before the second call
    const char* secondCall;  // nullptr: none
  };
  const Case cases[] = {
      {"from the cabinet", Nothing, nullptr},
      {"a repair's copy of a missing file", RemoveTheProgram, kReinstall},
      {"a repair of files whose modes were changed", PrivateModes, kReinstall},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.road);
    std::string pkg = Package("programs");
    ASSERT_EQ(service->MsiInstallProduct(pkg, ""), ERROR_SUCCESS);
    if (c.between == RemoveTheProgram) fs::remove(Host(Dir("run.sh")));
    if (c.between == PrivateModes) {
      for (const char* name : {"run.sh", "notes.txt"}) fs::permissions(Host(Dir(name)), fs::perms(0600));
    }
    if (c.secondCall) {
      ASSERT_EQ(service->MsiInstallProduct(pkg, c.secondCall), ERROR_SUCCESS);
    }
    EXPECT_EQ(Mode(Dir("run.sh")), 0755u);
    EXPECT_EQ(Mode(Dir("notes.txt")), 0644u);
    ASSERT_EQ(service->MsiInstallProduct(pkg, "REMOVE=ALL"), ERROR_SUCCESS);
  }
}

TEST_F(FileModesTest, UncompressedSourcesAndCopiesTakeTheModeOfTheirContent) {
  std::string pkg = Package("programs");
  EditPackage(pkg, {{"UPDATE `File` SET `Attributes` = 8192", {}},
                    {"CREATE TABLE `MoveFile` (`FileKey` CHAR(72) NOT NULL, `Component_` CHAR(72) NOT NULL, `SourceName` CHAR(255), "
                     "`DestName` CHAR(255), `SourceFolder` CHAR(72), `DestFolder` CHAR(72) NOT NULL, `Options` SHORT NOT NULL "
                     "PRIMARY KEY `FileKey`)", {}},
                    {"INSERT INTO `MoveFile` (`FileKey`, `Component_`, `SourceName`, `DestName`, `SourceFolder`, `DestFolder`, `Options`) "
                     "VALUES ('m1', 'Tools', '*', '', 'FROM', 'INSTALLDIR', 0)", {}}});
  // The sources beside the package (their modes say nothing), and the files the copy takes.
  fs::create_directories(Host("C:\\setup\\TallyTools"));
  WriteFile(Host("C:\\setup\\TallyTools\\run.sh"), "#!/bin/sh\necho ran\n");
  WriteFile(Host("C:\\setup\\TallyTools\\notes.txt"), "notes\n");
  fs::permissions(Host("C:\\setup\\TallyTools\\notes.txt"), fs::perms(0700));
  fs::create_directories(Host("C:\\Data"));
  WriteFile(Host("C:\\Data\\tool"), std::string("\x7f" "ELF\x02\x01\x01", 7) + std::string(32, '\0'));
  WriteFile(Host("C:\\Data\\list.txt"), "a list\n#!/bin/sh further down makes no program\n");
  fs::permissions(Host("C:\\Data\\list.txt"), fs::perms(0600));
  ASSERT_EQ(service->MsiInstallProduct(pkg, "FROM=C:\\Data"), ERROR_SUCCESS);
  EXPECT_EQ(Mode(Dir("run.sh")), 0755u);
  EXPECT_EQ(Mode(Dir("notes.txt")), 0644u);
  EXPECT_EQ(Mode(Dir("tool")), 0755u);
  EXPECT_EQ(Mode(Dir("list.txt")), 0644u);
  ASSERT_EQ(service->MsiInstallProduct(pkg, "REMOVE=ALL"), ERROR_SUCCESS);
}

}  // namespace
}  // namespace wyx::msi
