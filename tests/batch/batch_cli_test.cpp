// vantrel-batch as scripts see it: --list rows, filters, free names for detached files,
// exit statuses with their messages, the summary. The mail file is checked unchanged after
// every run.
#include <filesystem>

#include "batch_fixtures.h"
#include "batch_harness.h"
#include "named_rows.h"

namespace vantrel::testing {
namespace {

namespace fs = std::filesystem;
// Splits at line feeds and drops whatever follows the last one: "a\nb\n" gives {"a", "b"}, but
// "a\nb" gives just {"a"}, and empty text gives no lines. An output row therefore counts only once
// it is terminated.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t lf; (lf = text.find('\n', start)) != std::string::npos; start = lf + 1)
    lines.push_back(text.substr(start, lf - start));
  return lines;
}

// Compares standard output whole, so column order, tabs and row order are all fixed here. The
// first column numbers messages, not rows: it runs 1, 1, 3, 3 because message 2 has nothing to
// list. The last column is 0 for the forwarded mail itself and 1 for the picture inside it.
TEST(BatchList, PrintsOneRowPerStopAsTheWindowShowsItInUtf8AndWritesNothing) {
  ScratchDir dir;
  WriteFile(dir.Path("m.mbox"), ListingMbox());
  const ToolResult r = RunToolOn("m.mbox", {"--list", "m.mbox"}, dir);

  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Lines(r.out),
            (std::vector<std::string>{
                "message\tdate\tsender\trecipient\tsubject\tname\tmail_kb\tfile_kb\tencoding\t"
                "forwarded",
                "1\t05/01/2004   10:20\tRen\u00e9 <rene@example.com>\tAnna <anna@example.org>\t"
                "Caf\u00e9 \u20ac menu\tr\u00e9sum\u00e9.pdf\t3\t2\tbase64\t0",
                "1\t05/01/2004   10:20\tRen\u00e9 <rene@example.com>\tAnna <anna@example.org>\t"
                "Caf\u00e9 \u20ac menu\tnotes.txt\t1\t1\ttext\t0",
                // The forwarded mail has its row, then come the rows inside it.
                "3\t03/02/2004   07:00\tCarl <carl@example.com>\tEva <eva@example.net>\t"
                "Fwd: holiday\tfwd.eml\t1\t1\ttext\t0",
                "3\t03/02/2004   07:00\tCarl <carl@example.com>\tEva <eva@example.net>\t"
                "Fwd: holiday\tphoto.JPG\t1\t1\tbase64\t1",
            }));
  // --delete puts its copy of m.mbox in m.new, so a listing must leave no file of that name.
  EXPECT_FALSE(fs::exists(dir.Path("m.new")));
  // The summary goes to standard error, which keeps standard output to rows a script can split.
  // Its 3 messages include the one without a row.
  EXPECT_TRUE(Contains(r.err, "3 messages, 4 attachments"));
  EXPECT_TRUE(Contains(r.err, "nothing written"));
}

// A removal would break a signature: the named parts of a signed message are neither
// listed nor removed, and the summary says how many such messages there were.
TEST(BatchList, SignedMessagesAreNotListedButCounted) {
  // Both parts of this message carry a name, the PDF and the signature, so either would give a row
  // if the multipart/signed type around them were ignored.
  const std::string signedMail =
      "From alice@example.org Mon Oct  2 15:57:07 2023\n"
      "Subject: signed\n"
      "Content-Type: multipart/signed; protocol=\"application/pkcs7-signature\";\n"
      " micalg=sha-256; boundary=\"s\"\n"
      "\n"
      "--s\n"
      "Content-Type: application/pdf; name=\"contract.pdf\"\n"
      "Content-Transfer-Encoding: base64\n"
      "\n"
      "JVBERi0xLjQK\n"
      "--s\n"
      "Content-Type: application/pkcs7-signature; name=\"smime.p7s\"\n"
      "Content-Transfer-Encoding: base64\n"
      "\n"
      "MIAGCSqGSIb3DQEHAqCAMIACAQEx\n"
      "--s--\n"
      "\n";
  ScratchDir dir;
  WriteFile(dir.Path("m.mbox"), signedMail);
  const ToolResult list = RunToolOn("m.mbox", {"--list", "m.mbox"}, dir);
  EXPECT_EQ(list.exitCode, 0) << list.err;
  EXPECT_EQ(Lines(list.out).size(), 1u) << list.out;  // the header row only
  // The count is of messages, not parts: two named parts in one signed message give 1.
  EXPECT_TRUE(Contains(list.err, "1 signed or encrypted messages hold named parts"));

  // With no filter, --delete would take any named part it stops at. A new file is still written
  // when nothing is removed, and it must equal the input byte for byte.
  const ToolResult removal = RunToolOn("m.mbox", {"--delete", "m.mbox"}, dir);
  EXPECT_EQ(removal.exitCode, 0) << removal.err;
  EXPECT_EQ(ReadFile(dir.Path("m.new")), signedMail);
}

