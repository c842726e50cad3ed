#include "free_path.h"

#include <filesystem>
#include <system_error>

#include "durable_files.h"
#include "save_name.h"

namespace vantrel::stores {

namespace fs = std::filesystem;

namespace {

enum class Taken { No, Yes, Unknown };

Taken IsTaken(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  if (status.type() == fs::file_type::not_found) return Taken::No;
  return ec ? Taken::Unknown : Taken::Yes;  // a dangling link is taken too
}

}  // namespace

std::string WantedPathIn(const std::string& folder, const std::string& name) {
  // The proposed name is sanitised already; once more costs nothing and keeps DIR closed.
  return (fs::path(folder) / ProposedSaveName(name)).string();
}

std::string FreePathIn(const std::string& folder, const std::string& name,
                       const std::set<std::string>* alsoTaken) {
  const std::string plain = ProposedSaveName(name);
  fs::path candidate = WantedPathIn(folder, name);
  auto taken = [alsoTaken](const fs::path& path) {
    return (alsoTaken != nullptr && alsoTaken->count(path.string()) != 0) ||
           IsTaken(path) == Taken::Yes;
  };
  // A folder that cannot be looked into ends the search: saving there fails with a reason.
  for (int n = 2; taken(candidate); ++n) candidate = fs::path(folder) / NumberedName(plain, n);
  return candidate.string();
}

DetachOutcome DetachUnderFreeName(ProcessingState& state, const std::string& folder,
                                  const std::string& name, std::string& path,
                                  const std::set<std::string>* alsoTaken) {
  DetachOutcome outcome;
  for (int tries = 0; tries == 0 || (outcome.refusal == DetachRefusal::Exists && tries < 100);
       ++tries) {
    path = FreePathIn(folder, name, alsoTaken);
    outcome = DetachTo(state, path, Overwrite::No);
  }
  return outcome;
}

}  // namespace vantrel::stores
