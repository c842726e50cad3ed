// The window's menu entries that put originals back, through the presenter: Undo of the
// last Put in place, and the restore from any backup a Put in place or vantrel-batch
// --replace left, and detached files put back into their messages.
#pragma once

#include <QWidget>

#include "run_presenter.h"

namespace vantrel {

void OfferRestoreActions(QWidget* window, RunPresenter& presenter);

}  // namespace vantrel
