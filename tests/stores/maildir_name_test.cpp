// Maildir file names as mail programs write them: the info after ":2," (";2," and "!2,"
// where ':' is not allowed), size fields, and the new names a replaced message takes.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "maildir_name.h"
#include "named_rows.h"
#include "scratch_dir.h"

namespace vantrel::stores {
namespace {

struct NameCase {
  const char* what;
  const char* name;
  const char* unique;
  const char* fields;
  char separator;
  const char* info;
  bool trashed;
};

class MaildirNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(MaildirNames, SplitIntoUniquePartFieldsAndFlags) {
  const NameCase& c = GetParam();
  const MaildirName parsed = ParseMaildirName(c.name);
  EXPECT_EQ(parsed.unique, c.unique);
  EXPECT_EQ(parsed.fields, c.fields);
  EXPECT_EQ(parsed.separator, c.separator);
  EXPECT_EQ(parsed.info, c.info);
  EXPECT_EQ(parsed.Trashed(), c.trashed);
}

INSTANTIATE_TEST_SUITE_P(
    AsWritten, MaildirNames,
    ::testing::Values(
        NameCase{"Dovecot", "1798189001.M78783P18854.vm,S=48,W=53:2,S",
                 "1798189001.M78783P18854.vm", ",S=48,W=53", ':', "S", false},
        NameCase{"Python's mailbox, a message just delivered", "1798188929.M503295P14471Q9.vm",
                 "1798188929.M503295P14471Q9.vm", "", '\0', "", false},
        // Dovecot's and mbsync's forms where ':' is not allowed
        NameCase{"semicolon", "100.M1P1.host,S=10;2,RS", "100.M1P1.host", ",S=10", ';', "RS",
                 false},
        NameCase{"exclamation mark", "101.M2P1.host!2,FT", "101.M2P1.host", "", '!', "FT", true},
        NameCase{"no flags yet, a host name that holds an escaped colon", "102.M3P1.a\\072b:2,",
                 "102.M3P1.a\\072b", "", ':', "", false}),
    [](const ::testing::TestParamInfo<NameCase>& info) {
      return vantrel::testing::IdentifierOf(info.param.what);
    });

TEST(FreshMaildirName, KeepsFlagsAndSeparatorAndWritesTheSizesOfTheNewMessage) {
  const MaildirName original = ParseMaildirName("100.M1P1.host,S=5000,W=5100,X=1;2,RS");
  const std::string name = FreshMaildirName(original, {1200, 1240});
  EXPECT_TRUE(
      std::regex_match(name, std::regex(R"(\d+\.M\d+P\d+Q\d+\.[^,:;!/]+,S=1200,W=1240;2,RS)")))
      << name;
  EXPECT_NE(FreshMaildirName(original, {1200, 1240}), name) << "two deliveries, one name";
  // Without size fields, none are added; without info, none is added.
  const std::string plain = FreshMaildirName(ParseMaildirName("103.M4P1.host"), {1, 1});
  EXPECT_EQ(plain.find_first_of(",:;!"), std::string::npos) << plain;
  EXPECT_EQ(NameWithSizes(original, {1200, 1240}), "100.M1P1.host,X=1,S=1200,W=1240;2,RS");
}

// A name at the file system's limit whose size grows by a digit: the unique part is cut and
// marked with a digest of it, the fields and flags stay whole.
TEST(NameWithSizes, FitsTheFileSystemsLimitByShorteningTheUniquePartOnly) {
  const std::string fields = ",S=999,W=1020:2,RS";
  const std::string unique = "1700000000.M1P1." + std::string(255 - 16 - fields.size(), 'h');
  ASSERT_EQ((unique + fields).size(), kMaildirNameMax);
  const std::string name = NameWithSizes(ParseMaildirName(unique + fields), {1000, 1021});
  EXPECT_EQ(name.size(), kMaildirNameMax);
  const MaildirName parsed = ParseMaildirName(name);
  EXPECT_EQ(parsed.fields, ",S=1000,W=1021");
  EXPECT_EQ(parsed.separator, ':');
  EXPECT_EQ(parsed.info, "RS");
  EXPECT_TRUE(std::regex_match(parsed.unique, std::regex(R"(1700000000\.M1P1\.h+\.[0-9a-f]{16})")))
      << parsed.unique;
  // Another long unique part that begins alike gives another name; a name that fits stays.
  std::string other = unique;
  other.back() = 'x';
  EXPECT_NE(NameWithSizes(ParseMaildirName(other + fields), {1000, 1021}), name);
  EXPECT_EQ(NameWithSizes(ParseMaildirName(unique + fields), {998, 1019}),
            unique + ",S=998,W=1019:2,RS");
  // A fresh name keeps long flags (Dovecot's keyword letters) whole too.
  const std::string flags(200, 'a');
  const std::string fresh =
      FreshMaildirName(ParseMaildirName("1.M1P1.host,S=5:2," + flags), {123456, 123999});
  EXPECT_LE(fresh.size(), kMaildirNameMax);
  EXPECT_EQ(ParseMaildirName(fresh).info, flags) << fresh;
  EXPECT_EQ(ParseMaildirName(fresh).fields, ",S=123456") << fresh;
}

TEST(MeasureMessageFile, CountsEachLineFeedWithoutCarriageReturnAsTwoBytesForW) {
  vantrel::testing::ScratchDir dir;
  vantrel::testing::WriteFile(dir.Path("m"), "a\nb\r\nc\n\rd");
  MessageSizes sizes;
  ASSERT_TRUE(MeasureMessageFile(dir.Path("m"), sizes));
  EXPECT_EQ(sizes.bytes, 9);
  EXPECT_EQ(sizes.withCrLf, 11);
  EXPECT_FALSE(MeasureMessageFile(dir.Path("missing"), sizes));
}

}  // namespace
}  // namespace vantrel::stores
