// The new messages of earlier runs that a folder holds, found by their header field
// (replaces_field.h) with one SEARCH when the folder is opened: what a rerun asks before it
// appends a message again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imap_session.h"
#include "replaces_field.h"

namespace vantrel::imap {

struct ServerCopy {
  std::uint32_t uid = 0;
  ReplacesField field;
};

class ServerCopies {
 public:
  // The copies of the open folder that name this account and folder.
  bool Load(ImapSession& session, const std::string& account, const std::string& folderKey,
            std::string& error);
  // Those that name an original of this digest.
  std::vector<ServerCopy> Of(const std::string& sha256) const;
  // Whether one names an original of this size and internal date (an original marked
  // \Deleted is only downloaded where one does).
  bool Names(std::uint32_t size, const std::string& internalDate) const;
  void Add(const ServerCopy& copy) { copies_.push_back(copy); }
  bool Knows(std::uint32_t uid) const;

 private:
  std::vector<ServerCopy> copies_;
};

}  // namespace vantrel::imap
