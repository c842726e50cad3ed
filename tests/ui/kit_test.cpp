// The window kit on its own: the dispatch rule, close requests, the application driver,
// template parsing, dialog units and the windows-1252 display of engine texts.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "application.h"
#include "dialog_units.h"
#include "display_text.h"
#include "font_descriptor.h"
#include "handler_list.h"
#include "ui_test_support.h"
#include "window.h"
#include "window_template.h"

namespace vantrel::kit {
namespace {

// The three handlers record a, b and c, and b alone returns true. Dispatch goes from the newest
// back: c runs, b handles and ends the chain, a is not reached. In each lambda the comma operator
// records the letter first and then returns the bool that says whether the event is handled.
TEST(HandlerList, LastRegisteredIsCalledFirstAndHandledStopsTheChain) {
  HandlerList<std::vector<char>&> list;
  list.Add([](std::vector<char>& calls) { return calls.push_back('a'), false; });
  // The token is kept because Remove takes it to identify the handler.
  const auto b = list.Add([](std::vector<char>& calls) { return calls.push_back('b'), true; });
  list.Add([](std::vector<char>& calls) { return calls.push_back('c'), false; });

  std::vector<char> calls;
  EXPECT_TRUE(list.Dispatch(calls));
  EXPECT_EQ(calls, (std::vector<char>{'c', 'b'}));

  // Without the handler that handles, every one runs and the caller's default follows.
  EXPECT_TRUE(list.Remove(b));
  // A token is good for one removal; a second Remove with it changes nothing and reports false.
  EXPECT_FALSE(list.Remove(b));
  calls.clear();
  EXPECT_FALSE(list.Dispatch(calls));
  EXPECT_EQ(calls, (std::vector<char>{'c', 'a'}));
}

TEST(HandlerList, AHandlerRemovingItselfDoesNotDisturbTheCallInProgress) {
  HandlerList<int&> list;
  list.Add([](int& calls) { return ++calls, false; });
  // Declared ahead of Add because the lambda captures it by reference. Add returns the token only
  // after the lambda exists, and the handler reads it later, during Dispatch.
  HandlerList<int&>::Token self = 0;
  self = list.Add([&](int& calls) {
    list.Remove(self);
    return ++calls, false;
  });
  int calls = 0;
  list.Dispatch(calls);
  // The handler that removes itself was registered last and so runs first. A count of 2 shows that
  // the older handler still gets its call although the list shrank in the middle of the dispatch.
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(list.Size(), 1u);
}

class KitWindow : public ::testing::Test {
 protected:
  // Qt needs its application object before the first widget is made, so this comes before any test
  // of the suite.
  static void SetUpTestSuite() { testing::EnsureApplication(); }
  // Delivers what is pending and returns, so a test decides itself when a queued request takes
  // effect.
  static void RunQueued() { QCoreApplication::processEvents(); }
};

TEST_F(KitWindow, CloseRequestIsQueuedAndDefaultDestroysOnlyWhenNoHandlerHandles) {
  Window window;
  std::vector<std::string> calls;
  // Captured by reference, so the same handler first keeps the window and later lets it go,
  // without being registered anew.
  bool refuse = true;
  // Registered first and therefore called last, after "own" has declined.
  window.Handlers(EventKind::CloseRequest).Add([&](const Event&) {
    calls.push_back("base");
    return refuse;
  });
  window.Handlers(EventKind::CloseRequest).Add([&](const Event&) {
    calls.push_back("own");
    return false;
  });
  // Records whether the window still exists while the event is raised; "destroying" is the
  // expected entry, as handlers may still use the window at that point.
  window.Handlers(EventKind::Destruction).Add([&](const Event& event) {
    calls.push_back(event.window->Exists() ? "destroying" : "gone");
    return false;
  });
  ASSERT_TRUE(window.Create("ID_InfoForm", nullptr));

  window.RequestClose();
  EXPECT_TRUE(calls.empty()) << "a close request waits for the event loop";
  RunQueued();
  // "own" returns false, so the chain goes on to "base", whose true counts as handled and holds
  // back the default destruction.
  EXPECT_EQ(calls, (std::vector<std::string>{"own", "base"}));
  EXPECT_TRUE(window.Exists()) << "a handled close request keeps the window";

  refuse = false;
  calls.clear();
  window.RequestClose();
  window.RequestClose();  // the second one finds no window
  RunQueued();
  // One round of entries for two requests: had the second reached the handlers as well, "own" and
  // "base" would stand here twice.
  EXPECT_EQ(calls, (std::vector<std::string>{"own", "base", "destroying"}));
  EXPECT_FALSE(window.Exists());
}

TEST_F(KitWindow, MissingTemplateCreatesNoWindowAndRaisesNoCreation) {
  Window window;
  int creations = 0;
  // Registered before Create, so a creation event raised on the failing path would be counted.
  window.Handlers(EventKind::Creation).Add([&](const Event&) { return ++creations, false; });
  EXPECT_FALSE(window.Create("ID_NoSuchWindow", nullptr));
  EXPECT_FALSE(window.Exists());
  EXPECT_EQ(creations, 0);
}

TEST(Application, RunIsSkippedWhenStartSetsQuitAndEndAlwaysRuns) {
  Application app;
  std::vector<std::string> calls;
  // The start handler passes its decision on through the result: quit makes Drive leave out the
  // run handlers, and exitCode becomes the value Drive returns, here -1.
  app.StartHandlers().Add([&](ApplicationResult& result) {
    calls.push_back("start");
    result.quit = true;
    result.exitCode = -1;
    return true;
  });
  app.RunHandlers().Add([&](ApplicationResult&) { return calls.push_back("run"), true; });
  app.EndHandlers().Add([&](ApplicationResult&) { return calls.push_back("end"), true; });
  EXPECT_EQ(app.Drive(), -1);
  EXPECT_EQ(calls, (std::vector<std::string>{"start", "end"}));
}

TEST(WindowTemplate, ParsesWindowAndControlLines) {
  std::string error;
  // The text also covers a comment line, a single CR LF line end among LF ones, and escaped quotes
  // inside a quoted text.
  const auto form = ParseWindowTemplate(
      "# comment\n"
      "window ID_Test\n"
      "size 100 50\r\n"
      "font \"8.MS Sans Serif\"\n"
      "control 7 label \"Say \\\"hi\\\"\" 1 2 30 8 - fit-content no-wrap\n"
      "control 8 edit \"\" 1 12 30 12 \"10.MS Sans Serif.Bold\" read-only\n",
      error);
  ASSERT_TRUE(form) << error;
  EXPECT_EQ(form->name, "ID_Test");
  EXPECT_EQ(form->width, 100);
  EXPECT_EQ(form->height, 50);
  ASSERT_EQ(form->controls.size(), 2u);
  const ControlTemplate& label = form->controls[0];
  EXPECT_EQ(label.text, "Say \"hi\"");
  EXPECT_EQ(label.kind, ControlKind::Label);
  // The "-" in the font place means that the control names no font, which is stored as an empty
  // string.
  EXPECT_TRUE(label.font.empty());
  EXPECT_TRUE(label.Has("fit-content") && label.Has("no-wrap"));
  // Find looks a control up by its number, 8, not by its position in the list, which is 1.
  EXPECT_EQ(form->Find(8)->font, "10.MS Sans Serif.Bold");
}

// Each text has one defect, named beside it, and must give no template together with a message.
TEST(WindowTemplate, RejectsBrokenLines) {
  const char* const kBroken[] = {
      "window W\ncontrol 1 label \"open 1 2 3 4 -\n",  // unclosed quote
      "window W\ncontrol 1 slider \"\" 1 2 3 4 -\n",   // unknown kind
      "window W\ncontrol 1 label \"\" 1 2 x 4 -\n",    // bad number
      "window W\ncontrol 1 label \"\" 1 2 3 4 -\ncontrol 1 label \"\" 1 2 3 4 -\n",  // same id
      "size 10 10\n",                                                                // no name
      "window W\nwidth 10\n",                                                        // unknown line
  };
  for (const char* text : kBroken) {
    // Fresh for each text, so a message left by the one before cannot satisfy the check below.
    std::string error;
    EXPECT_FALSE(ParseWindowTemplate(text, error)) << text;
    EXPECT_FALSE(error.empty());
  }
}

TEST(ToolbarTemplate, ParsesSizesAndButtonsAndRejectsBrokenLines) {
  std::string error;
  const auto toolbar = ParseToolbarTemplate(
      "# comment\n"
      "toolbar T\n"
      "image-size 24 24\n"
      "button-size 31 30\r\n"
      "button 100 \"icons/help24.png\" \"\"\n"
      "button 101 \"icons/other.png\" \"Other\"\n",
      error);
  ASSERT_TRUE(toolbar) << error;
  // Both sizes are optional, so they are checked before the lines below dereference them.
  ASSERT_TRUE(toolbar->imageSize && toolbar->buttonSize);
  EXPECT_EQ(toolbar->imageSize->width, 24);
  EXPECT_EQ(toolbar->buttonSize->width, 31);
  EXPECT_EQ(toolbar->buttonSize->height, 30);
  ASSERT_EQ(toolbar->buttons.size(), 2u);
  EXPECT_EQ(toolbar->buttons[0].command, 100);
  EXPECT_EQ(toolbar->buttons[0].image, "icons/help24.png");
  EXPECT_EQ(toolbar->buttons[1].text, "Other");

  // Here the refusal alone is checked; the error string is shared by the rounds and its content is
  // not looked at.
  const char* const kBroken[] = {
      "toolbar T\nbutton 1x \"a.png\" \"\"\n",  // bad number
      "toolbar T\nimage-size 24\n",             // one number
      "toolbar T\nbutton 1 \"a.png\"\n",        // no text
      "button 1 \"a.png\" \"\"\n",              // no name
      "toolbar T\nicon 1\n",                    // unknown line
  };
  for (const char* text : kBroken) {
    EXPECT_FALSE(ParseToolbarTemplate(text, error)) << text;
  }
  // Loads a template by its name instead of parsing text given in the test, so it also depends on
  // that template being found.
  EXPECT_TRUE(LoadToolbarTemplate("ID_Form1_toolb_data", error)) << error;
}

TEST(FontDescriptor, ParsesSizeFaceAndBold) {
  const auto bold = ParseFontDescriptor("8.MS Sans Serif.Bold");
  ASSERT_TRUE(bold);
  EXPECT_EQ(bold->points, 8);
  EXPECT_EQ(bold->face, "MS Sans Serif");
  EXPECT_TRUE(bold->bold);
  const auto plain = ParseFontDescriptor("10.MS Sans Serif");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->points, 10);
  EXPECT_FALSE(plain->bold);
  // In order: nothing at all, no size, a size that is no number, a size of zero, no face, and a
  // last part other than Bold.
  for (const char* bad : {"", "MS Sans Serif", "x.Arial", "0.Arial", "8.", "8.Arial.Italic"}) {
    EXPECT_FALSE(ParseFontDescriptor(bad)) << bad;
  }
}

TEST(DialogUnits, ConvertLikeTheDialogManager) {
  // The classic 8-point dialog font: 6 × 13 base units.
  const DialogUnits units(6, 13);
  // A horizontal unit is a quarter of the base width: 536 × 6 / 4 = 804.
  EXPECT_EQ(units.X(536), 804);
  // A vertical unit is an eighth of the base height: 311 × 13 / 8 = 505.375, rounded to the
  // nearest pixel.
  EXPECT_EQ(units.Y(311), 505);  // 505.375
  EXPECT_EQ(units.Y(4), 7);      // 6.5 rounds up
  // Left and width convert like X, top and height like Y: 4 and 40 give 6 and 60, 8 and 16 give 13
  // and 26.
  EXPECT_EQ(units.Rect(4, 8, 40, 16), QRect(6, 13, 60, 26));
}

TEST(EngineText, ShowsAsUtf8AndMarksBrokenBytes) {
  struct Case {
    const char* bytes;
    QString shown;
  };
  const QChar kReplacement(0xFFFD);
  // Input bytes are written as hex escapes so that they don't depend on the encoding of the
  // source. One literal is split before its "e", which would otherwise be read as a further hex
  // digit. The cut sequence expects two replacement characters, one for each of its two bytes.
  const Case kCases[] = {
      {"Caf\xC3\xA9 \xE2\x82\xAC 5", QString::fromUtf8("Café € 5")},
      {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", QString::fromUtf8("日本語")},
      {"Gr\xC3\xBC\xC3\x9F"
       "e \xF0\x9F\x8E\x89.pdf",
       QString::fromUtf8("Grüße 🎉.pdf")},
      {"/home/b\xC3\xA9/Inbox", QString::fromUtf8("/home/bé/Inbox")},
      // Windows-1252 bytes, a cut sequence and a stray continuation byte.
      {"Caf\xE9", QStringLiteral("Caf") + kReplacement},
      {"ab\xE6\x97", QStringLiteral("ab") + kReplacement + kReplacement},
      {"\x80x", QString(kReplacement) + 'x'},
  };
  for (const Case& c : kCases) EXPECT_EQ(FromUtf8(c.bytes), c.shown) << c.bytes;
}

}  // namespace
}  // namespace vantrel::kit
