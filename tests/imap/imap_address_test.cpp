// Addresses as users write them, and folder names in IMAP's modified UTF-7.
#include <gtest/gtest.h>

#include "imap_address.h"
#include "imap_session.h"

namespace vantrel::imap {
namespace {

struct AddressRow {
  const char* text;
  bool tls;
  const char* user;
  const char* host;
  const char* port;
  const char* folder;
  bool subfolders;
};

TEST(ImapAddress, ReadsEveryPart) {
  const AddressRow rows[] = {
      {"imaps://me@mail.example.org/INBOX", true, "me", "mail.example.org", "993", "INBOX", false},
      {"imaps://me%40example.org@host:1993/Archive/2023", true, "me@example.org", "host", "1993",
       "Archive/2023", false},
      {"imap://me@host", false, "me", "host", "143", "INBOX", false},
      {"IMAPS://me@[::1]:994/Lists/", true, "me", "::1", "994", "Lists", true},
      {"imaps://me@host/Lists/*", true, "me", "host", "993", "Lists", true},
      {"imaps://me@host/%C3%84rger", true, "me", "host", "993", "\xC3\x84rger", false},
      {"imaps://me@host/[Gmail]/All Mail", true, "me", "host", "993", "[Gmail]/All Mail", false},
      // No folder is INBOX; "*" every folder, as "//" was before it.
      {"imaps://me@host/", true, "me", "host", "993", "INBOX", false},
      {"imaps://me@host/*", true, "me", "host", "993", "", true},
      {"imaps://me@host//", true, "me", "host", "993", "", true},
  };
  for (const AddressRow& row : rows) {
    std::string error;
    const std::optional<ImapAddress> a = ParseImapAddress(row.text, error);
    ASSERT_TRUE(a) << row.text << ": " << error;
    EXPECT_EQ(a->implicitTls, row.tls) << row.text;
    EXPECT_EQ(a->user, row.user) << row.text;
    EXPECT_EQ(a->host, row.host) << row.text;
    EXPECT_EQ(a->port, row.port) << row.text;
    EXPECT_EQ(a->folder, row.folder) << row.text;
    EXPECT_EQ(a->withSubfolders, row.subfolders) << row.text;
  }
  std::string error;
  EXPECT_EQ(DisplayName(*ParseImapAddress("imaps://me@host/*", error)), "imaps://me@host:993/*");
  EXPECT_EQ(DisplayName(*ParseImapAddress("imaps://me@host/Lists/", error)),
            "imaps://me@host:993/Lists/");
}

TEST(ImapAddress, QuotedWithoutItsPassword) {
  EXPECT_EQ(WithoutPassword("imaps://me:secret@host/INBOX"), "imaps://me@host/INBOX");
  EXPECT_EQ(WithoutPassword("imaps://me%40x.org:s:e@cret@host:993/a@b"),
            "imaps://me%40x.org@host:993/a@b");
  EXPECT_EQ(WithoutPassword("imaps://me@host:993/a:b@c"), "imaps://me@host:993/a:b@c");
  EXPECT_EQ(WithoutPassword("imaps://host/INBOX"), "imaps://host/INBOX");
}

TEST(ImapAddress, RefusesWithAReason) {
  for (const char* text :
       {"imaps://host/INBOX", "imaps://me:secret@host/INBOX", "imaps://me@/INBOX",
        "imaps://me@host:99x/INBOX", "imaps://me@host/%zz", "imaps://me@[::1/INBOX"}) {
    std::string error;
    EXPECT_FALSE(ParseImapAddress(text, error)) << text;
    EXPECT_FALSE(error.empty()) << text;
    EXPECT_EQ(error.find("secret"), std::string::npos) << text;
  }
}

TEST(FolderName, ModifiedUtf7BothWays) {
  const std::pair<const char*, const char*> rows[] = {
      {"INBOX", "INBOX"},
      {"Tom & Jerry", "Tom &- Jerry"},
      {"\xC3\x84rger", "&AMQ-rger"},  // RFC 3501's own style of example
      {"~peter/mail/\xE5\x8F\xB0\xE5\x8C\x97/\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",
       "~peter/mail/&U,BTFw-/&ZeVnLIqe-"},  // RFC 3501, 5.1.3
      {"\xF0\x9F\x98\x80", "&2D3eAA-"},     // outside the BMP: a surrogate pair
  };
  for (const auto& [utf8, wire] : rows) {
    EXPECT_EQ(FolderNameToWire(utf8), wire);
    EXPECT_EQ(FolderNameFromWire(wire), utf8);
  }
}

}  // namespace
}  // namespace vantrel::imap
