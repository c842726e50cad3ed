/*
 * Turns the text of window and toolbar templates into structs, one line at a time. A load first
 * fetches the resource's text; ParseNamedTemplate then drives TakeLines, which splits each line
 * into words and hands them to TakeWindowLine or TakeToolbarLine, and these fill the result
 * according to the line's first word. They return null for an accepted line and otherwise a short
 * reason, to which TakeLines adds the line number. The first bad line ends the parse and drops
 * what was read so far.
 */
#include "window_template.h"

#include <charconv>
#include <map>

#include "embedded_resources.h"

namespace vantrel::kit {

namespace {

// The whole word must be a decimal number: "12" gives 12 and "-5" gives -5, while "12px", "+5", an
// empty word and a number too large for int give no value.
std::optional<int> ToInt(const std::string& word) {
  int value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  // from_chars stops without an error at the first character it cannot use, so "12px" would pass
  // as 12 if the end were not compared.
  if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return value;
}

// The match is exact and case-sensitive; an unknown kind makes the whole control line bad.
std::optional<ControlKind> ToKind(const std::string& word) {
  static const std::map<std::string, ControlKind> kKinds = {
      {"edit", ControlKind::Edit},       {"label", ControlKind::Label},
      {"button", ControlKind::Button},   {"radio", ControlKind::Radio},
      {"group", ControlKind::Group},     {"trackbar", ControlKind::Trackbar},
      {"picture", ControlKind::Picture}, {"bitmap-button", ControlKind::BitmapButton},
  };
  const auto it = kKinds.find(word);
  if (it == kKinds.end()) return std::nullopt;
  return it->second;
}

// The count includes the keyword, so a pair is three words. Both numbers are checked before either
// output is written, so a bad line leaves the caller's values as they were.
bool ParsePair(const std::vector<std::string>& words, int& a, int& b) {
  if (words.size() != 3) return false;
  const auto first = ToInt(words[1]);
  const auto second = ToInt(words[2]);
  if (!first || !second) return false;
  a = *first;
  b = *second;
  return true;
}

std::optional<TemplateSize> ParseSize(const std::vector<std::string>& words) {
  TemplateSize size;
  if (!ParsePair(words, size.width, size.height)) return std::nullopt;
  return size;
}

std::optional<ControlTemplate> ParseControl(const std::vector<std::string>& words) {
  // control id kind text x y w h font styles...
  if (words.size() < 9) return std::nullopt;
  ControlTemplate control;
  const auto id = ToInt(words[1]);
  const auto kind = ToKind(words[2]);
  if (!id || !kind) return std::nullopt;
  control.id = *id;
  control.kind = *kind;
  control.text = words[3];
  // In the order of words 4 to 7, so the loop can fill the fields by index.
  int* const geometry[] = {&control.x, &control.y, &control.width, &control.height};
  for (int i = 0; i < 4; ++i) {
    const auto value = ToInt(words[4 + i]);
    if (!value) return std::nullopt;
    *geometry[i] = *value;
  }
  if (words[8] != "-") control.font = words[8];
  // The first nine words are fixed, so for `control 102 edit "" 115 286 30 13 "-" read-only` the
  // styles begin with read-only. With exactly nine words the range is empty.
  control.styles.insert(words.begin() + 9, words.end());
  return control;
}

// Hands the words of each line that is neither empty nor a comment to `take`, which returns
// null or what is wrong with the line. False, with "line N: <what>" in `error`, at the
// first line that is wrong or leaves a quote open.
template <typename Take>
bool TakeLines(std::string_view text, std::string& error, Take take) {
  int lineNumber = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    // A last line without a newline needs its own case: npos + 1 wraps to 0, and the same line
    // would be taken again without end.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Blank and comment lines count too, so the number in an error matches the line in the data
    // file.
    ++lineNumber;
    const auto words = SplitTemplateLine(line);
    // The order of the tests matters: the words exist only when the split succeeded, and a first
    // word only when the line is not blank. The take functions can therefore read words[0]
    // unchecked.
    const char* const wrong = !words                                           ? "unclosed quote"
                              : words->empty() || (*words)[0].starts_with('#') ? nullptr
                                                                               : take(*words);
    if (wrong != nullptr) {
      error = "line " + std::to_string(lineNumber) + ": " + wrong;
      return false;
    }
  }
  return true;
}

// A known keyword with the wrong number of words, such as a title in two words without quotes,
// ends as "unknown line". A repeated single value replaces the earlier one, while styles and
// controls add up.
const char* TakeWindowLine(const std::vector<std::string>& words, WindowTemplate& result) {
  const std::string& key = words[0];
  if (key == "window" && words.size() == 2) {
    result.name = words[1];
  } else if (key == "title" && words.size() == 2) {
    result.title = words[1];
  } else if (key == "font" && words.size() == 2) {
    result.font = words[1];
  } else if (key == "size") {
    if (!ParsePair(words, result.width, result.height)) return "bad size";
  } else if (key == "position") {
    if (!ParsePair(words, result.x, result.y)) return "bad position";
  } else if (key == "styles") {
    result.styles.insert(words.begin() + 1, words.end());
  } else if (key == "control") {
    auto control = ParseControl(words);
    if (!control) return "bad control";
    // Ids must be unique because Find returns the first match, so a second control with the same
    // id could not be reached through it.
    if (result.Find(control->id) != nullptr) return "duplicate control id";
    result.controls.push_back(std::move(*control));
  } else {
    return "unknown line";
  }
  return nullptr;
}

const char* TakeToolbarLine(const std::vector<std::string>& words, ToolbarTemplate& result) {
  const std::string& key = words[0];
  if (key == "toolbar" && words.size() == 2) {
    result.name = words[1];
  } else if (key == "image-size") {
    result.imageSize = ParseSize(words);
    if (!result.imageSize) return "bad image size";
  } else if (key == "button-size") {
    result.buttonSize = ParseSize(words);
    if (!result.buttonSize) return "bad button size";
  } else if (key == "button") {
    // The count is tested before any word is read, which also covers words[2] and words[3] below.
    const auto command = words.size() == 4 ? ToInt(words[1]) : std::nullopt;
    if (!command) return "bad button";
    result.buttons.push_back({*command, words[2], words[3]});
  } else {
    return "unknown line";
  }
  return nullptr;
}

// The resource "templates/<name>.tpl" as text; empty, with a reason in `error`, when there
// is none.
std::string_view TemplateResource(std::string_view name, std::string& error) {
  const std::string path = "templates/" + std::string(name) + ".tpl";
  const auto bytes = resources::Get(path);
  if (bytes.empty()) error = "no resource " + path;
  // The view refers to the resource's bytes without copying them; the parsers copy each word into
  // a string, so a finished template does not depend on it.
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A template of the kind `kind` from its text, each line taken by `takeLine`; it must name
// itself.
template <typename Template>
std::optional<Template> ParseNamedTemplate(std::string_view text, std::string& error,
                                           const char* (*takeLine)(const std::vector<std::string>&,
                                                                   Template&),
                                           const char* kind) {
  Template result;
  const auto take = [&](const std::vector<std::string>& words) { return takeLine(words, result); };
  if (!TakeLines(text, error, take)) return std::nullopt;
  // A missing name line and an empty quoted name both end here, as does a text with nothing but
  // comments.
  if (result.name.empty()) {
    error = std::string("no ") + kind + " name";
    return std::nullopt;
  }
  return result;
}

}  // namespace

// The pointer leads into `controls`, so adding a control afterwards may leave it dangling.
const ControlTemplate* WindowTemplate::Find(int id) const {
  for (const ControlTemplate& control : controls) {
    if (control.id == id) return &control;
  }
  return nullptr;
}

// A quote opens a text only at the start of a word: `a "b c" d"e` gives a, b c and d"e. An empty
// quoted text still counts as a word, which keeps the later words of a control line in their
// places.
std::optional<std::vector<std::string>> SplitTemplateLine(std::string_view line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    // A carriage return counts as a space, so files with CRLF line ends split the same way.
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else if (c == '"') {
      std::string word;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        // A backslash takes the next character as it is, whichever it is, so \" does not close the
        // text. As the last character of the line it is kept, and the quote stays open.
        if (line[i] == '\\' && i + 1 < line.size()) {
          word += line[i + 1];
          i += 2;
        } else if (line[i] == '"') {
          closed = true;
          ++i;
          break;
        } else {
          word += line[i++];
        }
      }
      if (!closed) return std::nullopt;
      words.push_back(std::move(word));
    } else {
      const std::size_t start = i;
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
      words.emplace_back(line.substr(start, i - start));
    }
  }
  return words;
}

std::optional<WindowTemplate> ParseWindowTemplate(std::string_view text, std::string& error) {
  return ParseNamedTemplate<WindowTemplate>(text, error, TakeWindowLine, "window");
}

std::optional<WindowTemplate> LoadWindowTemplate(std::string_view name, std::string& error) {
  const std::string_view text = TemplateResource(name, error);
  // The reason is already in `error` here, set by TemplateResource.
  if (text.empty()) return std::nullopt;
  return ParseWindowTemplate(text, error);
}

std::optional<ToolbarTemplate> ParseToolbarTemplate(std::string_view text, std::string& error) {
  return ParseNamedTemplate<ToolbarTemplate>(text, error, TakeToolbarLine, "toolbar");
}

std::optional<ToolbarTemplate> LoadToolbarTemplate(std::string_view name, std::string& error) {
  const std::string_view text = TemplateResource(name, error);
  if (text.empty()) return std::nullopt;
  return ParseToolbarTemplate(text, error);
}

}  // namespace vantrel::kit
