// The winmail.dat reader: libytnef in the helper process, what it hands back, and how the
// reader stands a helper that fails in every way a process can.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "child_tnef_reader.h"
#include "named_rows.h"
#include "tnef_mail.h"

namespace vantrel {
namespace {

using testing::Fixture;
using testing::LfOnly;
using testing::RowName;

// Checks the reader from the outside in. Real fixtures go through the reader that MakeTnefReader
// gives, and their names, sizes and text are held against tables and extracted files. Then shell
// scripts take the helper's place and crash, hang or answer nonsense, each of which has to come
// back as a reading without Contents and with a Problem that tells why. Last, the records a helper
// answers with are written and parsed directly, without a process, to pin down what counts as a
// whole answer.
struct FileRow {
  const char* name;
  std::size_t bytes;
};

struct FixtureRow {
  const char* name;
  const char* fixture;
  // Empty when the winmail.dat holds no text, as in two-files.tnef.
  const char* bodyType;
  std::vector<FileRow> files;
  bool calendarItem;
};

const FixtureRow kFixtures[] = {
    {"TwoFilesWithoutText", "two-files.tnef", "", {{"AUTHORS", 244}, {"README", 893}}, false},
    {"CompressedRtf", "long-filename.tnef", "text/rtf", {{"allproductsmar2000.dat", 279}}, false},
    {"FilesWithoutLongNames",
     "missing-filenames.tnef",
     "text/rtf",
     {{"generpts.src", 61210},
      {"TechlibDEC99.doc", 33792},
      {"TechlibDEC99-JAN00.doc", 34304},
      {"TechlibNOV99.doc", 33792}},
     false},
    {"HtmlAndAUnicodeName", "unicode-mapi-attr.tnef", "text/html", {{"example.dat", 1024}}, false},
    {"Appointment", "triples.tnef", "text/rtf", {}, true},
    {"HtmlOnly", "body.tnef", "text/html", {}, false},
};

class ReadsFixture : public ::testing::TestWithParam<FixtureRow> {};

TEST_P(ReadsFixture, FilesNamesSizesAndText) {
  const FixtureRow& row = GetParam();
  const TnefReading reading = tnef::MakeTnefReader()->Read(Fixture(row.fixture));
  // Contents is dereferenced next, so the test has to stop here when there is none; the message
  // then shows the reader's reason.
  ASSERT_TRUE(reading.Contents) << reading.Problem;
  const TnefContents& contents = *reading.Contents;
  EXPECT_EQ(contents.BodyType, row.bodyType);
  EXPECT_EQ(contents.IsCalendarItem(), row.calendarItem);
  // Stops on a different count, since the loop indexes both lists by the same i.
  ASSERT_EQ(contents.Files.size(), row.files.size());
  for (std::size_t i = 0; i < row.files.size(); ++i) {
    EXPECT_EQ(contents.Files[i].Name, row.files[i].name);
    EXPECT_EQ(contents.Files[i].Data.size(), row.files[i].bytes) << row.files[i].name;
  }
}

INSTANTIATE_TEST_SUITE_P(Tnef, ReadsFixture, ::testing::ValuesIn(kFixtures), RowName());

TEST(TnefReader, TextAndFilesAreThoseTheFixturesSourceExtracted) {
  const auto reader = tnef::MakeTnefReader();
  const TnefReading html = reader->Read(Fixture("unicode-mapi-attr.tnef"));
  ASSERT_TRUE(html.Contents) << html.Problem;
  EXPECT_EQ(html.Contents->BodyCharset, "us-ascii");
  // The stored text has LF line ends, so the body is brought to them first; the file's data below
  // is compared as it is.
  EXPECT_EQ(LfOnly(html.Contents->Body), Fixture("unicode-mapi-attr/message.html"));
  EXPECT_EQ(html.Contents->Files[0].Data, Fixture("unicode-mapi-attr/example.dat"));

  const TnefReading rtf = reader->Read(Fixture("long-filename.tnef"));
  ASSERT_TRUE(rtf.Contents) << rtf.Problem;
  // The RTF is not held against a stored file: its first six characters and one string from
  // further in stand for the whole.
  EXPECT_EQ(rtf.Contents->Body.substr(0, 6), "{\\rtf1");
  EXPECT_NE(rtf.Contents->Body.find("msimpson@numega.com"), std::string::npos);
  EXPECT_EQ(LfOnly(rtf.Contents->Files[0].Data), Fixture("long-filename/allproductsmar2000.dat"));
}

TEST(TnefReader, WhatLibytnefRefusesIsToldWithItsReason) {
  const auto reader = tnef::MakeTnefReader();
  const TnefReading refused = reader->Read(Fixture("data-before-name.tnef"));
  EXPECT_FALSE(refused.Contents);
  EXPECT_EQ(refused.Problem, "its data ends too early");
  // Nothing at all, text that is no TNEF, and a real winmail.dat cut at 200 bytes, before its
  // files of 244 and 893 bytes can be complete. The wording of the reason is left open; it just
  // may not be empty.
  for (const std::string& bytes :
       {std::string(), std::string("no TNEF at all\n"), Fixture("two-files.tnef").substr(0, 200)}) {
    const TnefReading reading = reader->Read(bytes);
    EXPECT_FALSE(reading.Contents) << bytes.size();
    EXPECT_FALSE(reading.Problem.empty());
  }
}

// A helper program of the test's own: a shell script in the scratch folder.
std::string Helper(const testing::ScratchDir& dir, const std::string& script) {
  const std::string path = dir.Path("helper");
  testing::WriteFile(path, "#!/bin/sh\n" + script);
  // The reader starts this file as a program, so it needs the execute bit.
  chmod(path.c_str(), 0755);
  return path;
}

TEST(TnefReader, AHelperThatFailsNeverTakesTheRun) {
  struct Row {
    const char* script;
    const char* problem;
  };
  // The 'html 99' row announces 99 bytes and sends none. Of two lines on standard error the last
  // becomes the reason, and a helper that fails silently gets a general one.
  const Row rows[] = {
      {"kill -SEGV $$\n", "the reading of it stopped on signal 11"},
      {"cat >/dev/null; sleep 30\n", "its reading took too long"},
      // Its outputs closed, still running.
      {"exec >&- 2>&-; sleep 30\n", "its reading took too long"},
      {"echo 'html 99'\n", "its reading gave no usable answer"},
      {"echo 'libytnef said this' >&2; echo 'and its reason' >&2; exit 1\n", "and its reason"},
      {"exit 3\n", "it cannot be read"},
      // Printing more than a winmail.dat can hold, without end.
      {"yes\n", "its reading gave more than it can hold"},
  };
  testing::ScratchDir dir;
  for (const Row& row : rows) {
    // Half a second against scripts that sleep for 30: it is the reader's limit that ends them.
    // The endless output of yes has to pass the size limit within that time too, or the problem
    // would read as taking too long.
    tnef::ChildTnefReader reader(Helper(dir, row.script), std::chrono::milliseconds(500));
    // Just the script with cat reads its input; the others end or run on with it unread, and that
    // must not upset the reader.
    const TnefReading reading = reader.Read(Fixture("two-files.tnef"));
    EXPECT_FALSE(reading.Contents) << row.script;
    EXPECT_EQ(reading.Problem, row.problem) << row.script;
  }
  // No program at this path: failing to start is told apart from failing to read.
  const TnefReading missing = tnef::ChildTnefReader(dir.Path("none")).Read("x");
  EXPECT_FALSE(missing.Contents);
  EXPECT_NE(missing.Problem.find("could not be started"), std::string::npos) << missing.Problem;
}

TEST(TnefRecords, MeetingRequestsAndAppointmentsAreCalendarItems) {
  // The class may come under either tag. "IPM.Microsoft" alone decides nothing, as it begins both
  // the meeting requests and the plain note.
  const struct {
    const char* tag;
    const char* messageClass;
    bool calendar;
  } rows[] = {
      {"class", "IPM.Microsoft Schedule.MtgReq", true},
      {"class", "IPM.Microsoft Schedule.MtgCncl", true},
      {"mapi-class", "IPM.Schedule.Meeting.Request", true},
      {"class", "IPM.Appointment", true},
      {"class", "IPM.Microsoft Mail.Note", false},
      {"mapi-class", "IPM.Note", false},
  };
  for (const auto& row : rows) {
    std::string records;
    AppendTnefRecord(records, row.tag, row.messageClass);
    const std::optional<TnefContents> read = ParseTnefRecords(records);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->IsCalendarItem(), row.calendar) << row.messageClass;
  }
}

TEST(TnefRecords, CutShortOrMalformedIsNoAnswer) {
  std::string records;
  // Where each record ends, for telling the cuts that leave whole records from those that split
  // one.
  std::vector<std::size_t> recordEnds;
  auto append = [&](std::string_view tag, std::string_view bytes) {
    AppendTnefRecord(records, tag, bytes);
    recordEnds.push_back(records.size());
  };
  append("class", "IPM.Note");
  // A tag the parser does not know is skipped and does not spoil the answer.
  append("later-tag", "passed over");
  append("text8", "plain");
  append("text-charset", "koi8-r");
  append("rtf", "{\\rtf1}");
  append("file8", "caf\xE9\x01.doc");
  // The length is given because the bytes hold a NUL, where a plain literal would end. The LF
  // inside shows that data is taken by its length and not up to a line end.
  append("data", std::string("a\0\nb", 4));
  const std::optional<TnefContents> read = ParseTnefRecords(records);
  ASSERT_TRUE(read);
  // RTF before the plain text; an 8-bit name read as windows-1252, its control character
  // masked.
  EXPECT_EQ(read->BodyType, "text/rtf");
  // The koi8-r belonged to the plain text, which the RTF displaced, so no charset is left.
  EXPECT_EQ(read->BodyCharset, "");
  ASSERT_EQ(read->Files.size(), 1u);
  EXPECT_EQ(read->Files[0].Name, "caf\xC3\xA9_.doc");
  EXPECT_EQ(read->Files[0].Data, std::string("a\0\nb", 4));
  // An answer may stop after any whole record, even between a file's name and its data, but
  // nowhere inside one. The uncut answer was read above, so the loop ends one byte before it.
  for (std::size_t cut = 1; cut < records.size(); ++cut) {
    const bool whole = std::find(recordEnds.begin(), recordEnds.end(), cut) != recordEnds.end();
    EXPECT_EQ(ParseTnefRecords(records.substr(0, cut)).has_value(), whole) << cut;
  }
  // A record is a tag, a length, LF, that many bytes and another LF. Here 5 bytes are announced
  // and 4 are left, the last LF counted in.
  EXPECT_FALSE(ParseTnefRecords("html 5\nabc\n"));
  EXPECT_FALSE(ParseTnefRecords("html x\nabc\n"));
  // The length fits, but an X stands where the closing LF belongs.
  EXPECT_FALSE(ParseTnefRecords("html 3\nabcX"));
}

}  // namespace
}  // namespace vantrel
