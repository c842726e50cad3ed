// Each option that takes a value, refused without one (and, where an empty value means
// nothing, with an empty one), with the exact words of the refusal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch_harness.h"
#include "named_rows.h"

namespace vantrel::testing {
namespace {

// One command line that must be refused, and the message that refuses it. A row holds everything
// the test needs, so a new option with a value is covered by adding a row.
struct RefusedValue {
  const char* name;
  // The arguments as passed, in order. {"--jobs"} ends the line with no value at all, while
  // {"--jobs", ""} gives a value that is empty; the two can have different messages, so they are
  // separate rows.
  std::vector<std::string> args;
  std::string error;  // the line after "vantrel-batch: "
};

// Holds no state of its own: each row runs as a separate test, so one wrong message does not hide
// the others.
class OptionValue : public ::testing::TestWithParam<RefusedValue> {};

TEST_P(OptionValue, IsRefusedWithItsMessage) {
  const RefusedValue& c = GetParam();
  // The folder stays empty. Even the row that names m.mbox has no such file, so the refusal has to
  // come from the arguments alone.
  ScratchDir dir;
  const ToolResult r = RunTool(c.args, dir);
  // These checks are EXPECT, not ASSERT, so a failing row shows its exit code, error text and
  // output together.
  EXPECT_EQ(r.exitCode, 1);
  // The whole error text is compared, so a second complaint or a changed hint fails too. For
  // {"--jobs", "2x"} it is the prefix, then --jobs needs a whole number of at least 1, not "2x",
  // then the hint line.
  EXPECT_EQ(r.err, "vantrel-batch: " + c.error + "\nTry 'vantrel-batch --help' for more.\n");
  EXPECT_EQ(r.out, "");
}

// Where the value is parsed, the message quotes what was given: --larger-than alone asks for a
// number of KB, but with "" it ends in not "". The last two rows do not lack a value. In one,
// --backup takes --replace as its path, so no --replace is left for it to go with; in the other,
// "--" makes --bogus an operand, so the complaint is about --list with --replace and not about an
// unknown option.
const RefusedValue kRefusedValues[] = {
    {"detach", {"--detach"}, "--detach needs a path"},
    {"detach empty", {"--detach", ""}, "--detach needs a path"},
    {"decisions", {"--decisions"}, "--decisions needs a path"},
    {"decisions empty", {"--decisions", ""}, "--decisions needs a path"},
    // The missing value is told before the second mode.
    {"detach after a mode", {"--list", "--detach"}, "--detach needs a path"},
    {"larger than", {"--larger-than"}, "--larger-than needs a number of KB"},
    {"larger than empty",
     {"--larger-than", ""},
     "--larger-than needs a whole number of KB, not \"\""},
    {"ext", {"--ext"}, "--ext needs a comma-separated list of extensions"},
    {"ext empty", {"--ext", ""}, "--ext needs a comma-separated list of extensions"},
    {"ext only commas", {"--ext", ",,"}, "--ext needs a comma-separated list of extensions"},
    {"older than", {"--older-than"}, "--older-than needs an age such as 90d"},
    {"older than empty",
     {"--older-than", ""},
     "--older-than needs a number with d, w, m or y, not \"\""},
    {"before", {"--before"}, "--before needs a day"},
    {"before empty", {"--before", ""}, "--before needs a day as YYYY-MM-DD, not \"\""},
    {"from", {"--from"}, "--from needs a text"},
    {"from empty", {"--from", ""}, "--from needs a text"},
    {"to", {"--to"}, "--to needs a text"},
    {"to empty", {"--to", ""}, "--to needs a text"},
    {"placeholders", {"--placeholders"}, "--placeholders needs thunderbird or listing"},
    {"placeholders other",
     {"--placeholders", "none"},
     "--placeholders needs thunderbird or listing"},
    {"name template",
     {"--name-template"},
     "--name-template needs a template such as {date:%Y}/{name}"},
    {"jobs", {"--jobs"}, "--jobs needs a number of mail files"},
    {"jobs empty", {"--jobs", ""}, "--jobs needs a whole number of at least 1, not \"\""},
    {"jobs trailing text",
     {"--jobs", "2x"},
     "--jobs needs a whole number of at least 1, not \"2x\""},
    {"backup", {"--backup"}, "--backup needs a path"},
    {"backup empty", {"--backup", ""}, "--backup needs a path"},
    {"password command", {"--password-command"}, "--password-command needs a value"},
    {"password command empty", {"--password-command", ""}, "--password-command needs a value"},
    {"oauth2 token command", {"--oauth2-token-command"}, "--oauth2-token-command needs a value"},
    {"ca file", {"--ca-file", ""}, "--ca-file needs a value"},
    {"admin user", {"--admin-user"}, "--admin-user needs a value"},
    {"admin password file", {"--admin-password-file"}, "--admin-password-file needs a value"},
    {"admin password command",
     {"--admin-password-command"},
     "--admin-password-command needs a value"},
    {"account", {"--account"}, "--account needs the name of an account"},
    {"account empty", {"--account", ""}, "--account needs the name of an account"},
    {"restore backup", {"--restore-backup"}, "--restore-backup needs the backup's path"},
    {"restore", {"--restore"}, "--restore needs the folder the files were detached into"},
    {"message id",
     {"--message-id", ""},
     "--message-id needs a Message-ID such as <1234@example.org>"},
    {"relink", {"--relink"}, "--relink needs the folder's old and new paths"},
    {"relink one path", {"--relink", "old"}, "--relink needs the folder's old and new paths"},
    {"relink empty new", {"--relink", "old", ""}, "--relink needs the folder's old and new paths"},
    {"accounts", {"--accounts"}, "--accounts needs a path"},
    {"accounts empty", {"--accounts", ""}, "--accounts needs a path"},
    {"report json", {"--report-json"}, "--report-json needs a path"},
    {"summarise", {"--summarise", ""}, "--summarise needs a path"},
    {"index", {"--index"}, "--index needs a line number, from 0"},
    {"index empty", {"--index", ""}, "--index needs a line number, from 0"},
    {"throttle wait", {"--throttle-wait"}, "--throttle-wait needs a number of seconds"},
    // A value is taken as it stands, even when it looks like an option.
    {"value that looks like an option",
     {"--backup", "--replace", "m.mbox"},
     "--backup goes with --replace or an IMAP server"},
    {"option after the end of options",
     {"--list", "--replace", "--", "--bogus"},
     "--list writes nothing, so there is nothing to --replace"},
};

// GoogleTest accepts only letters, digits and underscores in a test's name and wants each name
// once in a suite, so rows need distinct names.
INSTANTIATE_TEST_SUITE_P(Rows, OptionValue, ::testing::ValuesIn(kRefusedValues), RowName());

}  // namespace
}  // namespace vantrel::testing
