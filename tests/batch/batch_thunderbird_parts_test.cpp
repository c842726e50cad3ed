// --placeholders thunderbird: each removed attachment becomes the part Thunderbird itself
// leaves when it detaches or deletes one, so that Thunderbird shows it as its own.
//
// The forms, from Thunderbird's MimeMultipart_parse_line (mailnews/mime/src/mimemult.cpp,
// mozilla/releases-comm-central), which writes in place of a part it strips:
//   detached: "Content-Type: " + the part's Content-Type as it stands + MSG_LINEBREAK
//             "Content-Disposition: attachment; filename=\"" + name + "\"" MSG_LINEBREAK
//             "X-Mozilla-External-Attachment-URL: " + the saved file's URL + MSG_LINEBREAK
//             "X-Mozilla-Altered: AttachmentDetached; date=\"" + date + "\"" MSG_LINEBREAK
//   deleted:  "Content-Type: text/x-moz-deleted; name=\"Deleted: " + name + "\"" MSG_LINEBREAK
//             "Content-Transfer-Encoding: 8bit" MSG_LINEBREAK
//             "Content-Disposition: inline; filename=\"Deleted: " + name + "\"" MSG_LINEBREAK
//             "X-Mozilla-Altered: AttachmentDeleted; date=\"" + date + "\"" MSG_LINEBREAK
//   then both: MSG_LINEBREAK "You deleted an attachment from this message. The original MIME
//             headers for the attachment were:" MSG_LINEBREAK, the original header lines and
//             a line break (MimeHeaders_write_raw_headers), and at the next boundary one more
//             line break before the boundary line.
// The date is PR_FormatTimeUSEnglish "%a %b %d %H:%M:%S %Y" of local time; Thunderbird's own
// test helper (create_detached_attachment, create_deleted_attachment in its attachment
// helpers) writes exactly these blocks, "Wed Oct 06 17:28:24 2010" for the date.
#include <unistd.h>

#include <filesystem>

#include "batch_harness.h"
#include "named_rows.h"

