// Name templates for detached files: "{date:%Y}/{from}/{name}" files each attachment in
// folders by the message's date and sender. Every path a template makes is relative, stays
// below the folder it is made in, and is a name Windows, macOS and FAT disks all take.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// What a template's fields are filled with: the message's texts as the walk gives them.
struct NameFields {
  std::string date;    // as the walk shows it: "dd/mm/yyyy   hh:mm" in local time, or ""
  std::string sender;  // the From field's text: "Name <address>" or an address
  std::string subject;
  std::string folder;  // the mail store's folder, "/" between its levels
  std::string name;    // the attachment's file name
};

class NameTemplate {
 public:
  // The template, or nullopt with `error` saying what is wrong with it: a field that is not
  // one of {date}, {date:FORMAT}, {from}, {fromname}, {subject}, {folder}, {name}, {ext}, a
  // brace left open or closed alone, a FORMAT that strftime does not take here, a path that
  // begins with "/" or has an empty folder in it. "{{" and "}}" stand for the braces.
  static std::optional<NameTemplate> Parse(std::string_view text, std::string& error);

  // The path for an attachment: its components, the last one the file name, each made safe
  // (PortableComponent) and never ".", ".." or empty.
  std::vector<std::string> Expand(const NameFields& fields) const;

  const std::string& Text() const { return text_; }

 private:
  struct Piece {
    enum class Kind { Literal, Date, From, FromName, Subject, Folder, Name, Ext } kind;
    std::string text;  // a literal's text, a date's FORMAT
  };
  std::string text_;
  std::vector<std::vector<Piece>> components_;
};

// A component of a path that every common file system takes: without bidirectional
// controls; control characters, < > : " | ? * / and \ replaced by "_"; without trailing dots
// and blanks; a name Windows reserves (CON, PRN, AUX, NUL, COM0-9, LPT0-9, with any
// extension) with "_" before it; at most 200 bytes, cut between UTF-8 characters (a file
// name keeps its extension). What is left empty becomes `empty`.
std::string PortableComponent(std::string_view text, bool isFileName, std::string_view empty);

// The address of a From field's text ("Name <a@b>" gives "a@b"), and its display name (the
// address when it has none).
std::string SenderAddress(std::string_view sender);
std::string SenderDisplayName(std::string_view sender);

}  // namespace vantrel
