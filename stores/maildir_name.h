// The file name of a Maildir message: a unique part, size fields such as ",S=1234" and
// ",W=1260", and the info after ":2," whose letters are the message's flags. Where ':' is not
// allowed in names, Dovecot and others write ";2," or "!2,"; each is read as it stands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel::stores {

struct MaildirName {
  std::string unique;     // up to the first ',' of the part before the info
  std::string fields;     // ",S=1234,W=1260" as written, "" when there are none
  char separator = '\0';  // ':', ';' or '!'; '\0' when the name has no info (new/)
  std::string info;       // after "2,": the flags, "" when there are none or no info
  bool HasField(char key) const;
  bool Trashed() const { return info.find('T') != std::string::npos; }
};

MaildirName ParseMaildirName(std::string_view name);

// Sizes of a message file for the name's fields: S= its bytes, W= its bytes with every LF
// that has no CR before it counted as CR LF.
struct MessageSizes {
  std::int64_t bytes = 0;
  std::int64_t withCrLf = 0;
};
// False when the file cannot be read.
bool MeasureMessageFile(const std::string& path, MessageSizes& sizes);

// The longest file name the file systems of mail take (NAME_MAX of Linux, the BSDs and
// macOS, and of NTFS in UTF-16 units). The names below are made to fit it: where the sizes
// and flags would not fit beside the unique part, the unique part is shortened.
inline constexpr std::size_t kMaildirNameMax = 255;

// A name that no other delivery has, on this host, with the original's info and separator:
// S= and W= where the original had them, set to `sizes`; other fields are dropped, as their
// meaning is not known here.
std::string FreshMaildirName(const MaildirName& original, const MessageSizes& sizes);

// The original's name with its S= and W= fields set to `sizes` (for a copy of the folder,
// which keeps the names).
std::string NameWithSizes(const MaildirName& original, const MessageSizes& sizes);

}  // namespace vantrel::stores
