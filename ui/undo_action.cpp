#include "undo_action.h"

#include <QAction>

namespace vantrel {

void OfferUndoAction(QWidget* window, RunPresenter& presenter) {
  auto* action = new QAction(QStringLiteral("Undo Put in Place"), window);
  action->setObjectName(QStringLiteral("undoPutInPlaceAction"));
  window->addAction(action);
  window->setContextMenuPolicy(Qt::ActionsContextMenu);
  // With nothing put in place, the presenter says so.
  QObject::connect(action, &QAction::triggered, window, [&presenter] { presenter.UndoClicked(); });
}

}  // namespace vantrel
