/*
 * Adds three entries to the window's context menu, each of which calls one method of the presenter
 * when triggered.
 */
#include "restore_actions.h"

#include <QAction>
#include <functional>

namespace vantrel {

namespace {

// The window is the entry's parent and the connection's context, so the entry is deleted with it
// and `action` is not called afterwards.
void Offer(QWidget* window, const QString& text, const QString& name,
           std::function<void()> action) {
  auto* entry = new QAction(text, window);
  entry->setObjectName(name);
  window->addAction(entry);
  window->setContextMenuPolicy(Qt::ActionsContextMenu);
  QObject::connect(entry, &QAction::triggered, window, std::move(action));
}

}  // namespace

// The lambdas hold the presenter by reference, so it has to outlive the entries.
void OfferRestoreActions(QWidget* window, RunPresenter& presenter) {
  // With nothing put in place, the presenter says so.
  Offer(window, QStringLiteral("Undo Put in Place"), QStringLiteral("undoPutInPlaceAction"),
        [&presenter] { presenter.UndoClicked(); });
  Offer(window, QStringLiteral("Restore from a Backup…"), QStringLiteral("restoreBackupAction"),
        [&presenter] { presenter.RestoreBackupClicked(); });
  Offer(window, QStringLiteral("Put Detached Files Back…"), QStringLiteral("putDetachedBackAction"),
        [&presenter] { presenter.PutDetachedBackClicked(); });
}

}  // namespace vantrel