namespace vantrel::testing {
namespace {

namespace fs = std::filesystem;

const std::string kNow = "VANTREL_BATCH_TEST_NOW=2024-03-31 12:05";
const std::string kDate = "Sun Mar 31 12:05:00 2024";

// The part header blocks as a mail program wrote them, each with its body.
const std::string kPictureHeader =  // a CJK name in RFC 2047 form, base64
    "Content-Type: image/png;\n"
    " name=\"=?UTF-8?B?5pel5pys6Kqe?=.png\"\n"
    "Content-Transfer-Encoding: base64\n"
    "Content-Disposition: attachment;\n"
    " filename=\"=?UTF-8?B?5pel5pys6Kqe?=.png\"\n";
const std::string kNotesHeader =  // quoted-printable text
    "Content-Type: text/plain; charset=UTF-8; name=\"notes.txt\"\n"
    "Content-Transfer-Encoding: quoted-printable\n"
    "Content-Disposition: attachment; filename=\"notes.txt\"\n";
const std::string kPlanHeader =  // a path character, a blank and a quote in the name
    "Content-Type: application/pdf; name=\"plans/2024 \\\"Q1\\\".pdf\"\n"
    "Content-Transfer-Encoding: base64\n";

// The message up to the delimiter of its first attachment.
const std::string kHead =
    "From - Sun Mar 31 09:00:00 2024\n"
    "From: Anna <anna@example.org>\n"
    "Subject: plans\n"
    "MIME-Version: 1.0\n"
    "Content-Type: multipart/mixed; boundary=\"B\"\n"
    "\n"
    "--B\n"
    "Content-Type: text/plain\n"
    "\n"
    "See the files.\n"
    "\n"
    "--B\n";

std::string Mail(const std::string& pictureBody) {
  return kHead + kPictureHeader + "\n" + pictureBody + "--B\n" + kNotesHeader +
         "\n"
         "caf=C3=A9 at 10=3D30\n"
         "--B\n" +
         kPlanHeader +
         "\n"
         "JVBERi0xLjQK\n"
         "\n"
         "--B--\n"
         "\n";
}

std::string Note(const std::string& originalHeader) {
  return "\nYou deleted an attachment from this message. The original MIME headers for the "
         "attachment were:\n" +
         originalHeader + "\n\n";
}

std::string Expected(const std::string& picturePart, const std::string& notesPart,
                     const std::string& planPart) {
  return kHead + picturePart + "--B\n" + notesPart + "--B\n" + planPart + "--B--\n\n";
}

std::string Detached(const std::string& type, const std::string& name, const std::string& url,
                     const std::string& originalHeader) {
  return "Content-Type: " + type + "\nContent-Disposition: attachment; filename=\"" + name +
         "\"\nX-Mozilla-External-Attachment-URL: " + url +
         "\nX-Mozilla-Altered: AttachmentDetached; date=\"" + kDate + "\"\n" + Note(originalHeader);
}

std::string Deleted(const std::string& name, const std::string& originalHeader) {
  return "Content-Type: text/x-moz-deleted; name=\"Deleted: " + name +
         "\"\nContent-Transfer-Encoding: 8bit\nContent-Disposition: inline; filename=\"Deleted: " +
         name + "\"\nX-Mozilla-Altered: AttachmentDeleted; date=\"" + kDate + "\"\n" +
         Note(originalHeader);
}

const std::string kPictureName = "\u65e5\u672c\u8a9e.png";
const std::string kPlanName = "plans/2024 \\\"Q1\\\".pdf";  // as quoted in the header

class ThunderbirdParts : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string root = dir_.Root().string();
    ASSERT_EQ(root.find_first_not_of(
                  "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-"),
              std::string::npos)
        << "the expected URLs take the scratch folder as it is: " << root;
  }
  // The new file, after the mail file was checked unchanged.
  std::string Run(const std::string& mail, std::vector<std::string> args) {
    WriteFile(dir_.Path("m.mbox"), mail);
    args.insert(args.end(), {"--placeholders", "thunderbird", "--quiet", "m.mbox"});
    const ToolResult r = RunTool(args, dir_.Root(), {kNow});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(SameBytes(ReadFile(dir_.Path("m.mbox")), mail));
    return ReadFile(dir_.Path("m.new"));
  }
  std::string Url(const std::string& file) const {
    return "file://" + dir_.Root().string() + "/out%20folder/" + file;
  }
  ScratchDir dir_;
};

TEST_F(ThunderbirdParts, DetachedAndDeletedPartsAreThunderbirdsOwnByteForByte) {
  const std::string mail = Mail("iVBORw0KGgo=\n");
  const std::string detached = Run(mail, {"--detach", "out folder"});
  EXPECT_TRUE(SameBytes(
      detached,
      Expected(Detached("image/png;\n name=\"=?UTF-8?B?5pel5pys6Kqe?=.png\"", kPictureName,
                        Url("%E6%97%A5%E6%9C%AC%E8%AA%9E.png"), kPictureHeader),
               Detached("text/plain; charset=UTF-8; name=\"notes.txt\"", "notes.txt",
                        Url("notes.txt"), kNotesHeader),
               Detached("application/pdf; name=\"plans/2024 \\\"Q1\\\".pdf\"", kPlanName,
                        Url("2024%20%22Q1%22.pdf"), kPlanHeader))));
  EXPECT_EQ(ReadFile(dir_.Path("out folder/notes.txt")), "caf\xc3\xa9 at 10=30");
  EXPECT_EQ(ReadFile(dir_.Path("out folder/2024 \"Q1\".pdf")), "%PDF-1.4\n");

  const std::string deleted = Run(mail, {"--delete"});
  EXPECT_TRUE(SameBytes(
      deleted, Expected(Deleted(kPictureName, kPictureHeader), Deleted("notes.txt", kNotesHeader),
                        Deleted(kPlanName, kPlanHeader))));
}

