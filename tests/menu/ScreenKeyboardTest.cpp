// The keys on screen, opened from beside the account window's fields: what
// they type, within each field's limits, and where their done key leads.
#include "support/MenuWorld.h"

#include "menu/NameKeyboard.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using testing_support::MenuWorld;

struct Account : MenuWorld {
  Account() : MenuWorld("10010") {
    engine.SetScreenSize(540, 960);
    engine.Frame();
    Press("HighscoreShow");
    Press("KeysName");
  }
  platform::InputField& Field() { return *Object("inputName").GetComponent<platform::InputField>(); }
  const std::string& Label(const std::string& key) {
    return Object("Key:" + key).transform().Find("Text")->gameObject().GetComponent<platform::Text>()->text;
  }
  // Presses the keys named, one after the other ("Shift", "a", "Done" ...).
  void Keys(const std::string& names) {
    std::istringstream in(names);
    for (std::string k; in >> k;) Press("Key:" + k);
  }
};

TEST(ScreenKeyboard, TypesCapitalsOnceAfterShiftAndErasesWholeCharacters) {
  Account a;
  ASSERT_EQ(a.Shown(), "Keys");
  a.Keys("Shift a n n Space Shift l e e 2 _");
  EXPECT_EQ(a.Field().text, "Ann Lee2_");
  a.engine.Frame();
  EXPECT_EQ(a.TextOf("textKeysTyped"), "Ann Lee2_") << "the window shows what it typed";
  EXPECT_EQ(a.Label("Shift"), "ABC") << "shift is off again after one letter";
  EXPECT_EQ(a.Label("a"), "a");
  a.Keys("Shift");
  EXPECT_EQ(a.Label("a"), "A") << "the letter keys show what they type";
  EXPECT_EQ(a.Label("Shift"), "abc");
  a.Keys("Shift Erase Erase");
  EXPECT_EQ(a.Field().text, "Ann Lee");
  // A name typed on a real keyboard may end in a letter of two bytes.
  a.Field().SetTextFromInput("Zo\xC3\xAB");
  a.Keys("Erase");
  EXPECT_EQ(a.Field().text, "Zo");
  a.Keys("Erase Erase Erase");
  EXPECT_EQ(a.Field().text, "") << "erasing an empty field does nothing";
}

TEST(ScreenKeyboard, KeepsTheFieldsLimitAndOffersNoSeparatorOfTheBoard) {
  Account a;
  for (int i = 0; i < 25; ++i) a.Keys("x");
  EXPECT_EQ(a.Field().text, std::string(20, 'x')) << "twenty characters at most";
  for (char c : std::string(game::NameKeyboard::kKeys)) {
    EXPECT_TRUE(c >= 32 && c < 127) << "printable ASCII";
    EXPECT_NE(c, '*');
    EXPECT_NE(c, ';');
  }
  auto* keyboard = a.Object("Keys").GetComponent<game::NameKeyboard>();
  ASSERT_NE(keyboard, nullptr);
  a.Field().SetTextFromInput("Al");
  keyboard->Type('\t');
  keyboard->Type('\x7f');
  EXPECT_EQ(a.Field().text, "Al");
  // Opened from beside the code field, the keys type there, within its
  // limit of 16, and done leads on to "Use code".
  a.Keys("Done");
  a.Press("KeysCode");
  ASSERT_EQ(a.Shown(), "Keys");
  for (int i = 0; i < 20; ++i) a.Keys("7");
  auto& code = *a.Object("inputCode").GetComponent<platform::InputField>();
  EXPECT_EQ(code.text, std::string(16, '7'));
  EXPECT_EQ(a.Field().text, "Al") << "the name field is left alone";
  a.Keys("Done");
  EXPECT_EQ(a.Shown(), "Account");
  ASSERT_NE(a.engine.KeyFocus(), nullptr);
  EXPECT_EQ(a.engine.KeyFocus()->Name(), "AccountCodeTry");
}

TEST(ScreenKeyboard, DoneEndsTheEditWithItsCleaningAndMovesOnToCreateAccount) {
  Account a;
  // A listed word as a word of its own: the cleaning at the end of the edit
  // wipes it.
  a.Keys("b l o o d y Space m a r y");
  EXPECT_EQ(a.Field().text, "bloody mary");
  a.Keys("Done");
  EXPECT_EQ(a.Field().text, "");
  EXPECT_EQ(a.Shown(), "Account") << "done goes back to the account window";
  ASSERT_NE(a.engine.KeyFocus(), nullptr);
  EXPECT_EQ(a.engine.KeyFocus()->Name(), "AccountConnectTry");
  platform::Vec2 mn, mx;
  EXPECT_TRUE(a.engine.KeyFocusRing(mn, mx)) << "the ring shows where the focus went";
  // A field being typed into by a real keyboard stops taking that
  // keyboard's keys once the keys on screen open for it.
  a.engine.Focus(&a.Field());
  a.Press("KeysName");
  EXPECT_EQ(a.engine.FocusedInputField(), nullptr);
  a.Keys("Shift j o");
  // Escape goes back without ending the edit; what was typed stays.
  a.Escape();
  a.engine.Frame();
  EXPECT_EQ(a.Shown(), "Account");
  EXPECT_EQ(a.Field().text, "Jo");
}

TEST(ScreenKeyboard, OpenedByAClickArrowsAndAPadStartFromTheFirstLetter) {
  // A click on "Keys" puts the focus on "a" too (a pointer resting in the
  // window hides its ring until the first press), so what follows types
  // letters from there rather than leaving by the back button: "ab" when the
  // first press only shows the ring, "bc" when it already showed.
  for (const char* press : {"press right\nwait 1\npress enter\nwait 1\npress right\nwait 1\npress enter\n",
                            "pad plug\nwait 1\npad press right\nwait 1\npad press a\nwait 1\npad press right\nwait "
                            "1\npad press a\n"}) {
    SCOPED_TRACE(press);
    MenuWorld w("10010");
    w.engine.SetScreenSize(540, 960);
    w.engine.Frame();
    w.Press("HighscoreShow");
    platform::Script s;
    std::string error;
    ASSERT_TRUE(platform::Script::Parse(std::string("click KeysName\nwait 2\n") + press + "wait 2\n", "test", s, error))
        << error;
    w.backend.SetScript(s);
    for (int i = 0; i < 30; ++i) w.engine.Frame();
    EXPECT_EQ(w.Shown(), "Keys");
    const std::string typed = w.Object("inputName").GetComponent<platform::InputField>()->text;
    EXPECT_TRUE(typed == "ab" || typed == "bc") << typed;
  }
}

}  // namespace
