// Every kind of folder store through the one interface, opened by the registry: the listing
// tells each message's size and date, a message is read as its exact bytes, and a new message
// given in memory goes in place (its original in the backup) or into the copy; a message
// changed meanwhile is left, and no scratch file stays behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "named_rows.h"
#include "scratch_dir.h"
#include "store_fixture.h"
#include "store_registry.h"

namespace vantrel::stores {
namespace {

namespace fs = std::filesystem;
using vantrel::testing::ReadFile;
using vantrel::testing::ScratchDir;
using vantrel::testing::Tree;
using vantrel::testing::WriteFile;

const std::string kOriginal = "From: a@example.org\nSubject: s\n\nbody with a file\n";
const std::string kCleaned = "From: a@example.org\nSubject: s\n\nbody\n";

struct KindRow {
  const char* name;
  StoreKind kind;
  const char* message;                        // below the store "box"
  std::function<void(const fs::path&)> make;  // the store's other parts
};

const KindRow kKindRows[] = {
    {"Maildir", StoreKind::Maildir, "cur/1700000000.M1P1.host:2,S",
     [](const fs::path& box) {
       for (const char* sub : {"cur", "new", "tmp"}) fs::create_directories(box / sub);
     }},
    {"MH", StoreKind::Mh, "1",
     [](const fs::path& box) {
       fs::create_directories(box);
       WriteFile((box / ".mh_sequences").string(), "");
     }},
    {"eml folder", StoreKind::EmlFolder, "Lunch.EML",
     [](const fs::path& box) { fs::create_directories(box); }},
};

class EveryFolderStore : public ::testing::TestWithParam<KindRow> {
 protected:
  void SetUp() override {
    GetParam().make(Box());
    WriteFile((Box() / GetParam().message).string(), kOriginal);
    store_ = OpenStore(Box().string());
    ASSERT_NE(store_, nullptr);
    ASSERT_EQ(store_->Kind(), GetParam().kind);
    const StoreCapabilities can = store_->Capabilities();
    EXPECT_TRUE(can.exchangeInPlace && can.copyBeside && !can.walkedWhole);
    const std::vector<StoredMessage> messages = store_->Messages();
    ASSERT_EQ(messages.size(), 1u);
    message_ = messages[0];
  }
  fs::path Box() const { return dir_.Root() / "box"; }
  // Files whose names say a run made them and left them (the backup's aside).
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> left;
    for (const auto& [name, bytes] : Tree(Box()))
      if (name.find("vantrel-") != std::string::npos) left.push_back(name);
    return left;
  }

  ScratchDir dir_;
  std::unique_ptr<Store> store_;
  StoredMessage message_;
};

TEST_P(EveryFolderStore, ListsAndReadsAMessageAsItsBytes) {
  EXPECT_EQ(message_.path, (Box() / GetParam().message).string());
  EXPECT_EQ(message_.size, static_cast<std::int64_t>(kOriginal.size()));
  EXPECT_GT(message_.dateSeconds, 0);
  StringSink sink;
  std::string problem;
  ASSERT_TRUE(store_->Read(message_, sink, problem)) << problem;
  EXPECT_EQ(sink.Bytes(), kOriginal);
}

TEST_P(EveryFolderStore, PutsANewMessageFromMemoryInPlaceWithTheOriginalInTheBackup) {
  const std::string backup = dir_.Path("safe");
  EXPECT_EQ(store_->FinishEarlierRun(backup), "");
  const FileSnapshot original = store_->Snapshot(message_);
  const MessageReplaced replaced =
      store_->Replace(message_, NewMessage::InMemory(kCleaned), original, backup);
  store_->EndReplacing();
  ASSERT_TRUE(replaced.replaced) << replaced.problem;
  EXPECT_EQ(ReadFile(replaced.path), kCleaned);
  EXPECT_EQ(ReadFile(replaced.backupPath), kOriginal);
  EXPECT_EQ(fs::path(replaced.backupPath), fs::path(backup) / GetParam().message)
      << "the backup in the store's layout";
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

TEST_P(EveryFolderStore, LeavesAMessageChangedSinceItWasTaken) {
  const FileSnapshot original = store_->Snapshot(message_);
  WriteFile(message_.path, kOriginal + "more\n");
  const MessageReplaced replaced =
      store_->Replace(message_, NewMessage::InMemory(kCleaned), original, dir_.Path("safe"));
  store_->EndReplacing();
  EXPECT_FALSE(replaced.replaced);
  EXPECT_EQ(replaced.problem, "the message changed while it was read");
  EXPECT_EQ(ReadFile(message_.path), kOriginal + "more\n");
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

TEST_P(EveryFolderStore, PutsANewMessageFromMemoryIntoTheCopyUnderItsName) {
  const std::string copy = dir_.Path("box.new");
  std::string problem;
  ASSERT_TRUE(store_->CreateCopy(copy, problem)) << problem;
  ASSERT_TRUE(store_->PutIntoCopy(message_, copy, NewMessage::InMemory(kCleaned), problem))
      << problem;
  const std::map<std::string, std::string> copied = Tree(copy);
  ASSERT_EQ(copied.count(GetParam().message), 1u);
  EXPECT_EQ(copied.at(GetParam().message), kCleaned);
  EXPECT_EQ(ReadFile(message_.path), kOriginal);
}

INSTANTIATE_TEST_SUITE_P(Kinds, EveryFolderStore, ::testing::ValuesIn(kKindRows),
                         vantrel::testing::RowName());

// An mbox file is walked whole by the engine, which names its new file: a new message in
// memory is refused and the file left as it is.
TEST(MboxFileStore, IsWalkedWholeAndTakesNoNewMessageInMemory) {
  ScratchDir dir;
  const std::string mbox = "From - Mon Jan 12 10:00:00 2004\n" + kOriginal;
  WriteFile(dir.Path("Inbox"), mbox);
  const std::unique_ptr<Store> store = OpenStore(dir.Path("Inbox"));
  ASSERT_NE(store, nullptr);
  EXPECT_TRUE(store->Capabilities().walkedWhole);
  const std::vector<StoredMessage> messages = store->Messages();
  ASSERT_EQ(messages.size(), 1u);
  const MessageReplaced replaced = store->Replace(messages[0], NewMessage::InMemory(kCleaned),
                                                  store->Snapshot(messages[0]), dir.Path("safe"));
  EXPECT_FALSE(replaced.replaced);
  EXPECT_EQ(ReadFile(dir.Path("Inbox")), mbox);
}

}  // namespace
}  // namespace vantrel::stores
