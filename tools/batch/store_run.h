// One folder store's run (Maildir, MH): each message walked from its own file, side by side
// with --jobs, into the store's copy (NAME.new) or, with --replace, put in place one message
// at a time with its original kept in the backup folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "batch_console.h"
#include "batch_options.h"
#include "decision_plan.h"
#include "file_run.h"
#include "store.h"

namespace vantrel::batch {

// The run over `store`, the job's store as opened for it (nothing: it opens no store now).
FileResult RunMailStore(const BatchOptions& options, const std::vector<PlannedDecision>& planned,
                        const FileJob& job, stores::Store* store, WalkOutput& console);

// Why a store whose copy is there already, from an earlier run, is not processed.
std::string CopyThereText(const std::string& copyPath);

// What the sync tool that keeps the job's Maildir in step with an IMAP server will do with
// the run's work, told before any run starts (in a dry run too; not for --list); "" for
// any other store.
std::string SyncNotice(const BatchOptions& options, const FileJob& job);

// The bytes of a store's messages (of the file, for an mbox file), for the progress shown.
std::int64_t StoreBytes(const FileJob& job);

}  // namespace vantrel::batch
