// Fuzz target of the header-text functions. The first byte picks the function, the second
// the local offset (dates), how a body is cut into lines or the charset of a conversion; the
// rest is the text.
// Each function is held to the shape of what it may return, and the decoders to simple
// models written here from their documented rules.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base64_body_decoder.h"
#include "base64_line.h"
#include "charset.h"
#include "date_normalise.h"
#include "encoded_word.h"
#include "fuzz_check.h"
#include "header_kind.h"
#include "mbox_separator.h"
#include "mime_parameters.h"
#include "quoted_printable.h"

namespace vantrel::fuzz {
namespace {

// --- Classification: separators, then the lower-cased beginning against the keywords. ---

// Separator lines have their own rules and tests (mbox_separator.h); the model takes them
// from there, and the keywords from the engine's own table, matched here letter by letter.
HeaderKind ModelKind(std::string_view line) {
  if (IsMessageSeparator(line)) return HeaderKind::MessageStart;
  for (const auto& [keyword, kind] : kHeaderKeywords) {
    if (line.size() < keyword.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < keyword.size() && same; ++i) {
      char c = line[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      same = c == keyword[i];
    }
    if (same) return kind;
  }
  return HeaderKind::OtherLine;
}

void CheckClassification(std::string_view line) {
  Check(ClassifyHeaderLine(line) == ModelKind(line), "ClassifyHeaderLine == keyword model", line);
}

// --- Header text and parameters: well-formed UTF-8, no control but tab, no line end. ---

// Written here from the Unicode table of well-formed sequences, apart from the engine's
// scanner.
bool IsWellFormedUtf8(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 1;
    unsigned char low = 0x80, high = 0xBF;
    if (lead < 0x80) {
      length = 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      low = lead == 0xE0 ? 0xA0 : 0x80;
      high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      low = lead == 0xF0 ? 0x90 : 0x80;
      high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
      return false;
    }
    if (at + length > text.size()) return false;
    for (std::size_t i = 1; i < length; ++i) {
      const auto next = static_cast<unsigned char>(text[at + i]);
      if (next < low || next > high) return false;
      low = 0x80;
      high = 0xBF;
    }
    at += length;
  }
  return true;
}

// Well-formed UTF-8 without C0 controls (tab aside), DEL or C1 controls.
void CheckDisplayText(std::string_view text, const char* what) {
  Check(IsWellFormedUtf8(text), what, text);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const bool c1 =
        c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F;
    Check(!((c < 0x20 && c != '\t') || c == 0x7F || c1), what, text);
  }
}

bool HasLineEnd(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

void CheckHeaderText(std::string_view text) {
  const std::string value = DecodeHeaderValue(text);
  CheckDisplayText(value, "decoded value: UTF-8 without controls");
  Check(DecodeEncodedWords(text) == value, "DecodeEncodedWords == DecodeHeaderValue", value);

  const std::string header = DecodeHeaderText(text);
  CheckDisplayText(header, "decoded field: UTF-8 without controls");
  // DecodeHeaderText is DecodeHeaderValue after the name, the colon and the white space.
  std::string_view rest = text;
  const std::size_t colon = text.find(':');
  if (colon != std::string_view::npos) {
    rest.remove_prefix(colon + 1);
    while (!rest.empty() &&
           std::string_view(" \t\r\n").find(rest.front()) != std::string_view::npos)
      rest.remove_prefix(1);
  }
  Check(header == DecodeHeaderValue(rest), "DecodeHeaderText == DecodeHeaderValue of value",
        header);

  // Printable ASCII without anything that could start a word (once unfolded, as a dropped
  // line end may join "=" and "?") comes back unfolded only.
  const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 0x20 && c < 0x7F) || c == '\t' || c == '\r' || c == '\n';
  });
  std::string unfolded;
  for (char c : text) {
    if (c != '\r' && c != '\n') unfolded += c;
  }
  if (plain && unfolded.find("=?") == std::string::npos) {
    Check(value == unfolded, "plain ASCII only unfolded", value);
  }
}

