// The profile cache: what is answered from memory, and when memory is emptied (by the
// replaceable clock, never by waiting).
#include "settings/profile_cache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diag/trace.h"
#include "settings/profile.h"
#include "settings_env.h"

namespace {

using testing_support::FakeClock;
using testing_support::SettingsEnv;
using testing_support::TestApp;

// Changes the file behind the program's back, as another program or the user would.
void EditByHand(const std::wstring& file, const wchar_t* section, const wchar_t* key, const wchar_t* value) {
  // A failing ASSERT inside this void helper returns only from the helper, so the calling test
  // carries on after it.
  ASSERT_TRUE(::WritePrivateProfileStringW(section, key, value, file.c_str()));
}

class ProfileCacheTest : public ::testing::Test {
 protected:
  // The file is written as name.ini, but the path returned is the one without the extension; the
  // tests hand that to Profile.
  std::wstring MakeFile(const wchar_t* name, const std::string& content) {
    env_.Tree().File(std::wstring(name) + L".ini", content);
    return env_.Tree().Path(name);
  }

  SettingsEnv env_;
  FakeClock clock_;
  TestApp app_;
  // Declared after env_ because it is built from it; members are constructed in declaration order.
  testing_support::TraceWatch trace_{env_};
};

TEST_F(ProfileCacheTest, ARepeatedReadIsAnsweredFromMemoryAndLoggedOnce) {
  Profile profile(MakeFile(L"a", "[Debug]\r\nLog=1\r\n[S]\r\nn=1\r\n"));
  // Skip treats everything logged while the profile was built as seen, so New below holds only the
  // two reads.
  trace_.Skip();
  EXPECT_EQ(profile.GetInt(L"S", L"missing", 5), 5);
  EditByHand(profile.GetName(), L"S", L"missing", L"9");
  // The first read cached the default 5 for the missing key. The hand edit to 9 goes unseen, and
  // the single trace line shows that this second read was answered from memory.
  EXPECT_EQ(profile.GetInt(L"S", L"missing", 5), 5);
  const std::vector<std::wstring> lines = trace_.New();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(0, 7), L"GetInt\t");
  const int hit = profile.FindCachedInt(L"S", L"missing");
  ASSERT_GE(hit, 0);
  EXPECT_GE(CachedEntries(CachedKind::kInt)[static_cast<size_t>(hit)].GetHits(), 2u);
}

TEST_F(ProfileCacheTest, AHandEditIsSeenAfterTheNextStoreMoreThanTenSecondsOn) {
  Profile profile(MakeFile(L"b", "[S]\r\nn=1\r\n"));
  EXPECT_EQ(profile.GetInt(L"S", L"n", 0), 1);
  EditByHand(profile.GetName(), L"S", L"n", L"2");
  // Reads never empty the cache; only a store does, and only when more than ten seconds have
  // passed since it was last emptied. That is 30 here, then exactly 10 (kept), then 11 (emptied).
  clock_.AdvanceSeconds(30);
  EXPECT_EQ(profile.GetInt(L"S", L"n", 0), 1) << "a hit never empties the cache";
  ASSERT_TRUE(profile.WriteInt(L"S", L"other", 0));
  EXPECT_EQ(profile.GetInt(L"S", L"n", 0), 2);

  EditByHand(profile.GetName(), L"S", L"n", L"3");
  clock_.AdvanceSeconds(10);
  ASSERT_TRUE(profile.WriteInt(L"S", L"other", 0));
  EXPECT_EQ(profile.GetInt(L"S", L"n", 0), 2) << "ten seconds exactly do not empty it";
  clock_.AdvanceSeconds(1);
  ASSERT_TRUE(profile.WriteInt(L"S", L"other", 0));
  EXPECT_EQ(profile.GetInt(L"S", L"n", 0), 3);
}

TEST_F(ProfileCacheTest, AWriteIsReadBackFromMemoryAndKeepsTheOtherListHonest) {
  Profile profile(MakeFile(L"c", "[S]\r\n"));
  ASSERT_TRUE(profile.WriteInt(L"S", L"n", 4));
  EditByHand(profile.GetName(), L"S", L"n", L"8");
  EXPECT_EQ(profile.GetInt(L"S", L"n", 0), 4);

  ASSERT_TRUE(profile.WriteString(L"S", L"t", L"abc"));
  EXPECT_EQ(profile.GetString(L"S", L"t", L""), L"abc");
  ASSERT_TRUE(profile.WriteInt(L"S", L"t", 12));
  // Each write updates both lists, so an integer written to t reads back as the text "12", and the
  // text "34" reads back as the integer 34.
  EXPECT_EQ(profile.GetString(L"S", L"t", L""), L"12");
  ASSERT_TRUE(profile.WriteString(L"S", L"t", L"34"));
  EXPECT_EQ(profile.GetInt(L"S", L"t", 0), 34);

  // A deleted key reads as missing again; a deleted section too.
  ASSERT_TRUE(profile.WriteString(L"S", L"t", nullptr));
  EXPECT_EQ(profile.GetString(L"S", L"t", L"def"), L"def");
  EXPECT_EQ(profile.GetInt(L"S", L"t", -1), -1);
  // A null key deletes the whole section, so n, which was cached earlier, reads as missing as
  // well.
  ASSERT_TRUE(profile.WriteString(L"S", nullptr, nullptr));
  EXPECT_EQ(profile.GetInt(L"S", L"n", -1), -1);
}

