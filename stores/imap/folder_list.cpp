/*
 * Lists a folder's attachments from what the server tells of each message's structure. ScanFolder
 * asks for the summaries in batches, fills in the header blocks of the parts, finds the
 * attachments and hands each message to a callback. ListFolder's callback filters them and
 * collects rows, which are given out only after the whole scan has succeeded. The callback and the
 * scan share one `error`, so whichever of them fails leaves its reason for ListFolder to report.
 */
#include "folder_list.h"

#include <cstdlib>
#include <map>

#include "message_display.h"
#include "structure_sizes.h"
#include "tnef_files.h"

namespace vantrel::imap {

namespace {

// Messages whose structure is asked for in one command: few round trips, bounded memory.
constexpr std::uint32_t kScanBatch = 500;

// Holds either a finished `text`, or `row` with `display`; a `text` that is not empty decides
// which when the rows are given out.
struct Row {
  ListedAttachment row;
  MessageDisplay display;
  std::string text;  // a finished row from the batch's own walk
};

// A message whose structure only the engine can tell: downloaded after all, and walked.
bool WalkDownloaded(ImapSession& session, const MessageSummary& summary, const std::string& label,
                    const ImapRunOptions& options, std::vector<Row>& rows, std::string& error) {
  std::string message;
  if (!session.Download(summary.uid, message, error)) return false;
  for (std::string& text : options.listDownloaded(message, summary.sequence, label))
    rows.push_back({{}, {}, std::move(text)});
  return true;
}

}  // namespace

bool ScanFolder(ImapSession& session, std::uint32_t exists, ProgressCounts* progress,
                const std::function<bool(ScannedMessage&)>& onMessage, std::string& error,
                const TnefReader* tnefFiles) {
  for (std::uint32_t first = 1; first <= exists; first += kScanBatch) {
    // Sequence numbers start at 1 and both ends count: 1200 messages are asked for as 1-500,
    // 501-1000 and 1001-1200. An empty folder asks for nothing.
    const std::uint32_t last = std::min(exists, first + kScanBatch - 1);
    std::vector<MessageSummary> batch;
    if (!session.FetchSummaries(first, last, batch, error)) return false;
    for (MessageSummary& summary : batch) {
      // The part header blocks as they stand: the server's description is a parse of its
      // own, which a damaged header can make differ from the engine's.
      std::vector<MimeNode*> nodes{&summary.structure};
      // The list grows while it is walked, hence the index instead of an iterator. The message
      // itself stays at 0, and its parts follow level by level.
      for (std::size_t i = 0; i < nodes.size(); ++i) {
        for (MimeNode& child : nodes[i]->children) nodes.push_back(&child);
      }
      // The message's own header block came with the structure; its parts' are asked for
      // in one command.
      std::vector<std::string> sections;
      for (std::size_t i = 1; i < nodes.size(); ++i) sections.push_back(nodes[i]->headerSection);
      std::map<std::string, std::string> texts;
      if (!session.FetchSectionTexts(summary.uid, sections, texts, error)) return false;
      // A section the answer leaves out gives an empty header, since the lookup makes the missing
      // entry.
      for (std::size_t i = 1; i < nodes.size(); ++i)
        nodes[i]->header = texts[nodes[i]->headerSection];
      if (progress != nullptr) ++progress->scanned;
      // The headers must be in place before this move: `nodes` points into `summary`, which is not
      // to be read afterwards.
      ScannedMessage scanned{std::move(summary), {}};
      scanned.findings = FindAttachments(scanned.summary.structure);
      if (tnefFiles != nullptr &&
          !ReadWinmailDats(session, scanned.summary.uid, *tnefFiles, scanned.findings, error))
        return false;
      // False from the callback ends the whole scan, not just this message.
      if (!onMessage(scanned)) return false;
    }
  }
  return true;
}

bool ShownSizesOf(ImapSession& session, std::uint32_t uid, const StructureAttachment& attachment,
                  std::int64_t& mailKB, std::int64_t& fileKB, std::string& error) {
  // A file inside a winmail.dat is no body section of its own to fetch; its sizes were found when
  // the winmail.dat was read.
  if (attachment.insideTnef) {
    mailKB = attachment.knownMailKB;
    fileKB = attachment.knownFileKB;
    return true;
  }
  std::string start;
  // A part that is neither text nor a message has no line count from the server: its line
  // ends are counted in its body.
  const bool needed = attachment.isBase64 || attachment.isQuotedPrintable || attachment.lines == 0;
  if (needed && !session.FetchPartStart(uid, attachment.section,
                                        attachment.isBase64 ? kBodyStartNeeded : 0, start, error))
    return false;
  // `start` is still empty where nothing was needed, as for a plain text part with a line count of
  // 12.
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
    options.say(label + ": " + error);
    result.status = session.ConnectionLost() ? run::Status::NotReplaced : run::Status::NotProcessed;
    Hinder(result,
           session.ConnectionLost() ? run::Hindrance::ConnectionLost : run::Hindrance::NotFound);
    return result;
  }
  std::vector<Row> rows;
  const bool scanned = ScanFolder(
      session, state.exists, options.progress,
      [&](ScannedMessage& message) {
        // The totals are counted before the filters, so they cover messages that give no row too.
        ++result.messages;
        result.bytesBefore += message.summary.size;
        if (message.findings.structureDisagrees)
          return WalkDownloaded(session, message.summary, label, options, rows, error);
        if (message.findings.attachments.empty()) return true;
        const MessageDisplay display = DisplayOf(message.summary.structure.header);
        if (options.selects && !options.selects(display)) return true;
        for (const StructureAttachment& a : message.findings.attachments) {
          Row r;
          r.display = display;
          r.row.folder = label;
          r.row.message = message.summary.sequence;
          r.row.name = a.name;
          r.row.isBase64 = a.isBase64;
          r.row.forwarded = a.forwarded;
          if (!ShownSizesOf(session, message.summary.uid, a, r.row.mailKB, r.row.fileKB, error))
            return false;
          // The filter takes the size in the mail, so the sizes have to be worked out even for an
          // attachment that is then left out.
          if (!options.matches(a.saveName, r.row.mailKB)) continue;
          rows.push_back(std::move(r));
        }
        return true;
      },
      error, options.tnefFiles.get());
  // The rows collected so far are dropped, so a scan that broke off never looks like a complete
  // list.
  if (!scanned) {
    options.say(label + ": " + error);
    result.status = session.ConnectionLost() ? run::Status::NotReplaced : run::Status::NotProcessed;
    Hinder(result,
           session.ConnectionLost() ? run::Hindrance::ConnectionLost : run::Hindrance::Failed);
    return result;
  }
  // Both sorts of row share one list, which keeps them in the order of the folder.
  for (Row& r : rows) {
    if (!r.text.empty()) {
      options.listText(r.text);
      continue;
    }
    const MessageDisplay& d = r.display;
    r.row.date = d.date;
    r.row.sender = d.sender;
    r.row.recipient = d.recipient;
    r.row.subject = d.subject;
    options.listRow(r.row);
  }
  // Listing changes no message, so the folder is as large after it as before.
  result.bytesAfter = result.bytesBefore;
  result.status = run::Status::Done;
  result.statusText = "listed";
  return result;
}

}  // namespace vantrel::imap