// S/MIME's enveloped data is the whole message: --delete leaves it, at the top level and in
// a forwarded mail, which --delete keeps and walks since --ext does not name it.
TEST(BatchDelete, LeavesSmimeMessagesWholeAtAnyDepth) {
  // Starts with header fields and ends with the body's line feed, so it can be appended to header
  // lines that are still open. The mail below uses it twice that way, and a blank line before it
  // would turn its fields into body text.
  const std::string smime =
      "Content-Type: application/pkcs7-mime; name=\"smime.p7m\"; smime-type=enveloped-data\n"
      "Content-Transfer-Encoding: base64\n"
      "Content-Disposition: attachment; filename=\"smime.p7m\"\n"
      "\n"
      "MIAGCSqGSIb3DQEHA6CAMIACAQAxggFAMIIBPAIBADCBpDCBnjELMAkGA1UEBhMC\n";
  const std::string mail =
      "From alice@example.org Mon Oct  2 15:57:07 2023\nSubject: sealed\nMIME-Version: 1.0\n" +
      smime +
      "\nFrom bob@example.org Mon Oct  2 16:00:00 2023\nSubject: Fwd: sealed\n"
      "Content-Type: multipart/mixed; boundary=\"f\"\n\n--f\nContent-Type: text/plain\n\nsee "
      "below\n"
      "--f\nContent-Type: message/rfc822; name=\"sealed.eml\"\n"
      "Content-Disposition: attachment; filename=\"sealed.eml\"\n\n"
      "Subject: sealed\nMIME-Version: 1.0\n" +
      smime + "--f--\n\n";
  ScratchDir dir;
  WriteFile(dir.Path("m.mbox"), mail);
  const ToolResult removal = RunToolOn("m.mbox", {"--delete", "m.mbox"}, dir);
  EXPECT_EQ(removal.exitCode, 0) << removal.err;
  EXPECT_EQ(ReadFile(dir.Path("m.new")), mail);
  // One of the 2 is the sealed mail at the top level, the other comes from the forwarded copy, so
  // the walk has to reach into sealed.eml to get this number.
  EXPECT_TRUE(Contains(removal.err, "2 signed or encrypted messages")) << removal.err;
}

// One --list run: the filters are put between --list and the mail file, and names holds the
// expected name column in row order. An empty names means that just the header row is left.
struct FilterRow {
  const char* name;
  std::vector<std::string> filters;
  std::vector<std::string> names;
};

const FilterRow kFilterRows[] = {
    {"ExtensionsInAnyCase", {"--ext", "TXT,jpg"}, {"notes.txt", "photo.JPG"}},
    {"APartOfAnExtension", {"--ext", "pd"}, {}},
    {"ExtensionsWithTheirDots", {"--ext", ".PDF,.txt"}, {"r\u00e9sum\u00e9.pdf", "notes.txt"}},
    {"LargerThan2", {"--larger-than", "2"}, {"r\u00e9sum\u00e9.pdf"}},
    {"LargerThan3", {"--larger-than", "3"}, {}},
    {"SizeAndExtension", {"--larger-than", "0", "--ext", "jpg"}, {"photo.JPG"}},
    {"SizeAndExtensionBothNeeded", {"--larger-than", "1", "--ext", "jpg"}, {}},
};

class ListFilters : public ::testing::TestWithParam<FilterRow> {};

