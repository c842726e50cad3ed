#include "folder_list.h"

#include <map>

#include "message_display.h"
#include "structure_sizes.h"

namespace vantrel::imap {

namespace {

// Messages whose structure is asked for in one command: few round trips, bounded memory.
constexpr std::uint32_t kScanBatch = 500;

}  // namespace

bool ScanFolder(ImapSession& session, std::uint32_t exists,
                const std::function<bool(ScannedMessage&)>& onMessage, std::string& error) {
  for (std::uint32_t first = 1; first <= exists; first += kScanBatch) {
    const std::uint32_t last = std::min(exists, first + kScanBatch - 1);
    std::vector<MessageSummary> batch;
    if (!session.FetchSummaries(first, last, batch, error)) return false;
    for (MessageSummary& summary : batch) {
      ScannedMessage scanned{std::move(summary), {}};
      scanned.findings = FindAttachments(scanned.summary.structure);
      if (!onMessage(scanned)) return false;
    }
  }
  return true;
}

bool ShownSizesOf(ImapSession& session, std::uint32_t uid, const StructureAttachment& attachment,
                  std::int64_t& mailKB, std::int64_t& fileKB, std::string& error) {
  std::string start;
  if (attachment.isBase64 &&
      !session.FetchPartStart(uid, attachment.section, kBodyStartNeeded, start, error))
    return false;
  const ShownSizes sizes = SizesOf(attachment, start);
  mailKB = sizes.mailKB;
  fileKB = sizes.fileKB;
  return true;
}

FolderResult ListFolder(ImapSession& session, const std::string& label, const std::string& folder,
                        const ImapRunOptions& options) {
  FolderResult result;
  result.label = label;
  FolderState state;
  std::string error;
  if (!session.Open(folder, true, state, error)) {
    options.say(error);
    result.statusText = "not found";
    return result;
  }
  struct Row {
    ListedAttachment row;
    std::uint32_t uid;
  };
  std::vector<Row> rows;
  const bool scanned = ScanFolder(
      session, state.exists,
      [&](ScannedMessage& message) {
        ++result.messages;
        result.bytesBefore += message.summary.size;
        for (const StructureAttachment& a : message.findings.attachments) {
          Row r{{}, message.summary.uid};
          r.row.message = message.summary.sequence;
          r.row.name = a.name;
          r.row.isBase64 = a.isBase64;
          r.row.forwarded = a.forwarded;
          if (!ShownSizesOf(session, message.summary.uid, a, r.row.mailKB, r.row.fileKB, error))
            return false;
          if (!options.matches(a.saveName, r.row.mailKB)) continue;
          rows.push_back(std::move(r));
        }
        return true;
      },
      error);
  if (!scanned) {
    options.say(error);
    result.statusText = "failed";
    return result;
  }
  // The header fields of the messages listed, in one command.
  std::vector<std::uint32_t> uids;
  for (const Row& r : rows) {
    if (uids.empty() || uids.back() != r.uid) uids.push_back(r.uid);
  }
  std::vector<std::pair<std::uint32_t, std::string>> fields;
  std::vector<std::string> names(std::begin(kDisplayedFields), std::end(kDisplayedFields));
  if (!session.FetchHeaderFields(uids, names, fields, error)) {
    options.say(error);
    result.statusText = "failed";
    return result;
  }
  std::map<std::uint32_t, MessageDisplay> displays;
  for (const auto& [uid, text] : fields) displays[uid] = DisplayOf(text);
  for (Row& r : rows) {
    const MessageDisplay& d = displays[r.uid];
    r.row.date = d.date;
    r.row.sender = d.sender;
    r.row.recipient = d.recipient;
    r.row.subject = d.subject;
    options.listRow(r.row);
  }
  result.bytesAfter = result.bytesBefore;
  result.status = FolderStatus::Done;
  result.statusText = "listed";
  return result;
}

}  // namespace vantrel::imap
