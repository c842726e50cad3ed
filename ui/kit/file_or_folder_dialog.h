// The open dialog that opens some folders as they are: Qt's own file dialog (the platform's
// cannot be taught this), whose Open takes a selected folder that the spec's `opensFolder`
// accepts, or, with nothing selected, the folder it shows when that is one, instead of
// entering it. A file is chosen as in any open dialog, and a double click still enters a
// folder, so that the folders inside such a folder can be reached.
#pragma once

#include <optional>

#include <QFileDialog>
#include <QString>

#include "dialogs.h"

namespace vantrel::kit {

// Modal; the chosen file or folder, or no value when the user cancelled.
std::optional<QString> AskFileOrFolder(const FileDialogSpec& spec, const QString& filter,
                                       QFileDialog::Options options);

}  // namespace vantrel::kit
