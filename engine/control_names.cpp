/*
 * Turns a control's enum value into its name by indexing a fixed table.
 */
#include "window_port.h"

namespace vantrel {

const char* ControlName(Control control) {
  // Entries must stand in the order of the Control values. Too many fail to compile, but too few
  // leave null pointers at the end.
  static constexpr const char* kNames[kControlCount] = {
      "textb_MailsProcessed",
      "label_Processed",
      "label_File",
      "TextbFile",
      "TextbDate",
      "TextbSender",
      "TextbSubject",
      "label_Date",
      "label_Sender",
      "label_Subject",
      "TextbRecipient",
      "label_Recipient",
      "pictb_1",
      "cb_Resize",
      "slider",
      "label_Smaller",
      "label_Larger",
      "groupb_Resize",
      "groupb_WhatToDo",
      "optb_Detach",
      "optb_Delete",
      "optb_Retain",
      "groupb_ToDoChoice",
      "cb_DoIt",
      "pictbttn_Timer",
      "label_Included",
      "groupb_1",
      "label_NoImage",
      "toolb",
      "label_Wait",
      "label_InProcess",
      "cb_Cancel",
      "TextbMailSize",
      "label_Size",
      "TextbFileSize",
      "label_MailSize",
      "label_FileSize",
  };
  const int index = static_cast<int>(control);
  // A value cast from outside the range gives an empty string instead of a read beyond the table.
  return index >= 0 && index < kControlCount ? kNames[index] : "";
}

}  // namespace vantrel
