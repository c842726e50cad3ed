#include "name_template.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <ctime>

#include "save_name.h"

namespace vantrel {

namespace {

constexpr std::string_view kDefaultDateFormat = "%Y-%m-%d";
constexpr std::string_view kUndated = "undated";

// strftime's conversions that give the same text wherever the date is filed: none that
// gives a "/" (%D, %x, %c) or a zone (%z, %Z), which the walk's local date does not carry.
constexpr std::string_view kDateConversions = "aAbBCdeFgGhHIjmMprRStTuUVwWyY%";

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() &&
         (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

// Compares the upper-cased stem, so "nul .tar.gz" is cut to "nul ", then "nul", and matches as
// "NUL".
bool IsReservedOnWindows(std::string_view component) {
  // The part before the first dot counts, whatever follows, and blanks before the dot too.
  std::string stem(component.substr(0, component.find('.')));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  // The cast to unsigned char is needed because toupper is undefined for the negative values that
  // bytes of UTF-8 text may have as a plain char.
  for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  static constexpr std::array<std::string_view, 4> kPlain = {"CON", "PRN", "AUX", "NUL"};
  for (std::string_view plain : kPlain)
    if (stem == plain) return true;
  const bool port = stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0;
  // A start past the end would make substr throw, so a stem shorter than three bytes is clamped to
  // its own size and gives an empty number.
  const std::string_view number =
      std::string_view(stem).substr(std::min<std::size_t>(3, stem.size()));
  // COM1 to COM9 and LPT1 to LPT9, with 0 and the superscripts ¹ ² ³ too.
  return port && ((number.size() == 1 && std::isdigit(static_cast<unsigned char>(number[0]))) ||
                  number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3");
}

bool ForbiddenAnywhere(unsigned char c) {
  return ForbiddenOnWindows(c) || c == '/' || c == '\\';
}

void StripTrailingDotsAndBlanks(std::string& text) {
  while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
}

struct ShownDate {
  int day = 0, month = 0, year = 0, hour = 0, minute = 0;
};

// "dd/mm/yyyy   hh:mm", as the walk shows a date it could read.
std::optional<ShownDate> ReadShownDate(std::string_view shown) {
  ShownDate d;
  // Catches anything after the minutes: a sixth conversion makes sscanf return 6, so "01/02/2024
  // 10:30x" is refused while the text without the "x" gives 5.
  char tail = 0;
  // sscanf needs a terminating null, which a string_view does not promise.
  const std::string text(shown);
  if (std::sscanf(text.c_str(), "%2d/%2d/%4d %2d:%2d%c", &d.day, &d.month, &d.year, &d.hour,
                  &d.minute, &tail) != 5)
    return std::nullopt;
  if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31 || d.hour > 23 || d.minute > 59)
    return std::nullopt;
  return d;
}

// Days from 1970-01-01 to the civil date, for the day of the week and of the year.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March here, so that a leap day comes last; January and February belong
  // to the year before. For 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306 and doe 135080,
  // and 4 * 146097 + 135080 - 719468 is 0.
  y -= m <= 2;
  // Division truncates towards zero; taking off 399 first rounds negative years down, which keeps
  // yoe within 0 to 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // (153 * n + 2) / 5 is the number of days before the n-th month after March: 0 for March, 31 for
  // April, 61 for May.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// A date that cannot be read gives "undated" whatever the format, so "{date:%Y}/{date:%m}" then
// files under "undated" twice.
std::string FormatDate(std::string_view shown, const std::string& format) {
  const std::optional<ShownDate> d = ReadShownDate(shown);
  if (!d) return std::string(kUndated);
  std::tm tm{};
  tm.tm_year = d->year - 1900;
  tm.tm_mon = d->month - 1;
  tm.tm_mday = d->day;
  tm.tm_hour = d->hour;
  tm.tm_min = d->minute;
  const std::int64_t days =
      DaysFromCivil(d->year, static_cast<unsigned>(d->month), static_cast<unsigned>(d->day));
  // days % 7 lies between -6 and 6, and adding 11 keeps the sum positive: day 0 gives 4, a
  // Thursday, and day -1 gives 3, a Wednesday.
  tm.tm_wday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  // Counted from 0, as strftime expects: 1 March 2024 gives 60.
  tm.tm_yday = static_cast<int>(days - DaysFromCivil(d->year, 1, 1));
  tm.tm_isdst = 0;
  char out[256];
  // strftime returns 0 when the text does not fit, and the buffer is then undefined; building the
  // string from the length gives an empty one in that case.
  const std::size_t length = std::strftime(out, sizeof out, format.c_str(), &tm);
  return std::string(out, length);
}

// Refuses a format before strftime sees it, since an unknown conversion is undefined behaviour
// there. The modifiers %E and %O are refused too, as neither letter is in the list.
bool CheckDateFormat(std::string_view format, std::string& error) {
  if (format.empty()) {
    error = "{date:} in the name template needs a FORMAT such as %Y-%m";
    return false;
  }
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '/') {
      error =
          "a date FORMAT in the name template cannot hold \"/\": write the folders as "
          "{date:%Y}/{date:%m}";
      return false;
    }
    if (format[i] != '%') continue;
    // The test for the end comes first, as it guards the look at the next character; a lone "%" at
    // the end is refused.
    if (i + 1 == format.size() || kDateConversions.find(format[i + 1]) == std::string_view::npos) {
      error = "the date FORMAT \"" + std::string(format) +
              "\" in the name template has a conversion other than %" +
              "a %A %b %B %C %d %e %F %g %G %h %H %I %j %m %M %p %r %R %S %T %u %U %V %w %W " +
              "%y %Y %%";
      return false;
    }
    // Steps over the checked letter, so that the second "%" of "%%" is not taken for the start of
    // another conversion.
    ++i;
  }
  return true;
}

// "a.tar.gz" gives "gz"; "README", ".profile" and "name." give an empty text.
std::string LastExtension(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
}

}  // namespace

