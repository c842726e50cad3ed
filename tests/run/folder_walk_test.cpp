#include "folder_walk.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "scratch_dir.h"
#include "store_registry.h"

namespace vantrel::run {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;
using testing::WriteFile;

constexpr const char* kMessage = "From: a@example.org\r\nSubject: one\r\n\r\nBody\r\n";

struct MaildirFixture {
  MaildirFixture() {
    for (const char* sub : {"cur", "new", "tmp"}) fs::create_directories(dir.Root() / "Mail" / sub);
  }
  std::unique_ptr<stores::Store> Open() { return stores::OpenStore(dir.Path("Mail")); }
  ScratchDir dir;
};

// The copy beside the folder: made anew, or refused where a folder is there already, unless
// the run itself made that folder; nothing is mixed into a folder left by someone else.
TEST(FolderWalk, MakesTheCopyOnlyWhereNoFolderIsThereUnlessItIsTheRunsOwn) {
  MaildirFixture f;
  std::unique_ptr<stores::Store> store = f.Open();
  ASSERT_TRUE(store);
  const std::string copy = f.dir.Path("Mail.new");
  FolderWalk walk(*store, FolderWrite::IntoCopy, copy);
  std::string problem;
  ASSERT_EQ(walk.MakeCopy(CopyMaking::Exclusive, problem), CopyMade::Made) << problem;
  EXPECT_TRUE(fs::is_directory(fs::path(copy) / "cur"));

  fs::remove_all(copy);
  fs::create_directories(copy);
  WriteFile(copy + "/left-there", "someone's");
  EXPECT_EQ(walk.MakeCopy(CopyMaking::Exclusive, problem), CopyMade::WasThere);
  EXPECT_FALSE(fs::exists(fs::path(copy) / "cur")) << "nothing written into it";

  EXPECT_EQ(walk.MakeCopy(CopyMaking::Shared, problem), CopyMade::Made) << problem;
  EXPECT_TRUE(fs::is_directory(fs::path(copy) / "cur"));
}

// A link where the copy would go is never followed: nothing is made where it points.
TEST(FolderWalk, ALinkWhereTheCopyGoesIsNeverFollowed) {
  MaildirFixture f;
  std::unique_ptr<stores::Store> store = f.Open();
  ASSERT_TRUE(store);
  const std::string above = f.dir.Path("blocked");
  fs::create_directories(above);
  fs::create_symlink(f.dir.Path("nowhere"), above + "/Mail.new");
  std::string problem;
  FolderWalk linked(*store, FolderWrite::IntoCopy, above + "/Mail.new");
  EXPECT_EQ(linked.MakeCopy(CopyMaking::Exclusive, problem), CopyMade::WasThere);
  EXPECT_FALSE(fs::exists(f.dir.Path("nowhere")));
}

// Numbered through the folder as one mbox file would number the same messages: a trashed
// message is not walked and takes no number; the scratch file is made where the new message
// goes.
TEST(FolderWalk, NumbersThroughTheFolderAndWritesWhereTheMessageGoes) {
  MaildirFixture f;
  WriteFile(f.dir.Path("Mail/cur/1:2,S"), kMessage);
  WriteFile(f.dir.Path("Mail/cur/2:2,ST"), kMessage);
  WriteFile(f.dir.Path("Mail/cur/3:2,S"), kMessage);
  std::unique_ptr<stores::Store> store = f.Open();
  ASSERT_TRUE(store);
  FolderWalk walk(*store, FolderWrite::IntoCopy, f.dir.Path("Mail.new"));
  ASSERT_EQ(walk.List().size(), 3u);
  EXPECT_TRUE(walk.Messages()[1].trashed);
  EXPECT_EQ(walk.NumberedBefore(0), 0);
  EXPECT_EQ(walk.NumberedBefore(1), 1);
  EXPECT_EQ(walk.NumberedBefore(2), 1);

  EXPECT_EQ(fs::path(walk.ScratchPath()).parent_path(), fs::path(f.dir.Path("Mail.new/tmp")));
  FolderWalk inPlace(*store, FolderWrite::InPlace, "");
  EXPECT_EQ(fs::path(inPlace.ScratchPath()).parent_path(), fs::path(f.dir.Path("Mail/tmp")));
  FolderWalk reading(*store, FolderWrite::Nothing, "");
  EXPECT_EQ(reading.ScratchPath(), "");
}

}  // namespace
}  // namespace vantrel::run
