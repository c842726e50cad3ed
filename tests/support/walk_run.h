// Runs the engine on a mail file written to a scratch folder, with a decision scripted for
// each attachment, and keeps what the run reported at every stop.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "decision.h"
#include "processing_run.h"
#include "recording_listener.h"
#include "scratch_dir.h"

namespace vantrel::testing {

// Every LF written as CR LF, as the mail clients write mail files and as the new file
// stores every line feed.
inline std::string Crlf(std::string_view lf) {
  std::string out;
  for (char c : lf) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

inline std::string Base64(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
    unsigned v = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      v = v << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    }
    for (std::size_t k = 0; k < 4; ++k) {
      out += k <= n ? kAlphabet[(v >> (18 - 6 * k)) & 63] : '=';
    }
  }
  return out;
}

// `text` cut into lines of the given lengths (the last length repeated), each with its LF.
inline std::string Lines(std::string_view text, std::vector<std::size_t> lengths) {
  std::string out;
  for (std::size_t at = 0, i = 0; at < text.size(); at += lengths[i], i += i + 1 < lengths.size()) {
    out.append(text.substr(at, lengths[i]));
    out += '\n';
  }
  return out;
}

inline std::string PseudoRandomBytes(std::size_t count, unsigned seed) {
  std::string out(count, '\0');
  for (char& c : out) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 16);
  }
  return out;
}

// The removed-attachments part that `opening` (a delimiter line) opens, listing `lines`
// (each the rest of a line after "Attachment \""); `utf8` for names outside ASCII.
inline std::string Listing(const std::string& opening, const std::vector<std::string>& lines,
                           bool utf8 = false) {
  std::string out =
      opening +
      (utf8 ? "Content-Type: text/plain; charset=UTF-8;\n" : "Content-Type: text/plain;\n") +
      " name=\"RemovedAttachments.txt\"\n" +
      (utf8 ? "Content-Transfer-Encoding: 8bit\n" : "Content-Transfer-Encoding: 7bit\n") +
      "Content-Disposition: inline;\n"
      " filename=\"RemovedAttachments.txt\"\n"
      "\n"
      "Detached/Deleted attachments:\n";
  for (const std::string& line : lines) out += "\nAttachment \"" + line;
  return out + "\n\n";
}

struct Decision {
  DecisionChoice choice = DecisionChoice::Keep;
  std::string saveAs;  // Detach: the file's name inside the scratch folder
  Overwrite overwrite = Overwrite::No;
};
inline Decision Keep() {
  return {};
}
inline Decision Delete() {
  return {DecisionChoice::Delete, {}};
}
inline Decision DetachAs(std::string name) {
  return {DecisionChoice::Detach, std::move(name)};
}

// What the run reported when it stopped at an attachment.
struct Stop {
  std::string name;
  std::string saveName;
  std::string mailSize;
  std::string fileSize;
  bool inForwardedMail = false;
  bool canDetach = false;
};

class WalkRun {
 public:
  ScratchDir dir;
  RecordingListener listener;
  ProcessingState state{listener};
  std::vector<Stop> stops;
  // The outcome of the last detach.
  DetachOutcome detached;

  // Writes `mail` as it stands to Inbox.mbx and runs up to the first stop.
  void Start(const std::string& mail) {
    WriteFile(MailPath(), mail);
    StartProcessingRun(state, MailPath());
    Record();
  }
  // Carries out one decision at the current stop; false when the attachment is still on
  // display undecided (a refused or failed save).
  bool Decide(const Decision& decision) {
    DecisionResult result;
    if (decision.choice == DecisionChoice::Detach) {
      detached = DetachTo(state, dir.Path(decision.saveAs), decision.overwrite);
      result = detached.result;
    } else {
      result = CarryOut(state, decision.choice);
    }
    if (result != DecisionResult::CarriedOut) return false;
    Record();
    return true;
  }
  // Starts and decides until the run ends; attachments beyond the script are kept.
  std::string Run(const std::string& mail, const std::vector<Decision>& decisions = {}) {
    std::size_t i = 0;
    return RunDeciding(mail, [&](const AttachmentFound&) {
      const Decision next = i < decisions.size() ? decisions[i] : Keep();
      ++i;
      return next;
    });
  }
  // Starts and decides each stop by the attachment offered until the run ends.
  template <typename Choose>
  std::string RunDeciding(const std::string& mail, Choose choose) {
    Start(mail);
    while (state.State == RunState::Waiting) {
      if (!Decide(choose(static_cast<const AttachmentFound&>(listener.attachment)))) break;
    }
    return NewFile();
  }

  std::string MailPath() const { return dir.Path("Inbox.mbx"); }
  std::string NewFile() const { return ReadFile(dir.Path("Inbox.new")); }
  std::string Saved(const std::string& name) const { return ReadFile(dir.Path(name)); }
  std::string Folder() const { return dir.Root().string() + "/"; }

 private:
  void Record() {
    if (state.State != RunState::Waiting) return;
    const AttachmentFound& a = listener.attachment;
    stops.push_back({a.name, a.saveName, std::to_string(a.mailSizeKB), std::to_string(a.fileSizeKB),
                     a.inForwardedMail, a.canDetach});
  }
};

}  // namespace vantrel::testing
