// The window's menu entry that undoes the last Put in place: the original back from the
// backup, through the presenter.
#pragma once

#include <QWidget>

#include "run_presenter.h"

namespace vantrel {

void OfferUndoAction(QWidget* window, RunPresenter& presenter);

}  // namespace vantrel
