/*
 * Gives marked widgets an accessible interface that reports them as busy while they are visible.
 * Marking a widget installs the factory and sets a property on it; the factory later looks for
 * that property when Qt asks for an interface.
 */
#include "busy_indicator_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QVariant>

namespace vantrel::kit {

namespace {

constexpr char kBusyIndicatorProperty[] = "vantrelBusyIndicator";

class BusyIndicatorAccessible final : public QAccessibleWidget {
 public:
  explicit BusyIndicatorAccessible(QWidget* widget)
      : QAccessibleWidget(widget, QAccessible::Animation) {}

  // Worked out from visibility at each query, so there is no separate busy flag to keep in step.
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.busy = widget()->isVisible();
    return state;
  }
};

QAccessibleInterface* BusyIndicatorFactory(const QString&, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  // Returning null leaves unmarked objects to Qt's other factories.
  if (widget == nullptr || !widget->property(kBusyIndicatorProperty).toBool()) return nullptr;
  return new BusyIndicatorAccessible(widget);
}

}  // namespace

void MarkAsBusyIndicator(QWidget* widget) {
  // The static initialiser runs once, so marking several widgets installs one factory.
  static const bool installed = [] {
    QAccessible::installFactory(BusyIndicatorFactory);
    return true;
  }();
  (void)installed;
  if (widget != nullptr) widget->setProperty(kBusyIndicatorProperty, true);
}

void AnnounceBusyChange(QWidget* widget) {
  if (widget == nullptr || !QAccessible::isActive()) return;
  // The event names the state bits that changed, not their new values, so busy is set for hiding
  // as well.
  QAccessible::State changed;
  changed.busy = true;
  QAccessibleStateChangeEvent event(widget, changed);
  QAccessible::updateAccessibility(&event);
}

}  // namespace vantrel::kit