// The mail file's own CR LF line ends reach every line of the parts, and only what is
// asked for is replaced: a file kept stays as it was.
TEST_F(ThunderbirdParts, KeepTheMailFilesLineEndsAndLeaveWhatIsKept) {
  const std::string mail = Crlf(Mail("iVBORw0KGgo=\n"));
  const std::string out = Run(mail, {"--delete", "--ext", "png"});
  const std::string notesPart = kNotesHeader + "\ncaf=C3=A9 at 10=3D30\n";
  const std::string planPart = kPlanHeader + "\nJVBERi0xLjQK\n\n";
  EXPECT_TRUE(
      SameBytes(out, Crlf(Expected(Deleted(kPictureName, kPictureHeader), notesPart, planPart))));
}

// A dry run names each file as the run would, the second of two of one name numbered
// though the first was never written, so its figures are the run's.
TEST_F(ThunderbirdParts, ADryRunCountsTheAddressesTheRunWrites) {
  const std::string mail = Mail("iVBORw0KGgo=\n") + Mail("iVBORw0KGgo=\n");
  WriteFile(dir_.Path("m.mbox"), mail);
  const std::vector<std::string> args{"--detach", "out folder", "--placeholders", "thunderbird",
                                      "m.mbox"};
  std::vector<std::string> dry = args;
  dry.push_back("--dry-run");
  const ToolResult planned = RunTool(dry, dir_.Root(), {kNow});
  ASSERT_EQ(planned.exitCode, 0) << planned.err;
  EXPECT_FALSE(fs::exists(dir_.Path("out folder")));
  const std::string newFile = Run(mail, {"--detach", "out folder"});
  EXPECT_NE(newFile.find(Url("notes%20%282%29.txt")), std::string::npos);
  const std::size_t rowAt = planned.out.find("\nm.mbox ");
  ASSERT_NE(rowAt, std::string::npos) << planned.out;
  const std::string row = planned.out.substr(rowAt, planned.out.find('\n', rowAt + 1) - rowAt);
  // The size after, as a column of its own (built in steps: GCC 12 warns falsely on "+").
  std::string after = std::to_string(newFile.size());
  after.insert(after.begin(), ' ');
  after.push_back(' ');
  EXPECT_NE(row.find(after), std::string::npos) << planned.out;
}

// Python's email package, a reader we did not write, finds every part in its place: the
// detached ones with their type, name and URL, the deleted ones as text/x-moz-deleted.
TEST_F(ThunderbirdParts, PythonsEmailPackageReadsThePartsInPlace) {
  const std::string mail = Mail("iVBORw0KGgo=\n");
  Run(mail, {"--detach", "out folder"});
  WriteFile(dir_.Path("detached.mbox"), ReadFile(dir_.Path("m.new")));
  Run(mail, {"--delete"});
  WriteFile(dir_.Path("deleted.mbox"), ReadFile(dir_.Path("m.new")));
  WriteFile(
      dir_.Path("read.py"),
      "import email.policy, mailbox, sys\n"
      "for path in sys.argv[1:]:\n"
      "    for message in mailbox.mbox(path, factory=None):\n"
      "        m = email.message_from_bytes(message.as_bytes(), policy=email.policy.default)\n"
      "        for part in m.iter_parts():\n"
      "            print(part.get_content_type(), part.get_filename(),\n"
      "                  str(part.get('X-Mozilla-External-Attachment-URL')).strip(),\n"
      "                  str(part.get('X-Mozilla-Altered', '')).split(';')[0], sep='|')\n");
  const std::string command =
      "cd '" + dir_.Root().string() + "' && python3 read.py detached.mbox deleted.mbox > parts.txt";
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "python3 could not read the files";
  EXPECT_EQ(ReadFile(dir_.Path("parts.txt")),
            "text/plain|None|None|\n"
            "image/png|" +
                kPictureName + "|" + Url("%E6%97%A5%E6%9C%AC%E8%AA%9E.png") +
                "|AttachmentDetached\n"
                "text/plain|notes.txt|" +
                Url("notes.txt") +
                "|AttachmentDetached\n"
                "application/pdf|plans/2024 \"Q1\".pdf|" +
                Url("2024%20%22Q1%22.pdf") +
                "|AttachmentDetached\n"
                "text/plain|None|None|\n"
                "text/x-moz-deleted|Deleted: " +
                kPictureName +
                "|None|AttachmentDeleted\n"
                "text/x-moz-deleted|Deleted: notes.txt|None|AttachmentDeleted\n"
                "text/x-moz-deleted|Deleted: plans/2024 \"Q1\".pdf|None|AttachmentDeleted\n");
}