// The order of the steps matters: dots and blanks go before the reserved name is looked for, and
// again after the cut. "CON." becomes "CON" and then "_CON"; ".." is stripped to nothing and
// becomes `empty`, which is used unchanged and so must itself be a portable name.
std::string PortableComponent(std::string_view text, bool isFileName, std::string_view empty) {
  std::string out = WithoutBidiControls(text);
  for (char& c : out)
    if (ForbiddenAnywhere(static_cast<unsigned char>(c))) c = '_';
  StripTrailingDotsAndBlanks(out);
  // Done before the cut, so that the added "_" counts towards the length limit.
  if (IsReservedOnWindows(out)) out = "_" + out;
  out = ShortenedName(out, isFileName);
  // A cut may leave a dot or a blank at the end again.
  StripTrailingDotsAndBlanks(out);
  if (out.empty()) out = std::string(empty);
  return out;
}

std::string SenderAddress(std::string_view sender) {
  // The last "<" is taken, since a display name may hold one itself.
  const std::size_t open = sender.rfind('<');
  if (open != std::string_view::npos) {
    const std::size_t close = sender.find('>', open);
    // Without a closing ">" the rest of the text counts: "Name <a@b" gives "a@b". Empty brackets
    // fall through to the plain form below.
    const std::string_view inside = Trimmed(
        sender.substr(open + 1, close == std::string_view::npos ? close : close - open - 1));
    if (!inside.empty()) return std::string(inside);
  }
  // "address (Name)", the older form.
  std::string_view plain = Trimmed(sender);
  if (const std::size_t paren = plain.find('('); paren != std::string_view::npos)
    plain = Trimmed(plain.substr(0, paren));
  return std::string(plain);
}

std::string SenderDisplayName(std::string_view sender) {
  const std::size_t open = sender.rfind('<');
  std::string_view name =
      open == std::string_view::npos ? std::string_view() : sender.substr(0, open);
  if (open == std::string_view::npos) {
    // From the first "(" to the last ")", so that inner parentheses stay: "a@b (N (x))" gives "N
    // (x)".
    const std::size_t paren = sender.find('(');
    const std::size_t close = sender.rfind(')');
    if (paren != std::string_view::npos && close != std::string_view::npos && close > paren)
      name = sender.substr(paren + 1, close - paren - 1);
  }
  name = Trimmed(name);
  // The size test keeps a single quote from counting as both the opening and the closing one.
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
    name = Trimmed(name.substr(1, name.size() - 2));
  return name.empty() ? SenderAddress(sender) : std::string(name);
}

