// What the main window tells screen readers and the keyboard: every text field is named by
// its label, the frames, the trackbar, the preview and the busy indicator say what they are
// for, the arrows pick the choice and Return presses "Do it" while the engine waits at a stop,
// Escape asks to cancel (or stops the rest while it goes on by itself).
#include <QAbstractButton>
#include <QAccessible>
#include <QKeyEvent>
#include <QToolBar>

#include "busy_indicator_accessible.h"
#include "form1.h"

#include <algorithm>
#include <vector>

namespace vantrel {

namespace {

// "In the Mail file:" names its field "In the Mail file".
QString NameFromLabel(const kit::Label& label) {
  QString name = label.Text().trimmed();
  if (name.endsWith(':')) name.chop(1);
  return name.trimmed();
}

void NameAfter(kit::Label& label, kit::EditBox& field) {
  label.SetBuddy(field);
  field.SetAccessibleName(NameFromLabel(label));
}

// The arrow keys on one of the three choices pick the next or the previous one (as the keys
// in a group of radio buttons do on the desktop), so that Return then does what is shown.
class ArrowsPickTheChoice final : public QObject {
 public:
  ArrowsPickTheChoice(std::vector<QAbstractButton*> choices, QObject* parent)
      : QObject(parent), choices_(std::move(choices)) {
    for (QAbstractButton* choice : choices_) choice->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() != Qt::NoModifier && key->modifiers() != Qt::KeypadModifier) return false;
    int step = 0;
    if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Right) step = 1;
    if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Left) step = -1;
    if (step == 0) return false;
    const auto at = std::find(choices_.begin(), choices_.end(), watched);
    if (at == choices_.end()) return false;
    const int count = static_cast<int>(choices_.size());
    int index = static_cast<int>(at - choices_.begin());
    for (int tried = 1; tried < count; ++tried) {
      index = (index + step + count) % count;
      QAbstractButton* next = choices_[index];
      if (!next->isVisible() || !next->isEnabled()) continue;
      next->setFocus(Qt::TabFocusReason);
      next->click();  // checks it, and tells the run
      break;
    }
    return true;
  }

 private:
  std::vector<QAbstractButton*> choices_;
};

}  // namespace

void Form1::DescribeControls() {
  // Before anything makes Qt look up (and keep) the button's interface.
  kit::MarkAsBusyIndicator(pictbttn_Timer->Widget());
  NameAfter(*label_Date, *TextbDate);
  NameAfter(*label_Sender, *TextbSender);
  NameAfter(*label_Recipient, *TextbRecipient);
  NameAfter(*label_Subject, *TextbSubject);
  NameAfter(*label_File, *TextbFile);
  NameAfter(*label_MailSize, *TextbMailSize);
  NameAfter(*label_FileSize, *TextbFileSize);
  const QString sizeUnit = NameFromLabel(*label_Size);
  TextbMailSize->SetAccessibleDescription(sizeUnit);
  TextbFileSize->SetAccessibleDescription(sizeUnit);
  label_InProcess->SetBuddy(*textb_MailsProcessed);
  NameAfter(*label_Processed, *textb_MailsProcessed);

  groupb_WhatToDo->SetAccessibleName(QStringLiteral("What to do"));
  groupb_ToDoChoice->SetAccessibleName(QStringLiteral("Choice for this attachment"));
  groupb_1->SetAccessibleName(QStringLiteral("Preview"));
  groupb_Resize->SetAccessibleName(QStringLiteral("Preview size"));
  slider->SetAccessibleName(QStringLiteral("Preview size"));
  slider->SetAccessibleDescription(
      QStringLiteral("From Smaller to Larger: 1/8, 1/4, 1/2, full size; Resize applies it"));
  pictb_1->SetAccessibleName(QStringLiteral("No Image"));
  pictbttn_Timer->SetAccessibleName(QStringLiteral("Busy indicator"));
  pictbttn_Timer->SetAccessibleDescription(QStringLiteral("Turns while an attachment is decoded"));
  toolb->SetAccessibleName(QStringLiteral("Toolbar"));
  if (QToolBar* bar = toolb->Bar(); bar != nullptr && !bar->actions().isEmpty()) {
    if (QWidget* help = bar->widgetForAction(bar->actions().front())) {
      help->setAccessibleName(QStringLiteral("Help"));
    }
  }
  cb_Rest->SetAccessibleDescription(
      QStringLiteral("The chosen action for every following attachment of this file that "
                     "matches a size and type filter"));
  label_RestProgress->SetAccessibleName(QStringLiteral("Progress of the rest"));
  cb_Cancel->SetShortcut(QKeySequence(Qt::Key_Escape));
  std::vector<QAbstractButton*> choices;
  for (kit::RadioButton* radio : {optb_Detach, optb_Delete, optb_Retain})
    if (auto* button = qobject_cast<QAbstractButton*>(radio->Widget())) choices.push_back(button);
  new ArrowsPickTheChoice(std::move(choices), Widget());
}

void Form1::NameCountBox() {
  const kit::Label& shown = label_InProcess->IsVisible() ? *label_InProcess : *label_Processed;
  textb_MailsProcessed->SetAccessibleName(NameFromLabel(shown));
}

void Form1::NamePicture(const QImage& image) {
  pictb_1->SetAccessibleName(image.isNull() ? QStringLiteral("No Image")
                                            : "Preview of " + TextbFile->Text());
}

void Form1::UpdateDefaultButton() {
  if (cb_DoIt == nullptr) return;
  cb_DoIt->SetDefault(State().State == RunState::Waiting && cb_DoIt->IsVisible() &&
                      cb_DoIt->IsEnabled());
}

}  // namespace vantrel