// Dovecot, an IMAP server we did not write, reads the new file as a mailbox and gives each
// part's header block as written (run in its preauthenticated mode, without a server).
TEST_F(ThunderbirdParts, DovecotServesThePartsInPlace) {
  const char* imap = "/usr/lib/dovecot/imap";
  if (!fs::exists(imap)) GTEST_SKIP() << "Dovecot's imap is not installed";
  const std::string mail = Mail("iVBORw0KGgo=\n");
  const std::string home = dir_.Path("home");
  fs::create_directories(home);
  WriteFile(home + "/inbox", Run(mail, {"--detach", "out folder"}));
  // Dovecot refuses to read mail as root: it then reads as nobody, who may use the folder.
  const bool root = getuid() == 0;
  if (root) {
    for (const auto& entry : fs::recursive_directory_iterator(dir_.Root()))
      fs::permissions(entry.path(), fs::perms::all, fs::perm_options::add);
    fs::permissions(dir_.Root(), fs::perms::all, fs::perm_options::add);
  }
  const std::string uid = root ? "nobody" : std::to_string(getuid());
  const std::string gid = root ? "nogroup" : std::to_string(getgid());
  WriteFile(dir_.Path("dovecot.conf"),
            "base_dir = " + dir_.Path("run") + "\nstate_dir = " + dir_.Path("state") +
                "\nlog_path = /dev/null\nssl = no\nmail_location = mbox:" + home +
                ":INBOX=" + home + "/inbox:INDEX=MEMORY\nmail_uid = " + uid +
                "\nmail_gid = " + gid + "\nfirst_valid_uid = 0\nfirst_valid_gid = 0\n");
  WriteFile(dir_.Path("commands"),
            "a select INBOX\r\nb fetch 1 (BODY.PEEK[2.MIME] BODY.PEEK[3.MIME] "
            "BODY.PEEK[4.MIME])\r\nc logout\r\n");
  const std::string command = "cd '" + dir_.Root().string() +
                              "' && cat commands | USER=tester HOME='" + home + "' " + imap +
                              " -c dovecot.conf > answer 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadFile(dir_.Path("answer"));
  const std::string answer = ReadFile(dir_.Path("answer"));
  auto mimeHeader = [](const std::string& part) {
    return Crlf(part.substr(0, part.find("\nYou deleted") + 1));
  };
  for (const std::string& part :
       {Detached("image/png;\n name=\"=?UTF-8?B?5pel5pys6Kqe?=.png\"", kPictureName,
                 Url("%E6%97%A5%E6%9C%AC%E8%AA%9E.png"), kPictureHeader),
        Detached("text/plain; charset=UTF-8; name=\"notes.txt\"", "notes.txt", Url("notes.txt"),
                 kNotesHeader),
        Detached("application/pdf; name=\"plans/2024 \\\"Q1\\\".pdf\"", kPlanName,
                 Url("2024%20%22Q1%22.pdf"), kPlanHeader)}) {
    EXPECT_NE(answer.find(mimeHeader(part)), std::string::npos) << answer;
  }
  EXPECT_NE(answer.find("b OK Fetch completed"), std::string::npos) << answer;
}

