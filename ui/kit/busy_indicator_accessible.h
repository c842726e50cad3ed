// Screen readers learn that the program is busy from the busy state of an object. Qt's own
// widgets have no such state, so the busy indicator's button gets an accessible interface
// that reports it: role animation, busy while the indicator is shown.
#pragma once

#include <QWidget>

namespace vantrel::kit {

// Call before the widget is first asked for its accessible interface.
void MarkAsBusyIndicator(QWidget* widget);

// Tells assistive technology that the busy state changed (the indicator was shown or hidden).
void AnnounceBusyChange(QWidget* widget);

}  // namespace vantrel::kit
