// Window templates: a window's size, dialog font, title, styles and every control with its
// id, kind, text, position and size in dialog units, font and styles. They are data files
// under resources/templates/, embedded in the program, in a line format of our own:
//
//   # comment
//   window ID_Form1
//   size 536 311
//   position 15 119
//   font "8.MS Sans Serif"
//   title ""
//   styles visible caption system-menu
//   control 102 edit "" 115 286 30 13 "8.MS Sans Serif.Bold" single-line read-only
//
// A control line holds: id, kind, text, x, y, width, height, font ("-" for the dialog
// font) and any number of styles. Texts are in double quotes; \" and \\ stand for a quote
// and a backslash.
//
// A toolbar's buttons come from a data file of the same format:
//
//   toolbar ID_Form1_toolb_data
//   image-size 24 24
//   button-size 31 30
//   button 100 "icons/help24.png" ""
//
// A button line holds: command number, image resource, text.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::kit {

enum class ControlKind { Edit, Label, Button, Radio, Group, Trackbar, Picture, BitmapButton };

struct ControlTemplate {
  int id = 0;
  ControlKind kind = ControlKind::Label;
  std::string text;
  int x = 0, y = 0, width = 0, height = 0;  // dialog units
  std::string font;                         // empty: the dialog font
  std::set<std::string> styles;

  bool Has(std::string_view style) const { return styles.contains(std::string(style)); }
};

struct WindowTemplate {
  std::string name;
  std::string title;
  int x = 0, y = 0, width = 0, height = 0;  // dialog units
  std::string font;
  std::set<std::string> styles;
  std::vector<ControlTemplate> controls;  // in template order

  bool Has(std::string_view style) const { return styles.contains(std::string(style)); }
  const ControlTemplate* Find(int id) const;
};

struct TemplateSize {
  int width = 0, height = 0;
};

struct ToolbarButtonTemplate {
  int command = 0;
  std::string image;  // a resource name
  std::string text;
};

struct ToolbarTemplate {
  std::string name;
  std::optional<TemplateSize> imageSize;       // pixels; none: the toolbar's own
  std::optional<TemplateSize> buttonSize;      // pixels; none: the toolbar's own
  std::vector<ToolbarButtonTemplate> buttons;  // in file order
};

// Splits one line into words; a quoted text is one word without its quotes. No value when
// a quote is left open.
std::optional<std::vector<std::string>> SplitTemplateLine(std::string_view line);

// No value, with a reason in `error`, when the text is no valid template.
std::optional<WindowTemplate> ParseWindowTemplate(std::string_view text, std::string& error);

// The template "templates/<name>.tpl" from the program's resources.
std::optional<WindowTemplate> LoadWindowTemplate(std::string_view name, std::string& error);

// As ParseWindowTemplate and LoadWindowTemplate, for a toolbar's buttons.
std::optional<ToolbarTemplate> ParseToolbarTemplate(std::string_view text, std::string& error);
std::optional<ToolbarTemplate> LoadToolbarTemplate(std::string_view name, std::string& error);

}  // namespace vantrel::kit
