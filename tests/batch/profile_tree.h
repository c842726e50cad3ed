// A mail-client profile in miniature for the runs over folders: mail folders beside their
// indexes, subfolders in ".sbd" folders, the files a mail program keeps beside them, and a
// large-export-like mail file in a folder of its own.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "body_lines.h"
#include "scratch_dir.h"
#include "walk_run.h"

namespace vantrel::testing {

// `messages` messages of `seed`, each with a text part and one or two base64 attachments,
// every one opened by `separator`.
inline std::string MailOf(int seed, int messages, const std::string& separator) {
  std::string mail;
  for (int m = 0; m < messages; ++m) {
    const int n = seed * 10 + m;
    mail += separator + "\n" + "From: Sender " + std::to_string(n) + " <s" + std::to_string(n) +
            "@example.com>\n"
            "Subject: message " +
            std::to_string(n) +
            "\n"
            "Content-Type: multipart/mixed; boundary=\"b" +
            std::to_string(n) + "\"\n\n--b" + std::to_string(n) +
            "\nContent-Type: text/plain\n\nText of message " + std::to_string(n) + ".\n";
    for (int a = 0; a <= m % 2; ++a) {
      mail += "--b" + std::to_string(n) + "\nContent-Type: application/octet-stream; name=\"file" +
              std::to_string(n) + "-" + std::to_string(a) +
              ".bin\"\nContent-Transfer-Encoding: base64\n\n" +
              Lines(Base64(PseudoRandomBytes(900 + 300 * static_cast<std::size_t>(a), n)), {76});
    }
    mail += "--b" + std::to_string(n) + "--\n\n";
  }
  return Crlf(mail);
}

inline const std::string kClientSeparator = "From - Sat Sep 17 02:40:55 2006";
// The export's separators name a message number and a date with a zone; older rules of what
// a separator is do not know them, and the export is then written with the client's.
inline std::string ExportSeparator() {
  const std::string exported = "From 1696262227155488113@xxx Mon Oct 02 15:57:07 +0000 2023";
  return IsMessageSeparator(exported + "\r\n") ? exported : kClientSeparator;
}

struct ProfileTree {
  // The mail files, relative to the scratch folder, in the order a run over "prof" and
  // "Takeout" takes them.
  std::vector<std::string> mailFiles;
  // Files a run must leave alone (and never take as mail files).
  std::vector<std::string> otherFiles;
};

inline void WriteFileIn(const std::filesystem::path& root, const std::string& relative,
                        const std::string& bytes) {
  std::filesystem::create_directories((root / relative).parent_path());
  WriteFile((root / relative).string(), bytes);
}

inline ProfileTree MakeProfileTree(const std::filesystem::path& root) {
  const std::string folders = "prof/Mail/Local Folders/";
  ProfileTree tree;
  tree.mailFiles = {folders + "Archives.sbd/2019",
                    folders + "Archives.sbd/2020",
                    folders + "Inbox",
                    folders + "Sent",
                    folders + "Unsent Messages",
                    "Takeout/Mail/All mail Including Spam and Trash.mbox"};
  for (std::size_t i = 0; i < tree.mailFiles.size(); ++i) {
    const bool exported = i + 1 == tree.mailFiles.size();
    WriteFileIn(root, tree.mailFiles[i],
                MailOf(static_cast<int>(i) + 1, 2 + static_cast<int>(i % 3),
                       exported ? ExportSeparator() : kClientSeparator));
  }
  tree.otherFiles = {
      "prof/prefs.js",
      "prof/session.json",
      folders + "Inbox.msf",
      folders + "Sent.msf",
      folders + "Archives.sbd/2019.msf",
      folders + "Archives",  // the empty file that stands for a folder with subfolders
      folders + "msgFilterRules.dat",
      folders + "filterlog.html",
      folders + "Drafts.new",  // a new file of an earlier run
  };
  for (const std::string& other : tree.otherFiles) {
    std::string bytes = "// " + other + "\n";
    if (other.ends_with("Archives")) bytes.clear();
    // Named like helper files, though their first line is a separator: the name decides.
    if (other.ends_with(".json") || other.ends_with(".new")) bytes = MailOf(9, 1, kClientSeparator);
    WriteFileIn(root, other, bytes);
  }
  return tree;
}

}  // namespace vantrel::testing