void CheckParameters(std::string_view body) {
  const MimeField field = ParseMimeField(body);
  Check(!HasLineEnd(field.Value), "no line end in the type", field.Value);
  for (char c : field.Value) Check(!(c >= 'A' && c <= 'Z'), "type lower-cased", field.Value);
  for (const auto& [name, value] : field.Parameters) {
    Check(!name.empty() && !HasLineEnd(name), "parameter name without line end", name);
    for (char c : name) Check(!(c >= 'A' && c <= 'Z'), "parameter name lower-cased", name);
    Check(!HasLineEnd(value), "parameter value without line end", value);
  }
  if (const std::optional<std::string> boundary = ParameterValue(field, "boundary")) {
    Check(!HasLineEnd(*boundary), "boundary without line end", *boundary);
  }
  for (const std::string_view name : {"filename", "name"}) {
    if (const std::optional<std::string> fileName = FileNameParameter(field, name)) {
      CheckDisplayText(*fileName, "file name: UTF-8 without controls");
      Check(!fileName->empty() && fileName->front() != ' ' && fileName->back() != ' ',
            "file name not empty, trimmed", *fileName);
    }
  }
}

// --- The charset seam: UTF-8 out of any bytes, in every charset it knows. ---

constexpr std::array<std::string_view, 12> kCharsets = {
    "utf-8",     "iso-8859-1",  "us-ascii", "windows-1252", "iso-8859-15", "koi8-r",
    "shift_jis", "iso-2022-jp", "gb18030",  "big5",         "euc-kr",      "utf-7"};

void CheckConversion(std::string_view bytes, std::uint8_t charsetPick) {
  const std::string_view charset = kCharsets[charsetPick % kCharsets.size()];
  const std::optional<std::string> text = ConvertToUtf8(charset, bytes);
  Check(text.has_value(), "a charset of the list is known", charset);
  Check(IsWellFormedUtf8(*text), "conversion gives well-formed UTF-8", *text);
  Check(IsWellFormedUtf8(RawHeaderBytesToUtf8(bytes)), "raw header bytes give UTF-8");
}

// --- Dates: the fixed form with valid fields, or the header's own text. ---

bool IsLeapYear(long long year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int month, long long year) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

// Reads exactly two digits at `at`.
bool TwoDigits(std::string_view text, std::size_t at, int& value) {
  if (at + 2 > text.size()) return false;
  if (text[at] < '0' || text[at] > '9' || text[at + 1] < '0' || text[at + 1] > '9') return false;
  value = (text[at] - '0') * 10 + (text[at + 1] - '0');
  return true;
}

// "dd/mm/yyyy   hh:mm": day and month of two digits, the year right-aligned in (at least)
// four columns, three blanks, hour and minute of two digits, every field within its range.
bool IsFixedDateForm(std::string_view text) {
  constexpr std::size_t kTimeLength = 8;  // "   hh:mm"
  if (text.size() < 6 + 4 + kTimeLength) return false;
  int day = 0, month = 0, hour = 0, minute = 0;
  if (!TwoDigits(text, 0, day) || text[2] != '/' || !TwoDigits(text, 3, month) || text[5] != '/')
    return false;
  const std::string_view time = text.substr(text.size() - kTimeLength);
  if (time.substr(0, 3) != "   " || time[5] != ':' || !TwoDigits(time, 3, hour) ||
      !TwoDigits(time, 6, minute))
    return false;
  std::string_view year = text.substr(6, text.size() - 6 - kTimeLength);
  if (year.size() == 4) {
    while (!year.empty() && year.front() == ' ') year.remove_prefix(1);
  }
  const bool negative = !year.empty() && year.front() == '-';
  if (negative) year.remove_prefix(1);
  if (year.empty() || year.size() > 18 || (year.size() > 1 && year.front() == '0')) return false;
  long long yearValue = 0;
  for (char c : year) {
    if (c < '0' || c > '9') return false;
    yearValue = yearValue * 10 + (c - '0');
  }
  if (negative) yearValue = -yearValue;
  return month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(month, yearValue) &&
         hour <= 23 && minute <= 59;
}