TEST_P(ListFilters, ChooseTheRows) {
  ScratchDir dir;
  WriteFile(dir.Path("m.mbox"), ListingMbox());
  std::vector<std::string> args = GetParam().filters;
  args.insert(args.begin(), "--list");
  args.push_back("m.mbox");
  const ToolResult r = RunToolOn("m.mbox", args, dir);
  // Stops here on failure, since the output of a failed run would only give misleading differences
  // in the names.
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::string> names;
  const std::vector<std::string> rows = Lines(r.out);
  // Starts at 1 to pass over the header row. With no output at all the loop does not run and names
  // stays empty.
  for (std::size_t i = 1; i < rows.size(); ++i) {
    std::size_t at = 0;
    // Steps past five tabs (message, date, sender, recipient, subject), which leaves at on the
    // first character of the name column. This relies on the row having its tabs: a failed find
    // returns npos, and adding 1 wraps at back to 0.
    for (int tab = 0; tab < 5; ++tab) at = rows[i].find('\t', at) + 1;
    names.push_back(rows[i].substr(at, rows[i].find('\t', at) - at));
  }
  EXPECT_EQ(names, GetParam().names);
}

// Within this namespace, testing means vantrel::testing, where RowName lives. GoogleTest's own
// names therefore need the leading colons.
INSTANTIATE_TEST_SUITE_P(BatchList, ListFilters, ::testing::ValuesIn(kFilterRows),
                         testing::RowName());

// The runs share one folder on purpose: the numbers expected later depend on the files that
// earlier runs left in out, so the steps cannot be reordered or split up.
TEST(BatchDetach, NumbersNamesThatAreTakenAndNeverOverwrites) {
  ScratchDir dir;
  WriteFile(dir.Path("m.mbox"), CollisionsMbox());
  fs::create_directory(dir.Path("out"));
  // Takes the plain name before the first run, so the mail's two photos become (2) and (3) instead
  // of photo.jpg and (2).
  WriteFile(dir.Path("out/photo.jpg"), "older file");

  ToolResult r = RunToolOn("m.mbox", {"--detach", "out", "--quiet", "m.mbox"}, dir);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadFile(dir.Path("out/photo.jpg")), "older file");
  EXPECT_EQ(ReadFile(dir.Path("out/photo (2).jpg")), "first photo");
  EXPECT_EQ(ReadFile(dir.Path("out/photo (3).jpg")), "second photo");
  EXPECT_EQ(ReadFile(dir.Path("out/archive.tar.gz")), "archive");
  EXPECT_EQ(ReadFile(dir.Path("out/escape.txt")), "escape");  // no way out of the folder
  EXPECT_FALSE(fs::exists(dir.Path("escape.txt")));
  EXPECT_EQ(ReadFile(dir.Path("out/README")), "readme");

  // A second run finds every name taken; the folder is created when missing.
  r = RunToolOn("m.mbox", {"--detach", "out", "--quiet", "m.mbox"}, dir);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // photo.jpg, (2) and (3) exist by now, so the first free number is 4.
  EXPECT_EQ(ReadFile(dir.Path("out/photo (4).jpg")), "first photo");
  // The number goes before the last extension only, giving "archive.tar (2).gz". A name without a
  // dot, such as README, gets it at the end.
  EXPECT_EQ(ReadFile(dir.Path("out/archive.tar (2).gz")), "archive");
  EXPECT_EQ(ReadFile(dir.Path("out/README (2)")), "readme");
  // A dangling link is a taken name too: saving through it would write outside the folder.
  fs::remove(dir.Path("out/README"));
  // The target is resolved from out, so it means a file outside beside that folder, which does not
  // exist. The old README has to be removed first because create_symlink fails on a name in use.
  fs::create_symlink("../outside", dir.Path("out/README"));
  r = RunToolOn("m.mbox", {"--detach", "out", "--quiet", "m.mbox"}, dir);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(fs::exists(dir.Path("outside")));
  // The link holds README and the second run left README (2), so the next free name is README (3).
  EXPECT_EQ(ReadFile(dir.Path("out/README (3)")), "readme");

  // Neither new nor new/sub exists, so both levels must be created. The names there are free
  // again, and the first photo keeps its plain name.
  r = RunToolOn("m.mbox", {"--detach", "new/sub", "--quiet", "m.mbox"}, dir);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadFile(dir.Path("new/sub/photo.jpg")), "first photo");
}

// One command line and its outcome. In the table, status 0 is success, 1 a faulty command line or
// decisions file, 2 a mail file that cannot be read or a new file that cannot be made, and 3 a
// finished run in which attachments could not be detached.
struct ExitCase {
  const char* name;
  const char* mail;  // checked unchanged afterwards when it exists
  std::vector<std::string> args;
  int exitCode;
  std::vector<std::string> messages;  // each must appear on standard error
};

