// --account NAME: an account set up in the window takes the place of the folders' addresses
// and of the password or token command.
#pragma once

#include <string>

#include "batch_options.h"

namespace vantrel::batch {

// The operands become the account's server folders and its secret is read from the keyring.
// kExitDone, or the exit status with the reason when that cannot be done: kExitNeedsPerson
// for an account without its secret or sign-in, kExitUsage in the build without the window.
int UseSavedAccount(BatchOptions& options, std::string& problem);

}  // namespace vantrel::batch
