// vantrel-batch over winmail.dat: its filters see the files inside, and the winmail.dat
// itself by its own extension.
#include <gtest/gtest.h>

#include <string>

#include "batch_harness.h"
#include "tnef_mail.h"

namespace vantrel::testing {
namespace {

// Runs vantrel-batch on a mailbox with one mail whose second part is a winmail.dat, and judges the
// run by its exit code, what it prints and the files it leaves. Each test has a scratch folder of
// its own and writes Inbox.mbx there before the tool starts. The mail as changed is read from
// Inbox.new, detached files and the manifest from the folder given to --detach. The exit code is 0
// throughout, even when the winmail.dat cannot be read.
TEST(TnefBatch, ExtensionFilterFindsTheDocsInside) {
  ScratchDir dir;
  WriteFile(dir.Path("Inbox.mbx"), MailWithWinmailDat(Fixture("missing-filenames.tnef")));
  const ToolResult list = RunToolOn("Inbox.mbx", {"--list", "--ext", "doc", "Inbox.mbx"}, dir);
  EXPECT_EQ(list.exitCode, 0) << list.err;
  // Both sizes are in thousands of bytes, rounded up. The file's 33792 bytes give 34; in base64
  // they are 45056 characters in 593 lines, with the LFs 45649 bytes, which gives 46.
  EXPECT_NE(list.out.find("\tTechlibDEC99.doc\t46\t34\tbase64\t0\n"), std::string::npos)
      << list.out;

  const ToolResult run =
      RunToolOn("Inbox.mbx", {"--detach", "saved", "--ext", "doc", "Inbox.mbx"}, dir);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFile(dir.Path("saved/TechlibDEC99.doc")),
            Fixture("missing-filenames/TechlibDEC99.doc"));
  for (const char* name : {"TechlibDEC99-JAN00.doc", "TechlibNOV99.doc"})
    EXPECT_TRUE(std::filesystem::exists(dir.Path(std::string("saved/") + name))) << name;
  // An extension the filter does not name: the file is left in the mail, as the check of its
  // header below shows.
  EXPECT_FALSE(std::filesystem::exists(dir.Path("saved/generpts.src")));
  const std::string out = ReadFile(dir.Path("Inbox.new"));
  // The text and the file not asked for stay; the winmail.dat is gone.
  EXPECT_NE(out.find("Content-Type: text/rtf\n"), std::string::npos);
  EXPECT_NE(out.find(" filename=\"generpts.src\"\n"), std::string::npos);
  // The text stops before the path, which lies in the scratch folder and differs from run to run.
  EXPECT_NE(out.find("Attachment \"TechlibNOV99.doc\" was saved in: "), std::string::npos);
  EXPECT_EQ(out.find("application/ms-tnef"), std::string::npos);
}

// The manifest tells a file of a winmail.dat by the winmail.dat's part and its place among
// the files, and never as exact: its bytes are not the part's.
TEST(TnefBatch, TheManifestNamesTheWinmailDatAndTheFilesPlaceInIt) {
  ScratchDir dir;
  WriteFile(dir.Path("Inbox.mbx"), MailWithWinmailDat(Fixture("missing-filenames.tnef")));
  const ToolResult run =
      RunToolOn("Inbox.mbx", {"--detach", "saved", "--ext", "doc", "Inbox.mbx"}, dir);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string manifest = ReadFile(dir.Path("saved/vantrel-manifest.jsonl"));
  std::size_t lines = 0;
  // Counts line ends, stepping past each one found; three lines are one for each .doc saved.
  for (std::size_t at = 0; (at = manifest.find('\n', at)) != std::string::npos; ++at) ++lines;
  EXPECT_EQ(lines, 3u) << manifest;
  // The closing quote belongs to the search, so the entry of TechlibDEC99-JAN00.doc cannot be
  // taken for this one.
  const std::size_t line = manifest.find("{\"path\":\"TechlibDEC99.doc\"");
  ASSERT_NE(line, std::string::npos) << manifest;
  // Cut at its line end, so that the checks below cannot be met by another file's entry.
  const std::string entry = manifest.substr(line, manifest.find('\n', line) - line);
  EXPECT_NE(entry.find("\"encoding\":\"base64\""), std::string::npos) << entry;
  EXPECT_NE(entry.find("\"exact\":false"), std::string::npos) << entry;
  EXPECT_NE(entry.find("application/ms-tnef"), std::string::npos) << entry;
  EXPECT_EQ(entry.find("\"tnef_index\":null"), std::string::npos) << entry;
}

TEST(TnefBatch, ADryRunTellsTheFilesInsideWithTheirSizeInTheMail) {
  ScratchDir dir;
  WriteFile(dir.Path("Inbox.mbx"), MailWithWinmailDat(Fixture("missing-filenames.tnef")));
  const ToolResult run =
      RunToolOn("Inbox.mbx", {"--dry-run", "--delete", "--ext", "doc", "Inbox.mbx"}, dir);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // Joined, so the test holds whichever of the two streams the table goes to.
  const std::string said = run.out + run.err;
  // 34304 bytes in base64 lines of 76 characters and an LF.
  const std::size_t row = said.find("45.3 KiB");
  ASSERT_NE(row, std::string::npos) << said;
  // The size stands before the name, so the rest of the line from the size on must hold the name.
  // 34304 bytes are 45740 characters in 602 lines, with the LFs 46342 bytes or 45.3 KiB; the other
  // two .doc files come to 44.6.
  const std::string line = said.substr(row, said.find('\n', row) - row);
  EXPECT_NE(line.find("TechlibDEC99-JAN00.doc"), std::string::npos) << said;
  // Even with --delete given, a dry run writes no new mailbox.
  EXPECT_FALSE(std::filesystem::exists(dir.Path("Inbox.new")));
}

TEST(TnefBatch, KeepInlineKeepsThePicturesItsHtmlShowsWithTheirContentIds) {
  ScratchDir dir;
  WriteFile(dir.Path("Inbox.mbx"), MailWithWinmailDat(Fixture("unicode-mapi-attr-name.tnef")));
  const ToolResult run = RunToolOn("Inbox.mbx", {"--delete", "--keep-inline", "Inbox.mbx"}, dir);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::string out = ReadFile(dir.Path("Inbox.new"));
  EXPECT_NE(out.find("Content-Type: text/html; charset=\"UTF-8\"\n"), std::string::npos);
  for (const char* picture : {"image001.png", "image002.png", "image003.png"}) {
    EXPECT_NE(out.find(std::string(" filename=\"") + picture + "\"\n"), std::string::npos)
        << picture;
    EXPECT_NE(out.find(std::string("Content-ID: <") + picture + "@01CF8C82.F4A2A290>\n"),
              std::string::npos)
        << picture;
  }
  // The blank lines around the single entry show that nothing else was deleted, the pictures
  // included.
  EXPECT_NE(out.find("Detached/Deleted attachments:\n\nAttachment \"spaconsole2.cfg\" was "
                     "deleted\n\n"),
            std::string::npos)
      << out;

  // The same mailbox without --keep-inline: now the pictures go too, so it was the option that
  // kept them above.
  const ToolResult all = RunToolOn("Inbox.mbx", {"--delete", "Inbox.mbx"}, dir);
  EXPECT_EQ(all.exitCode, 0) << all.err;
  EXPECT_NE(ReadFile(dir.Path("Inbox.new")).find("Attachment \"image003.png\" was deleted"),
            std::string::npos);
}

TEST(TnefBatch, ExtensionDatTakesTheWinmailDatWhole) {
  ScratchDir dir;
  // The file inside is a .dat too: the winmail.dat is taken before it is walked into.
  const std::string mail = MailWithWinmailDat(Fixture("long-filename.tnef"));
  WriteFile(dir.Path("Inbox.mbx"), mail);
  const ToolResult run = RunToolOn("Inbox.mbx", {"--delete", "--ext", "dat", "Inbox.mbx"}, dir);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // All that stands before the winmail.dat's part, which has to come through unchanged.
  const std::string head = mail.substr(0, mail.find("--B\nContent-Type: application/ms-tnef"));
  // The whole mailbox is compared: the list of what was removed takes the part's place, between
  // the text part and the closing boundary.
  EXPECT_EQ(ReadFile(dir.Path("Inbox.new")),
            head + Listing("--B\n", {"winmail.dat\" was deleted"}) + "--B--\n");

  // A filter by size alone walks into it and takes the file inside.
  const ToolResult bySize =
      RunToolOn("Inbox.mbx", {"--delete", "--larger-than", "0", "Inbox.mbx"}, dir);
  EXPECT_EQ(bySize.exitCode, 0) << bySize.err;
  // The first run deleted the winmail.dat, yet this one still finds the file inside it: changes go
  // to Inbox.new and leave Inbox.mbx as it was.
  const std::string out = ReadFile(dir.Path("Inbox.new"));
  EXPECT_NE(out.find("Attachment \"allproductsmar2000.dat\" was deleted"), std::string::npos);
  EXPECT_NE(out.find("Content-Type: text/rtf\n"), std::string::npos);
}

TEST(TnefBatch, OneThatCannotBeReadIsToldOnStandardError) {
  ScratchDir dir;
  WriteFile(dir.Path("Inbox.mbx"), MailWithWinmailDat(Fixture("data-before-name.tnef")));
  const ToolResult run = RunToolOn("Inbox.mbx", {"--list", "Inbox.mbx"}, dir);
  // An unreadable winmail.dat does not fail the run; it is told on standard error and still listed
  // as a file of its own.
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("vantrel-batch: winmail.dat not read: The files inside the attachment "
                         "\"winmail.dat\" cannot be read: its data ends too early."),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.out.find("\twinmail.dat\t"), std::string::npos);
}

}  // namespace
}  // namespace vantrel::testing
