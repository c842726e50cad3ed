/*
 * Answers for a kind of store that does not override the optional operations: each touches
 * nothing, and those that can report a failure give a reason fit to show.
 */
#include "store.h"

namespace vantrel::stores {

// `replaced` stays false and the backup paths empty, as no file was moved.
MessageReplaced Store::Replace(const StoredMessage&, const NewMessage&, const FileSnapshot&,
                               const std::string&) {
  MessageReplaced result;
  result.problem = "this store is only read: nothing can take a message's place in it";
  return result;
}

bool Store::CreateCopy(const std::string&, std::string& problem) const {
  problem = "this store has no copy beside it";
  return false;
}

std::string Store::ScratchPath(const std::string&) const {
  return "";
}

bool Store::PutIntoCopy(const StoredMessage&, const std::string&, const NewMessage&,
                        std::string& problem) const {
  problem = "this store has no copy beside it";
  return false;
}

}  // namespace vantrel::stores
