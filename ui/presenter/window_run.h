// The run the main window shows, whatever the store: a mail file walked whole, or a folder
// walked message by message (folder_run.h). The presenter holds one and asks it; it never
// asks which kind it holds.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "decision.h"
#include "detach_record.h"
#include "processing_state.h"

namespace vantrel {

class WindowRun {
 public:
  virtual ~WindowRun() = default;

  // The engine's run of what is on display; after the end one that is ended.
  virtual ProcessingState& State() = 0;
  // The mail file or the folder the run was opened with.
  virtual const std::string& Path() const = 0;
  // "mail file" or "mail folder"; and what holds the result, "file" or "folder".
  virtual const char* StoreWord() const = 0;
  virtual const char* ResultWord() const = 0;
  // Where the message on display lies, for the manifest of what is detached from it.
  virtual run::MessageOrigin Origin() = 0;
  // How many messages the store holds, once that is known.
  virtual std::optional<std::int64_t> MessagesInStore() const = 0;
  // Progress over the whole store: where the walk is in it, the engine being at
  // `readPosition` in what is on display, and the store's bytes.
  virtual std::int64_t StorePosition(std::int64_t readPosition) const { return readPosition; }
  virtual std::int64_t StoreBytes() { return State().MailFileSize; }

  // Carries out a decision at the stop on display, `decide` acting on the engine's run of
  // it; the walk then goes on by itself up to the next stop, from one message of the store
  // to the next.
  virtual DecisionResult Decide(const std::function<DecisionResult(ProcessingState&)>& decide) {
    return decide(State());
  }
  // For what is on display and what follows.
  virtual void SetShowsPreviews(bool on) { State().Options.ShowsPreviews = on; }
  // Ends the run at a stop keeping what was done, the rest going into the result as it is.
  // False when that rest is walked instead by the window, one step at a time (a mail file's,
  // copied as it is), so that the window shows its progress.
  virtual bool StopAtOnce() = 0;
  // The window is closing at a stop: the rest goes into the result as it is, so that it is
  // complete.
  virtual void FinishAtClose() = 0;

  // "Cancel anyway?": what Cancel at a stop does with the rest.
  virtual std::string CancelQuestion() const = 0;
  // Whether a run cancelled at a stop is told at its end as one that came to it (a folder's
  // copy then holds every message).
  virtual bool TellsEndWhenCancelled() const = 0;
  // The end's text about the result, after the figures of the run.
  virtual std::string ResultText() const = 0;
};

}  // namespace vantrel
