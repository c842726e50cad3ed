// A listener for engine tests: keeps what the run reported, the last of each kind at hand
// and the order of the events in a log.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "walk_events.h"

namespace vantrel::testing {

class RecordingListener : public WalkListener {
 public:
  // The last top-level message and the last attachment offered.
  MessageFound message;
  AttachmentFound attachment;
  std::vector<AttachmentFound> attachments;
  std::vector<AttachmentDecision> decisions;
  std::vector<std::vector<std::uint8_t>> bitmapPreviews;
  std::vector<std::vector<std::uint8_t>> jpegPreviews;
  std::vector<Notice> notices;
  std::optional<RunEnd> end;
  int filesOpened = 0;
  int busySteps = 0;
  int progressReports = 0;
  // Busy work going on now.
  std::optional<BusyWith> busy;
  // The events in order, by name; attachments and notices with their name or caption.
  std::vector<std::string> log;

  std::vector<std::string> Captions() const {
    std::vector<std::string> out;
    for (const Notice& n : notices) out.push_back(n.caption);
    return out;
  }

  void FilesOpened() override {
    ++filesOpened;
    log.push_back("files opened");
  }
  void MessageBegins(const MessageFound& m) override {
    if (m.topLevel) message = m;
    log.push_back(m.topLevel ? "message " + std::to_string(m.number) : "forwarded mail");
  }
  void PartBegins(bool) override { log.push_back("part"); }
  void PartHeaderRead(const std::optional<std::string>& name) override {
    if (name) log.push_back("named " + *name);
  }
  void AttachmentOffered(const AttachmentFound& a) override {
    attachment = a;
    attachments.push_back(a);
    log.push_back("offered " + a.name);
  }
  void AttachmentDecided(const AttachmentDecision& d) override {
    decisions.push_back(d);
    log.push_back(d.choice == DecisionChoice::Keep     ? "kept"
                  : d.choice == DecisionChoice::Delete ? "deleted"
                                                       : "detached to " + d.savedTo);
  }
  void PictureDecoded(PictureKind kind, const std::vector<std::uint8_t>& data) override {
    (kind == PictureKind::Bitmap ? bitmapPreviews : jpegPreviews).push_back(data);
    log.push_back(kind == PictureKind::Bitmap ? "bitmap" : "jpeg");
  }
  void BusyBegins(BusyWith work) override { busy = work; }
  void BusyStep(std::int64_t) override { ++busySteps; }
  void BusyEnds() override { busy.reset(); }
  void Progress(std::int64_t) override { ++progressReports; }
  void Noticed(const Notice& n) override {
    notices.push_back(n);
    log.push_back("notice " + n.caption);
  }
  void RunEnded(const RunEnd& e) override {
    end = e;
    log.push_back("end");
  }
};

}  // namespace vantrel::testing
