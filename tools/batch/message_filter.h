// Which messages the batch tool takes attachments from: by the date the message carries and
// by a piece of its sender or recipient. Each is read from the texts the window shows for
// the top-level message, so an attachment of a forwarded mail goes with the mail around it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "batch_options.h"
#include "local_clock.h"

namespace vantrel::batch {

// The date as the window shows it, "dd/mm/yyyy   hh:mm"; nothing for any other text (the
// engine shows a date it cannot read as it stands).
std::optional<LocalMinute> ShownDateMinute(std::string_view shown);

// --older-than N[d|w|m|y]: a count and its unit (days when none is given).
struct Age {
  std::int64_t count = 0;
  char unit = 'd';
};
std::optional<Age> ParseAge(std::string_view text);
// --before YYYY-MM-DD: the first minute of that day.
std::optional<LocalMinute> ParseDay(std::string_view text);
// The moment `age` before `now`: days and weeks go back in whole days, months and years in
// the calendar, a day that the month lacks becoming its last (31 March less one month is
// the end of February).
LocalMinute MomentBefore(LocalMinute now, Age age);

// `utf8` in small letters for comparing: ASCII, Latin-1, Latin Extended-A, Greek and
// Cyrillic capitals fold; every other byte stays as it is.
std::string FoldCase(std::string_view utf8);

// The texts of the message being walked, as the window shows them.
struct MessageTexts {
  std::string_view date;
  std::string_view sender;
  std::string_view recipient;
};

// --older-than, --before, --from and --to: all given must hold; none given selects all.
class MessageFilter {
 public:
  explicit MessageFilter(const BatchOptions& options);
  bool Selects(const MessageTexts& message) const;

 private:
  std::optional<LocalMinute> datedBefore_;
  std::string senderPiece_;     // folded
  std::string recipientPiece_;  // folded
};

}  // namespace vantrel::batch
