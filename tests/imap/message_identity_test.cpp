// What finds a message again on the server after its UIDs changed: the first Message-ID of
// its header block, else its Date, as they stand apart from folding and blanks.
#include <gtest/gtest.h>

#include "named_rows.h"
#include "rewrite_journal.h"

namespace vantrel::imap {
namespace {

struct IdentityRow {
  std::string name;
  std::string message;
  std::string identity;
};

const IdentityRow kIdentityRows[] = {
    {"message id", "Message-ID: <a@example.org>\r\nDate: Mon, 1 Jan 2024\r\n\r\nbody\r\n",
     "Message-ID:<a@example.org>"},
    {"name in any letter case", "message-id:<a@example.org>\n\nbody\n",
     "Message-ID:<a@example.org>"},
    {"folded value", "Subject: s\r\nMessage-ID:\r\n\t<a@example.org>  \r\n\r\n",
     "Message-ID:<a@example.org>"},
    {"first of two", "Message-ID: <first@x>\nMessage-ID: <second@x>\n\n", "Message-ID:<first@x>"},
    {"date without message id", "Subject: s\nDate: Mon, 1 Jan 2024 10:00:00 +0100\n\n",
     "Date:Mon, 1 Jan 2024 10:00:00 +0100"},
    {"empty message id gives way to the date", "Message-ID:   \nDate: Tue, 2 Jan 2024\n\n",
     "Date:Tue, 2 Jan 2024"},
    {"neither", "Subject: s\n\nMessage-ID: <in the body>\n", ""},
    {"fields of the body do not count", "Subject: s\r\n\r\nMessage-ID: <b@x>\r\n", ""},
    {"header without body", "Message-ID: <only@x>", "Message-ID:<only@x>"},
    {"empty message", "", ""},
};

class IdentityOfTest : public ::testing::TestWithParam<IdentityRow> {};

TEST_P(IdentityOfTest, IsTheFieldAndItsValue) {
  EXPECT_EQ(IdentityOf(GetParam().message), GetParam().identity);
}

INSTANTIATE_TEST_SUITE_P(Rows, IdentityOfTest, ::testing::ValuesIn(kIdentityRows),
                         vantrel::testing::RowName());

}  // namespace
}  // namespace vantrel::imap
