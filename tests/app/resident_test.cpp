#include "app/resident.h"

#include <gtest/gtest.h>

#include "settings/location.h"
#include "settings/profile.h"
#include "settings/settings_env.h"

namespace {

using Event = ResidentEvent;
using Action = ResidentAction;

TEST(Resident, TheDialogsDecisionsOnEveryEvent) {
  struct Case {
    Event event;
    bool resident, active;
    Action expected;
  } const cases[] = {
      // As without the mode: every way of closing ends the program.
      {Event::CloseBox, false, true, Action::End},
      {Event::EscapeKey, false, true, Action::End},
      {Event::QuitButton, false, true, Action::End},
      {Event::SessionEnd, false, true, Action::End},
      // Resident: the close box and Esc hide; the quit button, the tray's end item and the
      // session's end end it.
      {Event::CloseBox, true, true, Action::Hide},
      {Event::CloseBox, true, false, Action::Hide},
      {Event::EscapeKey, true, true, Action::Hide},
      {Event::QuitButton, true, true, Action::End},
      {Event::TrayEnd, true, false, Action::End},
      {Event::SessionEnd, true, false, Action::End},
      // The key hides only the window the user is working in; anything else brings it.
      {Event::HotKey, true, true, Action::Hide},
      {Event::HotKey, true, false, Action::Show},
      {Event::SecondStart, true, false, Action::Show},
      {Event::SecondStart, true, true, Action::Show},
      {Event::TrayOpen, true, false, Action::Show},
      {Event::TrayOpen, true, true, Action::Show},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "event " << static_cast<int>(c.event) << " resident " << c.resident
                                    << " active " << c.active);
    EXPECT_EQ(DecideResident(c.event, c.resident, c.active), c.expected);
  }
}

TEST(Resident, TheSwitchIsAnArgumentAfterTheProgramsName) {
  struct Case {
    const wchar_t* commandLine;
    bool expected;
  } const cases[] = {
      {L"\"C:\\Program Files\\Kelpa\\Kelpa.exe\" /resident", true},
      {L"Kelpa.exe /RESIDENT", true},
      {L"Kelpa.exe /x /Resident", true},
      {L"\"C:\\Program Files\\Kelpa\\Kelpa.exe\"", false},
      {L"\"C:\\dir /resident\\Kelpa.exe\"", false},  // part of the program's own path
      {L"/resident", false},                         // the program's name, not a switch
      {L"Kelpa.exe /residents", false},
      {L"Kelpa.exe resident", false},
      {L"Kelpa.exe \"/resident x\"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.commandLine)));
    EXPECT_EQ(HasResidentSwitch(c.commandLine), c.expected);
  }
}

// The settings file's section against the switch: what this start does.
TEST(Resident, OptionsFromTheSwitchAndTheSettingsFile) {
  struct Case {
    const wchar_t* commandLine;
    const wchar_t* resident;  // null: the key is not written
    const wchar_t* hotKey;
    bool isResident, startHidden, keyWanted, keyValid;
    HotKey key;
  } const cases[] = {
      {L"Kelpa.exe", nullptr, nullptr, false, false, true, true, kDefaultHotKey},
      {L"Kelpa.exe", L"0", L"Ctrl+K", false, false, true, true, kDefaultHotKey},
      {L"Kelpa.exe /resident", nullptr, nullptr, true, true, true, true, kDefaultHotKey},
      {L"Kelpa.exe", L"1", nullptr, true, false, true, true, kDefaultHotKey},
      {L"Kelpa.exe /resident", L"1", L"shift+alt+f2", true, true, true, true, {MOD_SHIFT | MOD_ALT, VK_F2}},
      {L"Kelpa.exe", L"1", L"OFF", true, false, false, true, kDefaultHotKey},
      {L"Kelpa.exe", L"1", L"Ctrl+Alt", true, false, true, false, kDefaultHotKey},
      {L"Kelpa.exe", L"yes", nullptr, false, false, true, true, kDefaultHotKey},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.commandLine) + L" Resident=" + (c.resident ? c.resident : L"-") +
                                        L" HotKey=" + (c.hotKey ? c.hotKey : L"-")));
    testing_support::SettingsEnv env;
    testing_support::TestApp app;
    NameAppSettingsFile(app, nullptr);
    {
      Profile settings(L"");
      if (c.resident) ASSERT_TRUE(settings.WriteString(kResidentSection, kResidentKey, c.resident));
      if (c.hotKey) ASSERT_TRUE(settings.WriteString(kResidentSection, kHotKeyKey, c.hotKey));
    }
    const ResidentOptions o = ReadResidentOptions(c.commandLine);
    EXPECT_EQ(o.resident, c.isResident);
    EXPECT_EQ(o.startHidden, c.startHidden);
    if (!o.resident) continue;
    EXPECT_EQ(o.keyWanted, c.keyWanted);
    EXPECT_EQ(o.keyValid, c.keyValid);
    if (o.keyWanted && o.keyValid) EXPECT_EQ(o.key, c.key);
  }
}

TEST(Resident, ASummonedWindowKeepsItsPlaceOnItsMonitorAndMovesToAnother) {
  const RECT left{0, 0, 1920, 1040}, right{1920, 0, 3200, 1024};
  struct Case {
    RECT window, from, to;
    int monitors;
    RECT expected;
  } const cases[] = {
      // One monitor: where it was, fitted as a restored placement is.
      {{100, 100, 500, 400}, left, left, 1, {100, 100, 500, 400}},
      {{-50, 10, 350, 310}, left, left, 1, {0, 10, 400, 310}},
      // To the other monitor at the same place on it, a pixel inside its edges.
      {{100, 100, 500, 400}, left, right, 2, {2020, 100, 2420, 400}},
      {{1500, 100, 1900, 400}, left, right, 2, {2799, 100, 3199, 400}},
      // Larger than the monitor it goes to: cut to it.
      {{0, 0, 1920, 1040}, left, right, 2, {1921, 1, 3199, 1023}},
  };
  for (const auto& c : cases) {
    const RECT r = PlaceOnWorkArea(c.window, c.from, c.to, c.monitors);
    EXPECT_EQ(r.left, c.expected.left);
    EXPECT_EQ(r.top, c.expected.top);
    EXPECT_EQ(r.right, c.expected.right);
    EXPECT_EQ(r.bottom, c.expected.bottom);
  }
}

}  // namespace
