// The contents of a winmail.dat as libytnef reads them, written as the engine's TNEF
// records (engine/tnef_reader.h). Runs in the reading process only: libytnef writes to
// standard output and has crashed on some files, so it never runs inside a mail run.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantrel::tnef {

// The records of `bytes`; no value when libytnef refuses them, with `problem` saying why.
std::optional<std::string> DescribeTnef(std::string_view bytes, std::string& problem);

}  // namespace vantrel::tnef
