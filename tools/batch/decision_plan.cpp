/*
 * Turns the command line's filter options into an AttachmentFilter and reads the decisions file
 * into a list in the order of its lines.
 */
#include "decision_plan.h"

#include <cerrno>
#include <cstring>
#include <fstream>

namespace vantrel::batch {

AttachmentFilter FilterOf(const BatchOptions& options) {
  return AttachmentFilter(options.largerThanKB, options.lastExtensions);
}

// Decisions are appended as they are read, so after a false return the list may hold those from
// before the bad line.
bool ReadDecisionsFile(const std::string& path, std::vector<PlannedDecision>& decisions,
                       std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read the decisions file " + path + ": " + std::strerror(errno);
    return false;
  }
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    // The file is opened as binary, so a CRLF line end leaves its carriage return here.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t blank = line.find_first_of(" \t");
    const std::string word = line.substr(0, blank);
    // Only the first run of blanks splits the line: "detach out/a b.pdf" gives the path "out/a
    // b.pdf".
    const std::size_t restStart = line.find_first_not_of(" \t", blank);
    const std::string rest = restStart == std::string::npos ? "" : line.substr(restStart);
    auto bad = [&](const std::string& why) {
      error = path + ", line " + std::to_string(number) + ": " + why;
      return false;
    };
    PlannedDecision decision;
    if (word == "keep" || word == "delete") {
      if (!rest.empty()) return bad("\"" + word + "\" takes no path");
      decision.choice = word == "keep" ? DecisionChoice::Keep : DecisionChoice::Delete;
    } else if (word == "detach") {
      if (rest.empty()) return bad("\"detach\" needs the path of the file to write");
      decision.choice = DecisionChoice::Detach;
      decision.path = rest;
    } else {
      return bad("unknown decision \"" + line + "\" (keep, delete or detach PATH)");
    }
    decisions.push_back(std::move(decision));
  }
  // getline ends the loop on a read error as it does at the end of the file; bad() tells them
  // apart.
  if (in.bad()) {
    error = "cannot read the decisions file " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace vantrel::batch