// A failure names the case, not the bytes of its record.
void PrintTo(const ExitCase& c, std::ostream* os) {
  *os << c.name;
}

class BatchExit : public ::testing::TestWithParam<ExitCase> {};

// Lays out the same files for each case, so a case is plain data and a new one may need another
// file here. The status also selects further checks on what was left on disk.
TEST_P(BatchExit, StatusAndMessage) {
  const ExitCase& c = GetParam();
  ScratchDir dir;
  WriteFile(dir.Path("m.mbox"), CollisionsMbox());
  // The new file's name is the mail file's with its extension replaced by .new. For a mail file
  // already called Inbox.new, that is the mail file itself.
  WriteFile(dir.Path("Inbox.new"), CollisionsMbox());
  WriteFile(dir.Path("my.note.txt"), "hello\n");
  WriteFile(dir.Path("taken.jpg"), "keep me");
  WriteFile(dir.Path("a-file"), "in the way");
  WriteFile(dir.Path("bad-decisions.txt"), "keep\nexplode\n");
  // One line for a mail with five attachments: the first is to be saved over an existing file, and
  // those without a line are kept.
  WriteFile(dir.Path("taken-decisions.txt"), "detach " + dir.Path("taken.jpg") + "\n");
  fs::create_directory(dir.Path("blocked"));
  // A folder already holds the name the new file would get, so creating that file fails.
  fs::create_directory(dir.Path("blocked/m.new"));
  fs::copy_file(dir.Path("m.mbox"), dir.Path("blocked/m.mbox"));

  // RunToolOn compares the mail file before and after the run, which needs a file to exist. The
  // case with absent.mbox goes through RunTool instead.
  const ToolResult r =
      fs::exists(dir.Path(c.mail)) ? RunToolOn(c.mail, c.args, dir) : RunTool(c.args, dir);

  EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
  for (const std::string& m : c.messages) {
    EXPECT_TRUE(Contains(r.err, m));
  }
  if (c.exitCode == 1) {
    EXPECT_FALSE(fs::exists(dir.Path("m.new"))) << "nothing may be written";
  }
  // Status 3 does not stop the run: the new file is still written. An attachment that could not be
  // saved must stay in the mail, so in both such cases m.new equals the input.
  if (c.exitCode == 3) {
    EXPECT_EQ(ReadFile(dir.Path("taken.jpg")), "keep me");
    EXPECT_EQ(ReadFile(dir.Path("m.new")), CollisionsMbox()) << "every attachment is kept";
  }
}

// The messages are fragments, and a case with several needs them all. "No such file" is the
// system's own error text, while the other fragments fix the tool's wording.
const ExitCase kExitCases[] = {
    {"done", "m.mbox", {"--keep", "m.mbox"}, 0, {"1 messages, 5 attachments: 5 kept"}},
    {"unknown option", "m.mbox", {"--bogus", "m.mbox"}, 1, {"unknown option --bogus", "--help"}},
    {"two modes", "m.mbox", {"--keep", "--delete", "m.mbox"}, 1, {"only one of"}},
    {"no mail file", "m.mbox", {"--delete"}, 1, {"no MAILFILE"}},
    {"decisions for two mail files",
     "m.mbox",
     {"--decisions", "taken-decisions.txt", "m.mbox", "blocked/m.mbox"},
     1,
     {"--decisions goes with one mail file"}},
    {"no jobs", "m.mbox", {"--jobs", "0", "m.mbox"}, 1, {"--jobs needs a whole number"}},
    {"backup without replace", "m.mbox", {"--backup", "b", "m.mbox"}, 1, {"goes with --replace"}},
    {"replace a listing", "m.mbox", {"--list", "--replace", "m.mbox"}, 1, {"nothing to --replace"}},
    {"size not a number", "m.mbox", {"--larger-than", "ten", "m.mbox"}, 1, {"\"ten\""}},
    {"detach without folder", "m.mbox", {"--detach"}, 1, {"--detach needs a path"}},
    {"unknown decision",
     "m.mbox",
     {"--decisions", "bad-decisions.txt", "m.mbox"},
     1,
     {"bad-decisions.txt, line 2", "explode"}},
    {"decisions file missing",
     "m.mbox",
     {"--decisions", "absent.txt", "m.mbox"},
     1,
     {"absent.txt", "No such file"}},
    {"mail file missing", "absent.mbox", {"absent.mbox"}, 2, {"absent.mbox", "No such file"}},
    {"not an mbox file", "my.note.txt", {"my.note.txt"}, 2, {"my.note.txt is not in Mbox format"}},
    {"new file is the mail file",
     "Inbox.new",
     {"Inbox.new"},
     2,
     {"Inbox.new", "would be the mail file"}},
    {"new file cannot be created",
     "blocked/m.mbox",
     {"blocked/m.mbox"},
     2,
     {"blocked/m.new", "cannot be created"}},
    {"detach path exists",
     "m.mbox",
     {"--decisions", "taken-decisions.txt", "m.mbox"},
     3,
     {"taken.jpg already exists", "kept", "1 attachments could not be detached"}},
    {"detach folder is a file",
     "m.mbox",
     {"--detach", "a-file", "m.mbox"},
     3,
     {"cannot create the folder a-file"}},
};

