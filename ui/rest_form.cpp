/*
 * Runs the modal dialog that asks what happens to the rest of the attachments, with fields_
 * carrying the values both in and out. Ask stores the preset there before RunModal, the creation
 * handler fills the controls from it, and the OK handler writes the controls back before it ends
 * the modal loop. The controls are freed when the window is destroyed, so the answer has to be in
 * fields_ and accepted_ by then.
 */
#include "rest_form.h"

#include "display_text.h"

namespace vantrel {

namespace {

// Ids by which HandleCreation binds the controls to the template named in Ask; the two have to
// agree.
enum ItemId : int {
  kDetachId = 103,
  kDeleteId = 104,
  kKeepId = 105,
  kLargerThanLabelId = 106,
  kLargerThanId = 107,
  kExtensionsLabelId = 109,
  kExtensionsId = 110,
  kOkId = 112,
  kCancelId = 113,
  kNameTemplateLabelId = 114,
  kNameTemplateId = 115,
};

std::string ToUtf8(const QString& text) {
  return text.toUtf8().toStdString();
}

}  // namespace

RestForm::RestForm() {
  Handlers(kit::EventKind::Creation).Add([this](const kit::Event&) { return HandleCreation(); });
  Handlers(kit::EventKind::Destruction).Add([this](const kit::Event&) {
    return HandleDestruction();
  });
}

RestForm::~RestForm() = default;

std::optional<RestFields> RestForm::Ask(kit::Window* owner, const RestFields& preset) {
  fields_ = preset;
  // An OK from an earlier call must not count for this one.
  accepted_ = false;
  if (!RunModal("ID_RestForm", owner) || !accepted_) return std::nullopt;
  return fields_;
}

// Dereferences controls_, so it may be called only between creation and destruction of the window.
// Keep, like a value with no case of its own, ends at the last return.
kit::RadioButton& RestForm::RadioFor(DecisionChoice choice) const {
  switch (choice) {
    case DecisionChoice::Detach:
      return controls_->optb_RestDetach;
    case DecisionChoice::Delete:
      return controls_->optb_RestDelete;
    case DecisionChoice::Keep:
      break;
  }
  return controls_->optb_RestKeep;
}

bool RestForm::HandleCreation() {
  SetName("RestForm");
  controls_ = std::make_unique<Controls>();
  Controls& c = *controls_;
  const auto bind = [this](kit::Control& control, int id, const char* name) {
    control.Bind(*this, id);
    control.SetName(name);
    // Only a control whose template entry carries "fit-content" is resized; one without an entry
    // is left alone.
    if (control.Template() != nullptr && control.Template()->Has("fit-content")) {
      control.FitContent();
    }
  };
  bind(c.optb_RestDetach, kDetachId, "optb_RestDetach");
  bind(c.optb_RestDelete, kDeleteId, "optb_RestDelete");
  bind(c.optb_RestKeep, kKeepId, "optb_RestKeep");
  bind(c.label_LargerThan, kLargerThanLabelId, "label_LargerThan");
  bind(c.textb_LargerThan, kLargerThanId, "textb_LargerThan");
  bind(c.label_Extensions, kExtensionsLabelId, "label_Extensions");
  bind(c.textb_Extensions, kExtensionsId, "textb_Extensions");
  bind(c.label_NameTemplate, kNameTemplateLabelId, "label_NameTemplate");
  bind(c.textb_NameTemplate, kNameTemplateId, "textb_NameTemplate");
  bind(c.cb_RestOk, kOkId, "cb_RestOk");
  bind(c.cb_RestCancel, kCancelId, "cb_RestCancel");

  c.label_LargerThan.SetBuddy(c.textb_LargerThan);
  c.label_Extensions.SetBuddy(c.textb_Extensions);
  c.label_NameTemplate.SetBuddy(c.textb_NameTemplate);
  c.textb_LargerThan.SetAccessibleName(QStringLiteral("Larger than (KB)"));
  c.textb_Extensions.SetAccessibleName(QStringLiteral("Extensions"));
  c.textb_NameTemplate.SetAccessibleName(QStringLiteral("Name template"));
  RadioFor(fields_.choice).SetChecked(true);
  c.textb_LargerThan.SetText(kit::FromUtf8(fields_.largerThanKB));
  c.textb_Extensions.SetText(kit::FromUtf8(fields_.extensions));
  c.textb_NameTemplate.SetText(kit::FromUtf8(fields_.nameTemplate));
  c.cb_RestOk.SetDefault(true);

  c.cb_RestOk.ClickHandlers().Add([this](const kit::Event&) {
    const Controls& shown = *controls_;
    // With neither Detach nor Delete checked, the answer is Keep.
    fields_.choice = shown.optb_RestDetach.IsChecked()   ? DecisionChoice::Detach
                     : shown.optb_RestDelete.IsChecked() ? DecisionChoice::Delete
                                                         : DecisionChoice::Keep;
    // Texts are taken as typed, with no check here: "abc" as a size is returned to the caller as
    // "abc".
    fields_.largerThanKB = ToUtf8(shown.textb_LargerThan.Text());
    fields_.extensions = ToUtf8(shown.textb_Extensions.Text());
    fields_.nameTemplate = ToUtf8(shown.textb_NameTemplate.Text());
    accepted_ = true;
    EndModal(1);
    return false;
  });
  c.cb_RestCancel.ClickHandlers().Add([this](const kit::Event&) {
    // accepted_ stays false on this path, so Ask returns no value.
    RequestClose();
    return false;
  });
  Show();
  // The size is what is typed first; Return then is OK.
  c.textb_LargerThan.Widget()->setFocus();
  return false;
}

bool RestForm::HandleDestruction() {
  controls_.reset();
  return false;
}

}  // namespace vantrel
