// What decides an attachment without a stop, the same for both front ends: a choice carried
// out on every attachment a size and type filter selects (the batch's --delete and --detach,
// the window's rule for the rest of a file), and where the name template files a detached
// attachment.
#pragma once

#include <string>

#include "attachment_filter.h"
#include "decision_choice.h"
#include "name_template.h"
#include "walk_events.h"

namespace vantrel::run {

// Whether a rule whose filter is `filter` decides the attachment: the filter takes its name
// and size and, for a forwarded mail or a winmail.dat, asks for it as a whole; a part shown
// inside the message (`shownInside`) is never one.
inline bool RuleTakes(const AttachmentFilter& filter, const AttachmentFound& attachment,
                      bool shownInside = false) {
  return !shownInside && filter.Selects(attachment);
}

// Where the name template files an attachment: `fields.name` is its proposed name, `folder`
// the folder the template's folders go below. `folder` becomes the folder the template
// names, its folders made below the one given unless `makeFolders` is false (a dry run), and
// `name` the file's name. False with the reason in `problem` when a folder cannot be made.
bool PlaceByTemplate(const NameTemplate& nameTemplate, const NameFields& fields, bool makeFolders,
                     std::string& folder, std::string& name, std::string& problem);

}  // namespace vantrel::run