TEST_F(ProfileCacheTest, SwitchedOffNothingIsCachedOrFlushed) {
  // The [Debug\2009_09] switch lives in the file itself, so entries read before the switch was
  // seen stay in the list; that is the count held below.
  Profile profile(MakeFile(L"d", "[Debug]\r\nLog=1\r\n[Debug\\2009_09]\r\nUseProfileCache=0\r\n[S]\r\nn=1\r\n"));
  EXPECT_EQ(ProfileCacheSwitch(), 0);
  const size_t held = CachedEntries(CachedKind::kInt).size();  // what was read while the switch was still on
  trace_.Skip();
  EXPECT_EQ(profile.GetInt(L"S", L"n", 0), 1);
  EditByHand(profile.GetName(), L"S", L"n", L"2");
  EXPECT_EQ(profile.GetInt(L"S", L"n", 0), 2);
  clock_.AdvanceSeconds(60);
  ASSERT_TRUE(profile.WriteInt(L"S", L"m", 1));
  EXPECT_FALSE(profile.CacheInt(L"S", L"m", 1));
  EXPECT_EQ(CachedEntries(CachedKind::kInt).size(), held);
  EXPECT_TRUE(CachedEntries(CachedKind::kText).empty());
  // With the cache off, emptying writes no "Cache " lines to the trace, even with Log=1 and 60
  // seconds gone.
  for (const std::wstring& line : trace_.New()) EXPECT_NE(line.substr(0, 6), L"Cache ");
}

TEST_F(ProfileCacheTest, TheSwitchIsReadUntilTheFirstNamedProfile) {
  const std::wstring off = MakeFile(L"off", "[Debug\\2009_09]\r\nUseProfileCache=0\r\n");
  const std::wstring on = MakeFile(L"on", "[Debug\\2009_09]\r\nUseProfileCache=1\r\n");
  app_.SetProfileName(off + L".ini");
  { Profile own(L""); }
  EXPECT_EQ(ProfileCacheSwitch(), 0);
  { Profile named(on); }
  EXPECT_EQ(ProfileCacheSwitch(), 1);
  { Profile own(L""); }
  EXPECT_EQ(ProfileCacheSwitch(), 1) << "read no more after a named profile";
}

TEST_F(ProfileCacheTest, KeysDifferingInCaseShareAnEntryButFilesDoNot) {
  Profile first(MakeFile(L"e", "[S]\r\nKey=1\r\n"));
  Profile second(MakeFile(L"f", "[S]\r\nKey=2\r\n"));
  clock_.AdvanceSeconds(30);
  // Thirty seconds after the fixture started, this store empties the lists, so the count that
  // follows starts from its own entry.
  ASSERT_TRUE(first.WriteInt(L"S", L"unrelated", 0));  // a fresh start for the lists
  const size_t start = CachedEntries(CachedKind::kInt).size();
  EXPECT_EQ(first.GetInt(L"S", L"Key", 0), 1);
  EXPECT_EQ(first.GetInt(L"s", L"KEY", 0), 1);
  EXPECT_EQ(second.GetInt(L"S", L"key", 0), 2);
  // The two case variants in file e share one entry, while file f needs its own, which makes two
  // new entries.
  EXPECT_EQ(CachedEntries(CachedKind::kInt).size(), start + 2);
  EXPECT_EQ(first.FindCachedInt(L"S", L"kEy"), first.FindCachedInt(L"S", L"Key"));
  EXPECT_NE(first.FindCachedInt(L"S", L"Key"), second.FindCachedInt(L"S", L"Key"));
}

TEST_F(ProfileCacheTest, EmptyingWithTheLogFlagListsEveryEntryIntegersFirst) {
  Profile profile(MakeFile(L"g", "[Debug]\r\nLog=1\r\n[S]\r\nn=7\r\nt=word\r\n"));
  clock_.AdvanceSeconds(30);
  ASSERT_TRUE(profile.WriteInt(L"S", L"w", 1));
  EXPECT_EQ(profile.GetInt(L"S", L"n", 0), 7);
  EXPECT_EQ(profile.GetString(L"S", L"t", L""), L"word");
  EXPECT_EQ(profile.GetString(L"S", L"t", L""), L"word");
  trace_.Skip();
  clock_.AdvanceSeconds(11);
  ASSERT_TRUE(profile.WriteInt(L"S", L"w", 2));
  const std::wstring file = profile.GetName();
  // Entries are listed with integers first, each line giving file, section, key, integer, text and
  // hits. t was read twice, so it shows one hit; a text entry's integer is 0.
  const std::vector<std::wstring> expected{
      L"Cache \t " + file + L"\t S\t w\t 1\t \t 0",
      L"Cache \t " + file + L"\t S\t n\t 7\t \t 0",
      L"Cache \t " + file + L"\t S\t t\t 0\t word\t 1",
  };
  EXPECT_EQ(trace_.New(), expected);
  // The store that emptied the lists is the only entry now.
  ASSERT_EQ(CachedEntries(CachedKind::kInt).size(), 1u);
  EXPECT_EQ(CachedEntries(CachedKind::kInt)[0].GetKey(), L"w");
  EXPECT_TRUE(CachedEntries(CachedKind::kText).empty());
}

TEST(ProfileC_1, AFreshEntryHoldsMinusOneAndNoHits) {
  ProfileC_1 entry(L"f", L"s", L"k");
  // A fresh entry holds an integer of -1, no hits and empty text. Matches ignores case in the
  // file, section and key.
  EXPECT_EQ(entry.GetIntValue(), -1);
  EXPECT_EQ(entry.GetHits(), 0u);
  EXPECT_EQ(entry.GetTextValue(), L"");
  entry.CountHit();
  entry.SetTextValue(L"x");
  EXPECT_EQ(entry.GetHits(), 1u);
  EXPECT_TRUE(entry.Matches(L"F", L"S", L"K"));
  EXPECT_FALSE(entry.Matches(L"f", L"s", L"k2"));
}

}  // namespace