// The text after "Date:", without its leading blanks and its line end.
std::string HeaderDateText(std::string_view line) {
  std::string_view rest = line.substr(std::min<std::size_t>(line.size(), 5));
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r')) rest.remove_suffix(1);
  return std::string(rest);
}

void CheckDate(std::string_view line, std::uint8_t offsetPick) {
  // Local offsets from UTC-12 to UTC+14, whole, half or three-quarter hours.
  const std::int32_t hours = offsetPick % 27 - 12;
  static constexpr std::int32_t kMinutes[3] = {0, 30, 45};
  std::int32_t minutes = kMinutes[(offsetPick / 27) % 3];
  if (hours < 0) minutes = -minutes;
  const std::string date = NormaliseDate(line, hours, minutes);
  Check(IsFixedDateForm(date) || date == HeaderDateText(line),
        "date in the fixed form or the header's text", date);
}

// --- The base64 line decoder against its rule, both forms. ---

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int AlphabetValue(char c) {
  const std::size_t at = kAlphabet.find(c);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

std::vector<std::uint8_t> ModelLineDecode(std::string_view text) {
  std::vector<std::uint8_t> out;
  for (std::size_t group = 0; group + 4 <= text.size(); group += 4) {
    unsigned s[4] = {0, 0, 0, 0};
    int taken = 0;
    bool stop = false;
    for (; taken < 4; ++taken) {
      const char c = text[group + taken];
      if (c == '=' || c == '\n') {
        stop = true;
        break;
      }
      const int value = AlphabetValue(c);
      s[taken] = value < 0 ? 128u : static_cast<unsigned>(value);
    }
    const std::uint8_t bytes[3] = {static_cast<std::uint8_t>(s[0] * 4 + s[1] / 16),
                                   static_cast<std::uint8_t>(s[1] * 16 + s[2] / 4),
                                   static_cast<std::uint8_t>(s[2] * 64 + s[3])};
    if (taken >= 2) out.insert(out.end(), bytes, bytes + (taken - 1));
    if (stop) break;
  }
  return out;
}

void CheckBase64Line(std::string_view text) {
  // Exact-size heap copies, so that reading or writing past either end is caught.
  const auto count = static_cast<std::int32_t>(text.size());
  std::unique_ptr<char[]> input(new char[text.size()]);
  std::copy(text.begin(), text.end(), input.get());
  const std::vector<std::uint8_t> expected = ModelLineDecode(text);

  std::vector<std::uint8_t> appended = {0xAA};
  const std::int32_t produced = DecodeBase64Line(input.get(), count, appended);
  Check(produced == static_cast<std::int32_t>(expected.size()), "line decoder count");
  Check(std::equal(expected.begin(), expected.end(), appended.begin() + 1, appended.end()) &&
            appended.front() == 0xAA,
        "line decoder appends the model's bytes");

  const std::size_t room = text.size() / 4 * 3;
  std::unique_ptr<std::uint8_t[]> area(new std::uint8_t[room]);
  const std::int32_t stored = DecodeBase64Line(input.get(), count, area.get());
  Check(stored == produced && std::equal(expected.begin(), expected.end(), area.get()),
        "both forms of the line decoder agree");
}

// --- The streaming body decoder: alphabet characters up to the first "=", as one stream. ---

std::vector<std::uint8_t> ModelBodyDecode(std::string_view body) {
  std::vector<std::uint8_t> out;
  std::uint32_t bits = 0;
  int carried = 0;
  for (char c : body) {
    if (c == '=') break;
    const int value = AlphabetValue(c);
    if (value < 0) continue;
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    if (++carried == 4) {
      out.push_back(static_cast<std::uint8_t>(bits >> 16));
      out.push_back(static_cast<std::uint8_t>(bits >> 8));
      out.push_back(static_cast<std::uint8_t>(bits));
      bits = 0;
      carried = 0;
    }
  }
  if (carried == 2) out.push_back(static_cast<std::uint8_t>(bits >> 4));
  if (carried == 3) {
    out.push_back(static_cast<std::uint8_t>(bits >> 10));
    out.push_back(static_cast<std::uint8_t>(bits >> 2));
  }
  return out;
}

// Lines end at each LF or after `longest` characters, whichever comes first.
std::vector<std::uint8_t> DecodeInLines(Base64BodyDecoder& decoder, std::string_view body,
                                        std::size_t longest) {
  std::vector<std::uint8_t> out;
  decoder.Reset();
  while (!body.empty()) {
    std::size_t length = std::min(longest, body.size());
    const std::size_t lineFeed = body.substr(0, length).find('\n');
    if (lineFeed != std::string_view::npos) length = lineFeed + 1;
    std::unique_ptr<char[]> line(new char[length]);
    std::copy(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(length), line.get());
    const std::size_t room = Base64BodyDecoder::MaxDecodedSize(length);
    std::unique_ptr<std::uint8_t[]> area(new std::uint8_t[room]);
    const std::size_t stored = decoder.DecodeLine(line.get(), length, area.get());
    Check(stored <= room, "DecodeLine within MaxDecodedSize");
    Check(decoder.CarriedCharacters() >= 0 && decoder.CarriedCharacters() <= 3,
          "0 to 3 carried characters");
    out.insert(out.end(), area.get(), area.get() + stored);
    body.remove_prefix(length);
  }
  std::unique_ptr<std::uint8_t[]> tail(new std::uint8_t[2]);
  const std::size_t last = decoder.Finish(tail.get());
  Check(last <= 2 && decoder.Ended(), "Finish stores at most two bytes and ends the data");
  out.insert(out.end(), tail.get(), tail.get() + last);
  return out;
}

void CheckBodyDecoder(std::string_view body, std::uint8_t cutPick) {
  const std::size_t longest = 1 + cutPick % 1000;
  const std::vector<std::uint8_t> expected = ModelBodyDecode(body);
  Base64BodyDecoder decoder;
  Check(DecodeInLines(decoder, body, longest) == expected, "body decoder == stream model");
  // The same decoder after Reset, cut differently, gives the same bytes.
  Check(DecodeInLines(decoder, body, 1 + (cutPick * 7u) % 13) == expected,
        "body decoder independent of line lengths and reusable after Reset");
}

// --- Quoted-printable: a line given in pieces, as the line stream gives a long one. ---

// The line's decoding by its rules: blanks at its end dropped, an "=" at its end a soft
// break, "=XX" (hex digits of either case) the byte, anything else as it stands.
bool ModelQuotedPrintable(std::string_view text, std::string& out) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  const bool soft = !text.empty() && text.back() == '=';
  if (soft) text.remove_suffix(1);
  const auto hex = [](char c) {
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '=' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return !soft;
}

void CheckQuotedPrintable(std::string_view text, std::uint8_t cutPick) {
  std::string expected;
  const bool hard = ModelQuotedPrintable(text, expected);
  std::string whole;
  Check(DecodeQuotedPrintableLine(text, whole) == hard && whole == expected,
        "quoted-printable line == model");
  // Cut into pieces of 1 to 16 characters, as the stream cuts a long line at 1000.
  const std::size_t piece = 1 + cutPick % 16;
  QuotedPrintableLine line;
  std::string pieces;
  for (std::size_t at = 0; at < text.size(); at += piece) line.Take(text.substr(at, piece), pieces);
  Check(line.End(pieces) == hard && pieces == expected,
        "quoted-printable line in pieces == the whole line");
}

}  // namespace
}  // namespace vantrel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vantrel::fuzz;
  if (size < 2) return 0;
  const std::uint8_t pick = data[0];
  const std::uint8_t parameter = data[1];
  const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
  switch (pick % 8) {
    case 0:
      CheckClassification(text);
      break;
    case 1:
      CheckHeaderText(text);
      break;
    case 2:
      CheckDate(text, parameter);
      break;
    case 3:
      CheckBase64Line(text);
      break;
    case 4:
      CheckBodyDecoder(text, parameter);
      break;
    case 5:
      CheckParameters(text);
      break;
    case 7:
      CheckQuotedPrintable(text, parameter);
      break;
    default:
      CheckConversion(text, parameter);
      break;
  }
  return 0;
}