// Collects pieces in `component` until a separator or the end of the text closes it. A template
// that is returned has at least one component and no component without pieces; Expand relies on
// the first to find the file name.
std::optional<NameTemplate> NameTemplate::Parse(std::string_view text, std::string& error) {
  NameTemplate parsed;
  parsed.text_ = std::string(text);
  if (text.empty()) {
    error = "the name template is empty";
    return std::nullopt;
  }
  if (text.front() == '/' || text.front() == '\\') {
    error = "the name template \"" + std::string(text) +
            "\" begins with \"/\": its paths are made inside the detach folder";
    return std::nullopt;
  }
  std::vector<Piece> component;
  // Adjacent characters share one Literal piece: "a-{name}" becomes the pieces "a-" and Name.
  auto literal = [&component](char c) {
    if (component.empty() || component.back().kind != Piece::Kind::Literal)
      component.push_back({Piece::Kind::Literal, {}});
    component.back().text.push_back(c);
  };
  // Fails when no piece was collected since the last separator, as in "a//b" or after the closing
  // "/" of "a/".
  auto endComponent = [&]() {
    if (component.empty()) {
      error = "the name template \"" + std::string(text) + "\" has an empty folder name";
      return false;
    }
    parsed.components_.push_back(std::move(component));
    // A moved-from vector has an unspecified state; clearing it makes it ready for the next
    // component.
    component.clear();
    return true;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Doubled braces are tried before single ones, so "{{date}}" gives the literal text "{date}".
    if ((c == '{' || c == '}') && i + 1 < text.size() && text[i + 1] == c) {
      literal(c);
      ++i;
    } else if (c == '}') {
      error = "the name template \"" + std::string(text) + "\" has a \"}\" that no \"{\" opens" +
              " (\"}}\" stands for one)";
      return std::nullopt;
    } else if (c == '{') {
      const std::size_t close = text.find('}', i);
      if (close == std::string_view::npos) {
        error = "the name template \"" + std::string(text) + "\" has a \"{\" that is not closed";
        return std::nullopt;
      }
      const std::string_view field = text.substr(i + 1, close - i - 1);
      // The loop's own step then moves past the closing brace.
      i = close;
      static constexpr std::array<std::pair<std::string_view, Piece::Kind>, 7> kFields = {{
          {"date", Piece::Kind::Date},
          {"from", Piece::Kind::From},
          {"fromname", Piece::Kind::FromName},
          {"subject", Piece::Kind::Subject},
          {"folder", Piece::Kind::Folder},
          {"name", Piece::Kind::Name},
          {"ext", Piece::Kind::Ext},
      }};
      if (field.substr(0, 5) == "date:") {
        const std::string format(field.substr(5));
        if (!CheckDateFormat(format, error)) return std::nullopt;
        component.push_back({Piece::Kind::Date, format});
        continue;
      }
      bool known = false;
      for (const auto& [fieldName, kind] : kFields) {
        if (field != fieldName) continue;
        // A plain {date} gets its format here, so Expand treats both forms alike.
        component.push_back(
            {kind, kind == Piece::Kind::Date ? std::string(kDefaultDateFormat) : std::string()});
        known = true;
      }
      if (!known) {
        error = "the name template has an unknown field {" + std::string(field) +
                "}; the fields are {date}, {date:FORMAT}, {from}, {fromname}, {subject}, " +
                "{folder}, {name} and {ext}";
        return std::nullopt;
      }
    } else if (c == '/' || c == '\\') {
      if (!endComponent()) return std::nullopt;
    } else {
      literal(c);
    }
  }
  // The last component has no separator after it, so it is closed here.
  if (!endComponent()) return std::nullopt;
  return parsed;
}

// With the date "05/03/2024   09:07", the sender "Name <a@b>" and the name "r.pdf", the template
// "{date:%Y}/{from}/{name}" gives "2024", "a@b" and "r.pdf".
std::vector<std::string> NameTemplate::Expand(const NameFields& fields) const {
  std::vector<std::string> path;
  for (std::size_t i = 0; i < components_.size(); ++i) {
    std::string text;
    for (const Piece& piece : components_[i]) {
      switch (piece.kind) {
        case Piece::Kind::Literal:
          text += piece.text;
          break;
        case Piece::Kind::Date:
          text += FormatDate(fields.date, piece.text);
          break;
        case Piece::Kind::From:
          text += SenderAddress(fields.sender);
          break;
        case Piece::Kind::FromName:
          text += SenderDisplayName(fields.sender);
          break;
        case Piece::Kind::Subject:
          text += fields.subject;
          break;
        case Piece::Kind::Folder:
          text += fields.folder;
          break;
        case Piece::Kind::Name:
          text += fields.name;
          break;
        case Piece::Kind::Ext:
          text += LastExtension(fields.name);
          break;
      }
    }
    const bool isFileName = i + 1 == components_.size();
    // A field's "/" is a character of its text: only the template's own make folders.
    path.push_back(PortableComponent(text, isFileName, isFileName ? "attachment" : "_"));
  }
  return path;
}

}  // namespace vantrel
