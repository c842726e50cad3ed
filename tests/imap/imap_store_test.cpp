// An IMAP folder through the one store interface, opened by its address through the
// registry: the listing with what the structure shows, a message read as the server keeps
// it, one replaced (its original in the backup mbox, the new message naming it). Run by
// imap_store_test.py against the tests' Dovecot, which gives the address and the messages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "backup_mbox.h"
#include "imap_store.h"
#include "replaces_field.h"
#include "store_registry.h"

namespace vantrel::imap {
namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ImapStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    address_ = Env("VANTREL_TEST_IMAP_ADDRESS");
    if (address_.empty()) GTEST_SKIP() << "run by imap_store_test.py, which starts a server";
  }
  std::string address_;
};

TEST_F(ImapStoreTest, ListsByStructureReadsExactlyAndReplacesWithTheOriginalBackedUp) {
  const std::string plain = FileText(Env("VANTREL_TEST_PLAIN"));
  const std::string withPdf = FileText(Env("VANTREL_TEST_WITH_PDF"));
  const std::string cleaned = FileText(Env("VANTREL_TEST_CLEANED"));

  std::unique_ptr<stores::Store> store = stores::OpenStore(address_);
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->Kind(), stores::StoreKind::ImapFolder);
  EXPECT_TRUE(store->Capabilities().structureScan);
  EXPECT_TRUE(store->Capabilities().exchangeInPlace);
  EXPECT_FALSE(store->Capabilities().copyBeside);
  EXPECT_EQ(store->FinishEarlierRun(""), "");

  const std::vector<stores::StoredMessage> messages = store->Messages();
  ASSERT_EQ(messages.size(), 2u);
  const stores::StoredMessage& first = messages[0];
  const stores::StoredMessage& second = messages[1];
  // The scan tells a message without attachments from one the walk must see.
  ASSERT_TRUE(first.attachments.has_value());
  EXPECT_TRUE(first.attachments->empty());
  ASSERT_TRUE(second.attachments.has_value());
  ASSERT_EQ(second.attachments->size(), 1u);
  EXPECT_EQ(second.attachments->front().name, "report.pdf");
  EXPECT_FALSE(second.attachments->front().walkedInto);
  EXPECT_EQ(first.size, static_cast<std::int64_t>(plain.size()));
  EXPECT_EQ(second.size, static_cast<std::int64_t>(withPdf.size()));
  EXPECT_EQ(second.flags, std::vector<std::string>{"\\Seen"});
  EXPECT_EQ(second.dateSeconds, 1678438800);  // 10-Mar-2023 10:00:00 +0100
  EXPECT_LT(first.uid, second.uid);

  stores::StringSink read;
  std::string problem;
  ASSERT_TRUE(store->Read(second, read, problem)) << problem;
  EXPECT_EQ(read.Bytes(), withPdf);

  const stores::MessageReplaced replaced =
      store->Replace(second, stores::NewMessage::InMemory(cleaned), store->Snapshot(second), "");
  ASSERT_TRUE(replaced.replaced) << replaced.problem;
  store->EndReplacing();
  EXPECT_EQ(ReadBackup(FileText(replaced.backupPath)), std::vector<std::string>{withPdf});
  const ImapFolderStore* folder = dynamic_cast<const ImapFolderStore*>(store.get());
  ASSERT_NE(folder, nullptr);
  const FolderResult result = folder->Result();
  EXPECT_EQ(result.status, run::Status::Done);
  EXPECT_EQ(result.hindrance, run::Hindrance::None);
  EXPECT_EQ(result.messages, 2);
  EXPECT_EQ(result.rewritten, 1);
  EXPECT_EQ(result.bytesBefore, static_cast<std::int64_t>(plain.size() + withPdf.size()));
  EXPECT_LT(result.bytesAfter, result.bytesBefore);

  // What the folder holds now, through a store of its own.
  store = stores::OpenStore(address_);
  const std::vector<stores::StoredMessage> after = store->Messages();
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].uid, first.uid);
  EXPECT_GT(after[1].uid, second.uid);
  EXPECT_EQ(after[1].flags, std::vector<std::string>{"\\Seen"});
  ASSERT_TRUE(after[1].attachments.has_value());
  EXPECT_TRUE(after[1].attachments->empty());
  stores::StringSink now;
  ASSERT_TRUE(store->Read(after[1], now, problem)) << problem;
  EXPECT_TRUE(now.Bytes().starts_with(std::string(kReplacesFieldName) + ": "));
  EXPECT_TRUE(now.Bytes().ends_with(cleaned));
}

TEST_F(ImapStoreTest, AFolderThatIsNotThereListsNothingAndReplacesNothing) {
  std::unique_ptr<stores::Store> store =
      stores::OpenStore(address_.substr(0, address_.rfind('/')) + "/No-Such-Folder");
  ASSERT_NE(store, nullptr);
  EXPECT_TRUE(store->Messages().empty());
  EXPECT_NE(store->FinishEarlierRun(""), "");
}

}  // namespace
}  // namespace vantrel::imap
