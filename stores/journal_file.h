// The one line format of every store's journal. Its first line names the format, its
// version and the kind of journal ("vantrel-journal 1 imap-rewrite"); each line after it is
// one step of one message: the step's name, then its fields, separated by a blank, each a
// token of printable ASCII (percent-encoded, "-" for an empty field). A line is complete
// only with its line end: the last line of a journal cut by a crash is a step that did not
// happen. Journals of the formats before this one have other first lines; each kind of
// journal reads its own older formats from the text handed back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::stores {

inline constexpr std::string_view kJournalFormatName = "vantrel-journal";
inline constexpr int kJournalFormatVersion = 1;

// One line: a step of one message. The entries of the stores' journals are written as such
// lines and read back from them.
struct JournalLine {
  std::string step;
  std::vector<std::string> fields;
  bool operator==(const JournalLine&) const = default;
};

// What a journal file holds.
struct JournalContents {
  enum class Format { Missing, Current, Older };
  Format format = Format::Missing;
  std::vector<JournalLine> lines;  // of the current format
  std::string text;                // an older format's whole text, for its own reader
};

class JournalFile {
 public:
  JournalFile(std::string path, std::string kind)
      : path_(std::move(path)), kind_(std::move(kind)) {}

  const std::string& Path() const { return path_; }
  // Reads the journal without following a link at its name or waiting on a FIFO there (the
  // journal may lie in a folder others can write); anything but a regular file is none.
  // False, with the reason, for a damaged line, another kind, or a newer version.
  bool Read(JournalContents& out, std::string& error) const;
  // Appends lines, the first line of the format before them when the journal is new; with
  // `durable` they are on the disk when it returns (a new journal always is, with its name).
  // Something else at the journal's name (a link, a FIFO) is not the journal: the name goes,
  // never followed, and the journal is made anew. A journal of an older format is never
  // appended to: it is written anew first (WriteAnew).
  bool Append(const std::vector<JournalLine>& lines, bool durable, std::string& error);
  bool Append(const JournalLine& line, bool durable, std::string& error) {
    return Append(std::vector<JournalLine>{line}, durable, error);
  }
  // Replaces the journal by one of this format holding `lines` (those of an older format read
  // back), on the disk before it takes the journal's name.
  bool WriteAnew(const std::vector<JournalLine>& lines, std::string& error);
  void Remove();

 private:
  std::string FirstLine() const;

  std::string path_;
  std::string kind_;
  // Whether the journal's first line was found to be this format's, by this object's last
  // append: a journal is only ever written anew by its own run.
  bool headChecked_ = false;
};

// A text as a token of printable ASCII without blanks, ';' or '%' of its own (percent-encoded),
// and back; nothing for a broken encoding.
std::string PercentEncodedToken(std::string_view text);
std::optional<std::string> PercentDecodedToken(std::string_view token);

// A field as a journal token and back: "-" stands for an empty field.
std::string JournalToken(std::string_view text);
std::optional<std::string> JournalTokenText(std::string_view token);
// A number field; nothing when the field is none.
std::optional<std::uint64_t> JournalNumber(std::string_view field);
// A number field of 32 bits (a UID, a size); false when the field is none.
bool JournalNumber32(std::string_view field, std::uint32_t& out);

}  // namespace vantrel::stores
