// A private folder (mode 0700) for what a walk of a downloaded message makes that must not
// stay (the files a walk repeated to recognise an earlier run's copy detaches), removed with
// everything in it when the scope ends. The message itself is walked in memory.
#pragma once

#include <string>
#include <string_view>

namespace vantrel::imap {

class ScratchFolder {
 public:
  // Below `near`, which is created when missing; Path() is "" when that failed.
  explicit ScratchFolder(const std::string& near);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& Path() const { return path_; }
  // Makes the file `name` in the folder with `data`, through the folder's descriptor and never
  // through a link or over a file already there; its path, or "" when that failed.
  std::string WriteNewFile(const std::string& name, std::string_view data) const;

 private:
  std::string path_;
};

// Where scratch folders go: a folder in memory where the system has one ($XDG_RUNTIME_DIR,
// the user's own, else /dev/shm), so that what is made there need not reach a disk at all,
// else $TMPDIR or /tmp. Nothing made in a scratch folder is flushed, wherever it lies: what a
// crash loses there is made again. The backup and the journal, which must last, never go
// here.
std::string ScratchRoot();

}  // namespace vantrel::imap