// A run over its own output finds nothing left to remove, in either style of placeholder:
// Thunderbird's parts, the listing (of a message whose whole body was the attachment, and
// with a name outside ASCII) and a forwarded mail's are no attachments, and the new file is
// the mail file byte for byte. So a mail store processed again (over IMAP, every run) is
// left as it stands.
struct RerunRow {
  const char* name;
  const char* mode;  // --delete or --detach
  const char* placeholders;
  bool crlf;
};

class ARunOverItsOwnOutput : public ::testing::TestWithParam<RerunRow> {
 protected:
  ScratchDir dir_;
};

TEST_P(ARunOverItsOwnOutput, RemovesNothingAndWritesTheSameBytes) {
  const RerunRow& row = GetParam();
  const std::string wholeBody =
      "From - Sun Mar 31 10:00:00 2024\n"
      "Subject: scan\n"
      "MIME-Version: 1.0\n"
      "Content-Type: application/pdf; name=\"scan.pdf\"\n"
      "Content-Transfer-Encoding: base64\n"
      "\n"
      "JVBERi0xLjQK\n"
      "\n";
  const std::string forwarded =
      "From - Sun Mar 31 11:00:00 2024\n"
      "Subject: fwd\n"
      "MIME-Version: 1.0\n"
      "Content-Type: multipart/mixed; boundary=\"O\"\n"
      "\n"
      "--O\n"
      "Content-Type: text/plain\n"
      "\n"
      "see below\n"
      "--O\n"
      "Content-Type: message/rfc822\n"
      "\n"
      "Subject: inner\n"
      "Content-Type: multipart/mixed; boundary=\"I\"\n"
      "\n"
      "--I\n"
      "Content-Type: text/plain\n"
      "\n"
      "inner text\n"
      "--I\n"
      "Content-Type: application/zip; name=\"z.zip\"\n"
      "Content-Transfer-Encoding: base64\n"
      "\n"
      "UEsDBAo=\n"
      "--I--\n"
      "--O--\n"
      "\n";
  std::string mail = Mail("iVBORw0KGgo=\n") + wholeBody + forwarded;
  if (row.crlf) mail = Crlf(mail);
  auto run = [&](const std::string& file, const std::string& saveDir) {
    std::vector<std::string> args{row.mode};
    if (std::string(row.mode) == "--detach") args.push_back(saveDir);
    args.insert(args.end(), {"--placeholders", row.placeholders, file});
    const ToolResult r = RunTool(args, dir_.Root(), {kNow});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r;
  };
  WriteFile(dir_.Path("m.mbox"), mail);
  const ToolResult first = run("m.mbox", "first");
  EXPECT_NE(first.err.find("5 attachments"), std::string::npos) << first.err;
  const std::string once = ReadFile(dir_.Path("m.new"));
  ASSERT_FALSE(SameBytes(once, mail));

  WriteFile(dir_.Path("again.mbox"), once);
  const ToolResult second = run("again.mbox", "second");
  EXPECT_TRUE(SameBytes(ReadFile(dir_.Path("again.new")), once));
  EXPECT_NE(second.err.find("3 messages, 0 attachments: 0 kept, 0 deleted, 0 detached"),
            std::string::npos)
      << second.err;
  EXPECT_FALSE(fs::exists(dir_.Path("second"))) << "the second run saved a file";
}

const RerunRow kRerunRows[] = {
    {"DeleteThunderbirdLf", "--delete", "thunderbird", false},
    {"DeleteThunderbirdCrlf", "--delete", "thunderbird", true},
    {"DetachThunderbirdLf", "--detach", "thunderbird", false},
    {"DetachThunderbirdCrlf", "--detach", "thunderbird", true},
    {"DeleteListingLf", "--delete", "listing", false},
    {"DeleteListingCrlf", "--delete", "listing", true},
    {"DetachListingLf", "--detach", "listing", false},
    {"DetachListingCrlf", "--detach", "listing", true},
};

INSTANTIATE_TEST_SUITE_P(ThunderbirdParts, ARunOverItsOwnOutput, ::testing::ValuesIn(kRerunRows),
                         RowName());

}  // namespace
}  // namespace vantrel::testing
