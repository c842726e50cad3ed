// The Qt widget for each kind of template control.
#pragma once

#include <QFont>
#include <QWidget>

#include "dialog_units.h"
#include "window_template.h"

namespace vantrel::kit {

// The control's widget, a child of `parent`, placed at its template rectangle, with its
// font (or the dialog font), text and styles.
QWidget* CreateTemplateItem(const ControlTemplate& item, QWidget* parent, const DialogUnits& units,
                            const QFont& dialogFont);

// The font a template control asks for; the dialog font when it names none or a bad one.
QFont ItemFont(const ControlTemplate& item, const QFont& dialogFont);

}  // namespace vantrel::kit
