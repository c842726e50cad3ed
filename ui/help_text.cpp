/*
 * Joins a fixed list of literal lines into the one constant that holds the help text. The list
 * carries no line ends of its own, since JoinLines supplies them, and the version line takes its
 * number from a macro at compile time. The constant is filled by dynamic initialisation, so a
 * static initialiser in another source file must not rely on it being ready.
 */
#include "help_text.h"

#include <initializer_list>
#include <string_view>

namespace vantrel {

namespace {

// Appends CR LF after each line instead of between lines: "a" and "b" give "a\r\nb\r\n", 6
// characters.
std::string JoinLines(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (const std::string_view line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

}  // namespace

// Some lines end in a blank before their line end; that is part of the text.
const std::string HelpText = JoinLines({
    "This program allows to detach (save to a folder and ",
    "delete) or delete attachments from mail and consequently ",
    "disencumber the mail files.",
    "",
    "It is designed to process Mbox mail files on Windows.",
    "",
    "When attachments are removed (detached or deleted) from",
    "a mail, a tracer is left in the mail in an attachment named",
    "'RemovedAttachments'. This attachment contains the ",
    "folder where each attachment was saved, or simply states ",
    "that an attachment was deleted.",
    "",
    "When 'mailfile' is processed, a 'mailfile.new' is created. ",
    "The 'mailfile.new' contains all the mail in the original file,",
    "with 'RemovedAttachments' attachments where necessary. ",
    "",
    "The resulting file is in Mbox format and can be processed ",
    "by Mbox-compliant email clients.",
    "",
    "The original 'mailfile' is not modified.",
    "",
    "File 'Vantrel.ini' memorizes paths. It is created",
    "the first time the program is launched.",
    "",
    "The program is not guaranteed to function in all cases at its ",
    "present level of development.",
    "",
    "",
    // Major and minor number only, from the project's version.
    "Version " VANTREL_VERSION_MAJOR_MINOR,
});

}  // namespace vantrel
