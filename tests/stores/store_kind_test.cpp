// A store is known by what it holds, never by its name (a folder of .eml files by the
// extension of its messages, which mail programs export so).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "mail_store.h"
#include "named_rows.h"
#include "scratch_dir.h"
#include "store_registry.h"

namespace vantrel::stores {
namespace {

namespace fs = std::filesystem;
using vantrel::testing::ScratchDir;
using vantrel::testing::WriteFile;

// Fills small folders on disk and checks which kind of store KindOfStore answers for each, or none
// where the contents are not enough to make one. A second table also runs its folders through
// PassedOverInFolder and compares the whole sentence returned. Each row carries the function that
// fills its folder, and each test gets a scratch folder of its own, so rows share no files and may
// run in any order. The last test asks for the kind of single files, where the first line decides.
constexpr const char* kMessage = "From: a@example.org\nSubject: s\n\nbody\n";

// The text in what becomes the test's name through IdentifierOf, so two rows of one table need
// texts that give different names. An empty kind means that the folder must not be taken as a
// store.
struct KindCase {
  const char* what;
  std::function<void(const fs::path&)> make;  // fills the folder "x"
  std::optional<StoreKind> kind;
};

void Folders(const fs::path& x, std::initializer_list<const char*> names) {
  for (const char* name : names) fs::create_directories(x / name);
}

class StoreKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(StoreKinds, AreKnownByWhatTheFolderHolds) {
  ScratchDir dir;
  const fs::path x = dir.Root() / "x";
  fs::create_directory(x);
  GetParam().make(x);
  EXPECT_EQ(KindOfStore(x.string()), GetParam().kind) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Folders, StoreKinds,
    ::testing::Values(
        KindCase{"cur, new and tmp",
                 [](const fs::path& x) {
                   Folders(x, {"cur", "new", "tmp"});
                 },
                 StoreKind::Maildir},
        KindCase{"cur and new without tmp",
                 [](const fs::path& x) {
                   Folders(x, {"cur", "new"});
                 },
                 StoreKind::Maildir},
        KindCase{"cur alone", [](const fs::path& x) { Folders(x, {"cur"}); }, std::nullopt},
        KindCase{"new and tmp as a delivery agent makes them",
                 [](const fs::path& x) {
                   // Without cur, new and tmp together are enough while new is still empty; the
                   // next two rows put a file into new, and then its content decides.
                   Folders(x, {"new", "tmp"});
                 },
                 StoreKind::Maildir},
        KindCase{"new and tmp holding a message",
                 [](const fs::path& x) {
                   Folders(x, {"new", "tmp"});
                   WriteFile((x / "new" / "1700000000.M1P1.host").string(), kMessage);
                 },
                 StoreKind::Maildir},
        KindCase{"new and tmp holding no message",
                 [](const fs::path& x) {
                   Folders(x, {"new", "tmp"});
                   // One file that is no message turns the answer from Maildir to none, though the
                   // folders are the same as in the two rows above.
                   WriteFile((x / "new" / "notes").string(), "just some notes\n");
                 },
                 std::nullopt},
        KindCase{"new alone holding a message",
                 [](const fs::path& x) {
                   Folders(x, {"new"});
                   // A real message does not make up for the missing tmp: without cur, both new
                   // and tmp have to be there.
                   WriteFile((x / "new" / "1700000000.M1P1.host").string(), kMessage);
                 },
                 std::nullopt},
        KindCase{"a file named cur beside new",
                 [](const fs::path& x) {
                   // cur exists here, but as a file, so only new counts as a folder and the row
                   // ends like new alone. The message text inside cur must not help either.
                   WriteFile((x / "cur").string(), kMessage);
                   Folders(x, {"new"});
                 },
                 std::nullopt},
        KindCase{"nmh's sequences, no message yet",
                 [](const fs::path& x) { WriteFile((x / ".mh_sequences").string(), ""); },
                 StoreKind::Mh},
        KindCase{"Claws Mail's marks",
                 [](const fs::path& x) {
                   WriteFile((x / ".claws_mark").string(), "");
                   WriteFile((x / "1").string(), kMessage);
                 },
                 StoreKind::Mh},
        KindCase{"numbered messages without sequences",
                 [](const fs::path& x) {
                   WriteFile((x / "1").string(), kMessage);
                   WriteFile((x / "2").string(), kMessage);
                 },
                 StoreKind::Mh},
        KindCase{"numbered files that are no messages",
                 [](const fs::path& x) { WriteFile((x / "1").string(), "just some notes\n"); },
                 std::nullopt},
        KindCase{"an mbox file named 1",
                 [](const fs::path& x) {
                   // The line put in front starts with "From" and a space, not "From:", which
                   // makes the file an mbox file; a number as its name does not turn the folder
                   // into MH.
                   WriteFile((x / "1").string(),
                             std::string("From - Mon Jan 12 10:00:00 2004\n") + kMessage);
                 },
                 std::nullopt},
        KindCase{"exported .eml messages",
                 [](const fs::path& x) {
                   WriteFile((x / "Re: lunch.eml").string(), kMessage);
                   WriteFile((x / "notes.txt").string(), "just some notes\n");
                 },
                 StoreKind::EmlFolder},
        KindCase{".EML in capitals, as Windows exporters write it",
                 [](const fs::path& x) { WriteFile((x / "MESSAGE.EML").string(), kMessage); },
                 StoreKind::EmlFolder},
        KindCase{"a first .eml that is no message",
                 [](const fs::path& x) {
                   // a.eml comes first by name and is no message, and the folder is refused
                   // although b.eml is one.
                   WriteFile((x / "a.eml").string(), "just some notes\n");
                   WriteFile((x / "b.eml").string(), kMessage);
                 },
                 std::nullopt},
        KindCase{".eml files beside nmh's sequences",
                 [](const fs::path& x) {
                   // The sequences file outranks the .eml message: without it the folder would be
                   // an EmlFolder, as in the exported row above.
                   WriteFile((x / ".mh_sequences").string(), "");
                   WriteFile((x / "a.eml").string(), kMessage);
                 },
                 StoreKind::Mh},
        KindCase{".eml files beside new",
                 [](const fs::path& x) {
                   // An empty new is enough to keep the folder from being taken as an EmlFolder,
                   // although a.eml alone would make it one.
                   Folders(x, {"new"});
                   WriteFile((x / "a.eml").string(), kMessage);
                 },
                 std::nullopt},
        KindCase{"an empty folder", [](const fs::path&) {}, std::nullopt}),
    [](const ::testing::TestParamInfo<KindCase>& info) {
      // GoogleTest accepts only letters, digits and underscores in these names and wants each one
      // once per suite, so the free text goes through IdentifierOf.
      return vantrel::testing::IdentifierOf(info.param.what);
    });

// What looks like mail in a folder but is not taken as a store (or is taken with files passed
// over) is told, with the reason.
struct ToldCase {
  // Holds a whole KindCase, so that each row states the kind as well as the sentence; told is
  // empty where there is nothing to tell.
  KindCase folder;
  const char* told;
};

class PassedOver : public ::testing::TestWithParam<ToldCase> {};

TEST_P(PassedOver, WhatIsNotTakenAsAStoreIsToldWithTheReason) {
  const KindCase& c = GetParam().folder;
  ScratchDir dir;
  const fs::path x = dir.Root() / "x";
  fs::create_directory(x);
  c.make(x);
  EXPECT_EQ(KindOfStore(x.string()), c.kind) << c.what;
  EXPECT_EQ(PassedOverInFolder(x.string()), GetParam().told) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Folders, PassedOver,
    ::testing::Values(
        ToldCase{{"numbered messages beside cur and new",
                  [](const fs::path& x) {
                    Folders(x, {"cur", "new", "tmp"});
                    // Two numbered files, hence the 2 in the sentence; cur and new decide the
                    // kind, and the files are told instead of making the folder MH.
                    WriteFile((x / "1").string(), kMessage);
                    WriteFile((x / "2").string(), kMessage);
                  },
                  StoreKind::Maildir},
                 "taken as a Maildir; its 2 numbered files beside cur/ and new/ look like MH "
                 "messages and are not walked (a folder is one store: move them into an MH "
                 "folder of their own)"},
        ToldCase{{"new alone, empty", [](const fs::path& x) { Folders(x, {"new"}); }, std::nullopt},
                 "not taken as a Maildir: it has new/ but neither cur/ nor tmp/ (a Maildir has "
                 "all three: make cur/ and tmp/ in it to have it taken)"},
        ToldCase{{"new and tmp holding no message",
                  [](const fs::path& x) {
                    Folders(x, {"new", "tmp"});
                    WriteFile((x / "new" / "notes.txt").string(), "just some notes\n");
                  },
                  std::nullopt},
                 "not taken as a Maildir: it has new/ and tmp/ but no cur/, and the files in "
                 "new/ are no messages"},
        ToldCase{{"cur alone", [](const fs::path& x) { Folders(x, {"cur"}); }, std::nullopt},
                 "not taken as a Maildir: it has cur/ but no new/"},
        ToldCase{{"a Maildir",
                  [](const fs::path& x) {
                    Folders(x, {"cur", "new"});
                  },
                  StoreKind::Maildir},
                 ""},
        ToldCase{
            {"an MH folder", [](const fs::path& x) { WriteFile((x / "1").string(), kMessage); },
             StoreKind::Mh},
            ""},
        ToldCase{
            {"a plain folder", [](const fs::path& x) { Folders(x, {"Archive"}); }, std::nullopt},
            ""},
        ToldCase{{".eml messages beside other files, hidden ones and an mbox file",
                  [](const fs::path& x) {
                    WriteFile((x / "a.eml").string(), kMessage);
                    // Of the five files, index.txt and photo.jpg make the 2 in the sentence; a.eml
                    // is the message, and the hidden .DS_Store and the mbox file Archive are not
                    // counted.
                    WriteFile((x / "index.txt").string(), "just some notes\n");
                    WriteFile((x / "photo.jpg").string(), "JFIF");
                    WriteFile((x / ".DS_Store").string(), "");
                    WriteFile((x / "Archive").string(),
                              std::string("From - Mon Jan 12 10:00:00 2004\n") + kMessage);
                  },
                  StoreKind::EmlFolder},
                 "taken as a folder of .eml messages; its 2 other files are no .eml messages and "
                 "are left as they are"}),
    [](const ::testing::TestParamInfo<ToldCase>& info) {
      return vantrel::testing::IdentifierOf(info.param.folder.what);
    });

TEST(StoreKinds, AFileIsAnMboxFileByItsFirstLine) {
  ScratchDir dir;
  WriteFile(dir.Path("Maildir"), std::string("From - Mon Jan 12 10:00:00 2004\n") + kMessage);
  WriteFile(dir.Path("Inbox.mbox"), kMessage);
  EXPECT_EQ(KindOfStore(dir.Path("Maildir")), StoreKind::MboxFile);
  EXPECT_EQ(KindOfStore(dir.Path("Inbox.mbox")), std::nullopt);
  EXPECT_EQ(KindOfStore(dir.Path("missing")), std::nullopt);
}

}  // namespace
}  // namespace vantrel::stores
