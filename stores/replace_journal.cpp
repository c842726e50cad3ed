#include "replace_journal.h"

#include <cstdlib>
#include <map>
#include <sstream>

namespace vantrel::stores {

namespace {

constexpr const char* kBegin = "begin";
constexpr const char* kEnd = "end";

std::vector<std::string> Fields(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  for (std::string field; std::getline(in, field, separator);) fields.push_back(field);
  return fields;
}

JournalLine BeginLine(const JournalEntry& e) {
  return {kBegin, {e.original, e.target, e.scratch, std::to_string(e.inode), e.backup}};
}

// The older format: "begin" and "end" lines whose fields are separated by tabs.
std::vector<JournalLine> OlderLines(const std::string& text) {
  std::vector<JournalLine> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> f = Fields(line, '\t');
    if (f.empty()) continue;
    const std::string step = f.front();
    f.erase(f.begin());
    lines.push_back({step, std::move(f)});
  }
  return lines;
}

}  // namespace

std::vector<JournalLine> ReplaceJournal::Lines() const {
  JournalContents contents;
  std::string ignored;
  // Of a damaged journal the lines before the damage are taken; the run finds the rest of
  // its scratch files by their names.
  file_.Read(contents, ignored);
  return contents.format == JournalContents::Format::Older ? OlderLines(contents.text)
                                                           : contents.lines;
}

std::vector<JournalEntry> ReplaceJournal::Unfinished() const {
  std::map<std::string, JournalEntry> begun;
  std::vector<std::string> order;
  for (const JournalLine& line : Lines()) {
    const std::vector<std::string>& f = line.fields;
    if (f.size() == 5 && line.step == kBegin) {
      JournalEntry entry{f[0], f[1], f[2], std::strtoull(f[3].c_str(), nullptr, 10), f[4]};
      if (begun.emplace(f[0], entry).second) order.push_back(f[0]);
    } else if (f.size() == 1 && line.step == kEnd) {
      begun.erase(f[0]);
    }
  }
  std::vector<JournalEntry> entries;
  for (const std::string& original : order) {
    const auto it = begun.find(original);
    if (it != begun.end()) entries.push_back(it->second);
  }
  return entries;
}

bool ReplaceJournal::Append(const JournalLine& line, bool flush, std::string& problem) {
  JournalContents contents;
  if (!olderChecked_) {
    // A journal an earlier version left is written anew in this format before a line goes
    // after it, holding what it has not finished.
    olderChecked_ = true;
    std::string ignored;
    if (file_.Read(contents, ignored) && contents.format == JournalContents::Format::Older) {
      std::vector<JournalLine> lines;
      for (const JournalEntry& entry : Unfinished()) lines.push_back(BeginLine(entry));
      if (!file_.WriteAnew(lines, problem)) return false;
    }
  }
  return file_.Append(line, flush, problem);
}

bool ReplaceJournal::Begin(const JournalEntry& entry, std::string& problem) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (!Append(BeginLine(entry), true, problem)) return false;
  ++open_;
  return true;
}

void ReplaceJournal::End(const JournalEntry& entry) {
  const std::lock_guard<std::mutex> lock(mutex_);
  std::string ignored;
  // Not flushed: a lost end only makes the next run look at a message that is done.
  if (Append({kEnd, {entry.original}}, false, ignored)) --open_;
}

void ReplaceJournal::RemoveWhenDone() {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (open_ == 0) file_.Remove();
}

void ReplaceJournal::Remove() {
  const std::lock_guard<std::mutex> lock(mutex_);
  file_.Remove();
  open_ = 0;
  olderChecked_ = false;
}

}  // namespace vantrel::stores