// GoogleTest accepts only letters, digits and underscores in these names, so "two modes" becomes
// two_modes. Names must stay distinct after that change.
INSTANTIATE_TEST_SUITE_P(Cases, BatchExit, ::testing::ValuesIn(kExitCases), [](const auto& info) {
  std::string name = info.param.name;
  // The cast matters because isalnum is undefined for a negative char, which a byte above 127 can
  // be.
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
});

TEST(BatchOutput, HelpVersionAndQuiet) {
  ScratchDir dir;
  WriteFile(dir.Path("m.mbox"), CollisionsMbox());
  ToolResult r = RunTool({"--help"}, dir);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(Contains(r.out, "Usage: vantrel-batch [--list | --keep | --delete | --detach DIR"));
  r = RunTool({"--version"}, dir);
  EXPECT_EQ(r.exitCode, 0);
  // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
  // version itself open.
  EXPECT_EQ(r.out.rfind("vantrel-batch ", 0), 0u) << r.out;

  // Two of the five attachments are .jpg photos, hence 2 deleted and 3 kept.
  r = RunToolOn("m.mbox", {"--delete", "--ext", "jpg", "m.mbox"}, dir);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(Contains(r.err, "1 messages, 5 attachments: 3 kept, 2 deleted, 0 detached"));
  EXPECT_TRUE(Contains(r.err, "new file"));
  // The size is read from disk after the run, so the summary must report what was really written.
  EXPECT_TRUE(Contains(r.err, std::to_string(fs::file_size(dir.Path("m.new"))) + " bytes"));
  r = RunToolOn("m.mbox", {"--delete", "--quiet", "m.mbox"}, dir);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "");
}

// --account NAME takes its server and secret from the accounts the window set up: only in
// the build with the window, and never with another source of a secret.
TEST(BatchOptions, AccountSetUpInTheWindow) {
  ScratchDir dir;
  // INBOX names a mailbox, not a local file, so RunTool is used. The account name contains spaces
  // and is passed as a single argument.
  ToolResult r = RunTool({"--list", "--account", "Nowhere at all", "INBOX"}, dir);
#ifdef VANTREL_WITH_ACCOUNTS
  EXPECT_EQ(r.exitCode, 76);
  EXPECT_TRUE(Contains(r.err, "--account Nowhere at all: no account \"Nowhere at all\" is set up"));
#else
  // Without the accounts the option is a command line error, and the message must also offer
  // --password-command as another way to give the secret.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Contains(r.err, "--account needs the build with the window"));
  EXPECT_TRUE(Contains(r.err, "--password-command CMD"));
#endif
  // Refused with status 1 in either build: a second source for the secret, a list of accounts
  // besides the one named, a URL that brings its own server, and an option without its value.
  const std::vector<std::vector<std::string>> refused = {
      {"--list", "--account", "A", "--password-command", "echo x"},
      {"--list", "--account", "A", "--accounts", "list.txt"},
      {"--list", "--account", "A", "imaps://me@example.org/INBOX"},
      {"--list", "--account"},
  };
  for (const auto& args : refused) {
    r = RunTool(args, dir);
    EXPECT_EQ(r.exitCode, 1) << args.back();
    // The text checked is also the start of "--accounts", so this shows that the message concerns
    // these options, not which of the two it names.
    EXPECT_TRUE(Contains(r.err, "--account")) << r.err;
  }
}

}  // namespace
}  // namespace vantrel::testing
