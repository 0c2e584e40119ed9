// The typed INI profile on the prefix's real private-profile functions and files.
#include "settings/profile.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <algorithm>
#include <climits>
#include <cwchar>
#include <cstdint>
#include <string>
#include <vector>

#include "diag/trace.h"
#include "file_bytes.h"
#include "settings/location.h"
#include "settings_env.h"
#include "util/environment.h"
#include "util/path_parts.h"
#include "win/seams.h"

namespace {

using testing_support::FakeClock;
using testing_support::ReadBytes;
using testing_support::SettingsEnv;
using testing_support::TestApp;
using testing_support::Utf16File;

using testing_support::Utf16Text;

// What the platform reads, bypassing the program.
std::wstring PlatformRead(const std::wstring& file, const wchar_t* section, const wchar_t* key) {
  // The buffer holds 30000 characters, more than the 20000-character value of the long-values
  // test, so this read returns such a value whole; "<missing>" marks a key the file lacks, which a
  // stored value would not normally equal.
  std::vector<wchar_t> buffer(30000, L'\0');
  ::GetPrivateProfileStringW(section, key, L"<missing>", buffer.data(), 30000, file.c_str());
  return buffer.data();
}

// Checks the first three lines: a rule of ';' and 69 dashes, then ';', a tab and the date, then
// the same rule, each line ending in CR LF.
void ExpectHeaderAtTop(const std::wstring& file, const std::wstring& date) {
  const std::wstring text = Utf16Text(file);
  const std::wstring rule = L";" + std::wstring(69, L'-') + L"\r\n";
  EXPECT_EQ(text.substr(0, rule.size()), rule) << file;
  const std::wstring second = L";\t" + date + L"\r\n";
  EXPECT_EQ(text.substr(rule.size(), second.size()), second);
  EXPECT_EQ(text.substr(rule.size() + second.size(), rule.size()), rule);
}

// The fake clock is set to this moment, so the header's date is known in advance and can be
// compared.
constexpr int64_t kWhen = 1'714'554'187;  // a fixed moment for the header's date

struct Read {
  const wchar_t* section;
  const wchar_t* key;
  // Either the exact text expected on both reads, or kAsBefore when only "unchanged by
  // preparation" is asserted.
  std::wstring value;  // kAsBefore: whatever the platform read before preparation
};

// A sentinel that no read returns; it marks lines whose reading is left to the platform, such as a
// broken section header or a key given twice in different case.
const std::wstring kAsBefore = L"<as before>";

struct PrepareCase {
  const char* label;
  // Narrow bytes written to the file as they stand, before any preparation.
  std::string bytes;
  std::vector<Read> reads;  // what the values read back as, before preparation and after
};

// The line forms of a file; its encodings are the conversion table's (conversion_table_test).
std::vector<PrepareCase> PrepareCases() {
  // The ascii and lf_only cases share these reads, so a file with bare LF line ends must read the
  // same as one with CR LF.
  const std::vector<Read> plainReads{{L"App", L"Name", L"Plain"}, {L"App", L"Count", L"12"}};
  return {
      {"ascii", "[App]\r\nName=Plain\r\nCount=12\r\n", plainReads},
      {"lf_only", "[App]\nName=Plain\nCount=12\n", plainReads},
      {"damaged_lines",
       "[Broken\r\nLost=1\r\n[App]\r\nName=Plain\r\nCount=12\r\nQuote=\"a b\"\r\nEq=x=y;z\r\nTab=a\tb\r\n"
       "Twice=lower\r\nTWICE=upper\r\n",
       {{L"App", L"Name", L"Plain"},
        {L"App", L"Quote", L"a b"},
        {L"App", L"Eq", L"x=y;z"},
        {L"App", L"Tab", L"a\tb"},
        {L"App", L"twice", kAsBefore},
        {L"Broken", L"Lost", kAsBefore},
        {L"", L"Lost", kAsBefore}}},
  };
}

// Each case gets its own environment and clock: the file is read through the platform, prepared,
// then read again and scanned for line ends.
TEST(PrepareProfileFile, FilesThatAreNotUtf16YetGetTheHeaderAndKeepEverySetting) {
  for (const PrepareCase& c : PrepareCases()) {
    SCOPED_TRACE(c.label);
    SettingsEnv env;
    FakeClock clock(kWhen);
    const std::wstring file = env.Tree().File(L"set\\p.ini", c.bytes);
    std::vector<std::wstring> before;
    for (const Read& r : c.reads) before.push_back(PlatformRead(file, r.section, r.key));

    // An absolute path that already ends in ".ini" comes back unchanged.
    EXPECT_EQ(PrepareProfileFile(file), file);
    ExpectHeaderAtTop(file, FormatTime(kWhen, L"%Y/%m/%d %H:%M:%S"));
    for (size_t i = 0; i < c.reads.size(); ++i) {
      const Read& r = c.reads[i];
      const std::wstring after = PlatformRead(file, r.section, r.key);
      // For these lines only stability is checked: the value after preparation equals what the
      // platform gave before it.
      if (r.value == kAsBefore) {
        EXPECT_EQ(after, before[i]) << r.key;
        continue;
      }
      EXPECT_EQ(after, r.value) << r.key;
      // Also checking the read before preparation shows that the value was kept, not merely that
      // it now reads as expected.
      EXPECT_EQ(before[i], r.value) << r.key;
    }
    // Every line ends in CR LF after preparation.
    const std::wstring text = Utf16Text(file);
    // Every LF must follow a CR and every CR precede an LF; a lone line end of either kind fails
    // the check.
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == L'\n') {
        EXPECT_TRUE(i > 0 && text[i - 1] == L'\r');
      }
      if (text[i] == L'\r') {
        EXPECT_TRUE(i + 1 < text.size() && text[i + 1] == L'\n');
      }
    }
  }
}

// A second preparation an hour later would write a different date into the header, so identical
// bytes show that the file was not rewritten.
TEST(PrepareProfileFile, APreparedFileIsNotPreparedAgainInThisOrALaterProcess) {
  SettingsEnv env;
  FakeClock clock(kWhen);
  const std::wstring file = env.Tree().File(L"p.ini", "[A]\r\nk=v\r\n");
  PrepareProfileFile(file);
  const std::string once = ReadBytes(file);
  clock.AdvanceSeconds(3600);
  PrepareProfileFile(file);
  EXPECT_EQ(ReadBytes(file), once);
  // After the reset, the check must come from the file itself and not from a record kept in the
  // process.
  seams::ResetProcessState();  // a new process
  PrepareProfileFile(file);
  EXPECT_EQ(ReadBytes(file), once);
  // 2 × 69 = 138 dashes: exactly one header; the file's own content holds no dash.
  EXPECT_EQ(std::count(once.begin(), once.end(), '-'), 2 * 69);  // the header's two rules, once
}

TEST(PrepareProfileFile, FilesAlreadyInUtf16AreLeftAsTheyAre) {
  SettingsEnv env;
  // A UTF-16 file with one stray byte at the end, so its length in bytes is odd.
  const std::string odd = Utf16File(L"[App]\r\nName=Plain\r\n") + "A";
  // Starts with the big-endian byte order mark, followed by big-endian text.
  const std::string bigEndian = "\xFE\xFF\x00[\x00" "A\x00]";
  int n = 0;
  for (const std::string& bytes : {odd, bigEndian}) {
    const std::wstring file = env.Tree().File(L"u" + std::to_wstring(n++) + L".ini", bytes);
    PrepareProfileFile(file);
    EXPECT_EQ(ReadBytes(file), bytes);
  }
  const std::wstring file = env.Tree().File(L"odd.ini", odd);
  // The name "odd" resolves to odd.ini; the stray trailing byte does not stop the value from being
  // read.
  Profile profile(env.Tree().Path(L"odd"));
  EXPECT_EQ(profile.GetString(L"App", L"Name", L"d"), L"Plain");
}

TEST(PrepareProfileFile, EmptyAndMissingFilesAreMadeUtf16WithTheHeaderAlone) {
  SettingsEnv env;
  FakeClock clock(kWhen);
  // Taken under the fake clock, so it carries the same date that preparation writes.
  const std::wstring header = ProfileHeader();
  const std::wstring empty = env.Tree().File(L"empty.ini", "");
  PrepareProfileFile(empty);
  EXPECT_EQ(Utf16Text(empty), header);
  // Neither the file nor its folders exist; preparation creates the folders as well as the file.
  const std::wstring missing = env.Tree().Path(L"new\\deeper\\fresh.ini");
  EXPECT_EQ(PrepareProfileFile(missing), missing);
  EXPECT_EQ(Utf16Text(missing), header);
  // A Japanese value written afterwards survives, whatever the ANSI code page.
  EXPECT_TRUE(::WritePrivateProfileStringW(L"日本", L"鍵", L"値", missing.c_str()));
  // The key and value appear as written in the UTF-16 text of the file.
  EXPECT_NE(Utf16Text(missing).find(L"鍵=値"), std::wstring::npos);
}

TEST(PrepareProfileFile, NamesGetIniAndTheBaseFolder) {
  SettingsEnv env;
  const std::wstring base = GetIniBaseFolder();
  // A bare name goes into the INI base folder; ".ini" is added unless the name already ends in it
  // in any case, so "x.txt" becomes "x.txt.ini".
  EXPECT_EQ(PrepareProfileFile(L"x"), base + L"\\x.ini");
  EXPECT_EQ(PrepareProfileFile(L"x.INI"), base + L"\\x.INI");
  EXPECT_EQ(PrepareProfileFile(L"x.txt"), base + L"\\x.txt.ini");
  const std::wstring elsewhere = env.Tree().Path(L"other\\y.Ini");
  // An absolute path keeps its folder; only a missing ".ini" is added.
  EXPECT_EQ(PrepareProfileFile(elsewhere), elsewhere);
  EXPECT_EQ(PrepareProfileFile(env.Tree().Path(L"other\\z")), env.Tree().Path(L"other\\z.ini"));

  Env orba(L"ORBA");
  EXPECT_EQ(orba.GetName(), base + L"\\ORBA.ini");
  // The constructor adds ".ini" even to a name that already has it, unlike PrepareProfileFile
  // above: "x.ini" becomes "x.ini.ini".
  Profile doubled(L"x.ini");
  EXPECT_EQ(doubled.GetName(), base + L"\\x.ini.ini");
}

TEST(Profile, TheApplicationsProfileIsItsSettingsFile) {
  SettingsEnv env;
  TestApp app;
  // After the settings file is named for the application, an empty profile name stands for that
  // file.
  NameAppSettingsFile(app, nullptr);
  Profile own(L"");
  EXPECT_EQ(own.GetName(), env.Documents() + L"\\Temp\\Fennic\\_setting\\settings_tests.ini");
  // A leading ';' shows that opening the profile prepared the file with its header.
  EXPECT_EQ(Utf16Text(own.GetName()).substr(0, 1), L";");
}

TEST(Profile, ValuesLongerThanTheBufferArriveCutAndAreNotCutInTheFile) {
  SettingsEnv env;
  const std::string big(20000, 'x'), mid(9999, 'y');
  // [Debug] Write=1 turns write-back on; the 20000-character value is longer than the read buffer,
  // while the 9999-character one fits exactly.
  const std::wstring file =
      env.Tree().File(L"long.ini", "[Debug]\r\nWrite=1\r\n[App]\r\nBig=" + big + "\r\nMid=" + mid + "\r\n");
  TestApp app;
  Profile profile(env.Tree().Path(L"long"));
  ASSERT_EQ(profile.WriteBackFlag(), 1);
  // Cut to 9999 characters, the same length as the value that fits.
  EXPECT_EQ(profile.GetString(L"App", L"Big", L""), std::wstring(9999, L'x'));
  EXPECT_EQ(profile.GetString(L"App", L"Mid", L""), std::wstring(9999, L'y'));
  // The file still holds all 20000 characters: write-back did not store the cut text.
  EXPECT_EQ(PlatformRead(file, L"App", L"Big"), std::wstring(20000, L'x'));
}

TEST(Profile, LockedFilesAndUncreatableFoldersGiveDefaultsAndRefuseWrites) {
  SettingsEnv env;
  TestApp app;
  // Another program holds the file open and shares nothing.
  const std::wstring lockedFile = env.Tree().File(L"locked.ini", "[App]\r\nName=Plain\r\n");
  // Opened with no sharing, so the profile can neither read nor write the file while this handle
  // stays open.
  HANDLE lock = ::CreateFileW(lockedFile.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  // A file named "blocked" stands where a folder is needed, so "blocked\sub" cannot be created.
  env.Tree().File(L"blocked", "a file where the folder should be");

  for (const std::wstring& name : {env.Tree().Path(L"locked"), env.Tree().Path(L"blocked\\sub\\s")}) {
    SCOPED_TRACE(name);
    Profile profile(name);
    EXPECT_EQ(profile.GetInt(L"App", L"Count", 42), 42);
    EXPECT_EQ(profile.GetString(L"App", L"Other", L"def"), L"def");
    EXPECT_FALSE(profile.WriteInt(L"App", L"Count", 7));
    EXPECT_FALSE(profile.WriteString(L"App", L"Name", L"Changed"));
    EXPECT_FALSE(profile.WriteRect(L"App", L"Box", RECT{1, 2, 3, 4}));
    // A refused write is not answered from memory afterwards.
    EXPECT_EQ(profile.GetInt(L"App", L"Count", 42), 42);
  }
  ::CloseHandle(lock);
  // Once released, the file has the same bytes as before: no header, no written values.
  EXPECT_EQ(ReadBytes(lockedFile), "[App]\r\nName=Plain\r\n");
  EXPECT_FALSE(FolderExists(env.Tree().Path(L"blocked\\sub")));
}

TEST(PrepareProfileFile, AReadOnlyFileIsLeftAsTheUserMadeIt) {
  SettingsEnv env;
  const std::string content = "[App]\r\nName=Plain\r\n";
  const std::wstring file = env.Tree().File(L"ro.ini", content);
  // With the read-only attribute set, opening the profile must not convert the file.
  ASSERT_TRUE(::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
  Profile profile(env.Tree().Path(L"ro"));
  EXPECT_EQ(ReadBytes(file), content);
  EXPECT_EQ(profile.GetString(L"App", L"Name", L"def"), L"Plain");
  EXPECT_EQ(profile.GetInt(L"App", L"Count", 42), 42);
}

TEST(Profile, TypedValuesRoundTripAtTheirLimitsInBothKeys) {
  SettingsEnv env;
  TestApp app;
  Profile profile(env.Tree().Path(L"typed"));
  const std::wstring file = profile.GetName();

  // Each value goes into three keys: the full decimal under "_I64_", and the high and low 32 bits
  // as signed numbers under "_H" and "_L"; INT64_MIN gives -2147483648 and 0, and -1 gives -1 and
  // -1.
  for (const int64_t v : {INT64_MIN, INT64_MAX, int64_t{4294967301}, int64_t{-1}, int64_t{0}}) {
    ASSERT_TRUE(profile.WriteInt64(L"T", L"big", v));
    EXPECT_EQ(profile.GetInt64(L"T", L"big", 3), v);
    EXPECT_EQ(PlatformRead(file, L"T", L"big_I64_"), std::to_wstring(v));
    EXPECT_EQ(PlatformRead(file, L"T", L"big_H"), std::to_wstring(static_cast<int32_t>(static_cast<uint64_t>(v) >> 32)));
    EXPECT_EQ(PlatformRead(file, L"T", L"big_L"), std::to_wstring(static_cast<int32_t>(static_cast<uint32_t>(v))));
  }
  // 4294967301 is 2^32 + 5, so the high half is 1 and the low half 5.
  ASSERT_TRUE(profile.WriteInt64(L"T", L"five", 4294967301));
  EXPECT_EQ(PlatformRead(file, L"T", L"five_H"), L"1");
  EXPECT_EQ(PlatformRead(file, L"T", L"five_L"), L"5");

  // suffixed is the "_Flt_" key with the full digits; plain is the plain key with six significant
  // digits; readBack is what GetDouble returns, which comes from the plain key.
  struct RealCase {
    double value;
    const wchar_t* suffixed;
    const wchar_t* plain;
    double readBack;
  };
  for (const RealCase& c : {RealCase{0.1, L"0.10000000000000000555", L"0.1", 0.1},
                            RealCase{1e308, L"1.0000000000000000109e+308", L"1e+308", 1e308},
                            RealCase{1234567.89, L"1234567.8899999998976", L"1.23457e+06", 1234570.0},
                            RealCase{-2.5, L"-2.5", L"-2.5", -2.5}}) {
    ASSERT_TRUE(profile.WriteDouble(L"T", L"real", c.value));
    // The digits past the seventeenth are the run-time library's; the value is exact.
    const std::wstring suffixed = PlatformRead(file, L"T", L"real_Flt_");
    // Parsing the suffixed text must give the written double exactly, whatever its last digits.
    EXPECT_EQ(std::wcstod(suffixed.c_str(), nullptr), c.value) << suffixed;
    if (c.value == 0.1) {
      EXPECT_EQ(suffixed, c.suffixed);
    }
    EXPECT_EQ(PlatformRead(file, L"T", L"real"), c.plain);
    EXPECT_EQ(profile.GetDouble(L"T", L"real", 0), c.readBack);
  }

  ASSERT_TRUE(profile.WriteRect(L"T", L"box", RECT{-12, INT_MIN, 300, INT_MAX}));
  const std::wstring text = Utf16Text(file);
  // The quoted form holds the numbers separated by single spaces; the plain form pads each with
  // zeros to nine characters, sign included, so -12 becomes "-00000012" and INT_MIN, at eleven
  // characters, stays as it is.
  EXPECT_NE(text.find(L"box_LTRB=\"-12 -2147483648 300 2147483647\"\r\n"), std::wstring::npos) << text;
  EXPECT_NE(text.find(L"box=-00000012 -2147483648 000000300 2147483647\r\n"), std::wstring::npos);
  const RECT box = profile.GetRect(L"T", L"box", RECT{});
  EXPECT_EQ((std::vector<LONG>{box.left, box.top, box.right, box.bottom}), (std::vector<LONG>{-12, INT_MIN, 300, INT_MAX}));

  ASSERT_TRUE(profile.WritePoint(L"T", L"pt", POINT{-7, 8}));
  // The suffixed key comes right before the plain key, with the same zero-padding: -7 gives
  // "-00000007".
  EXPECT_NE(Utf16Text(file).find(L"pt_L_XY=\"-7 8\"\r\npt=-00000007 000000008\r\n"), std::wstring::npos);
  EXPECT_EQ(profile.GetPoint(L"T", L"pt", POINT{}).x, -7);
  EXPECT_EQ(profile.GetPoint(L"T", L"pt", POINT{}).y, 8);

  // Only the plain key counts when reading.
  ASSERT_TRUE(::WritePrivateProfileStringW(L"T", L"box_LTRB", L"\"9 9 9 9\"", file.c_str()));
  // Altering only the suffixed key and then resetting the process state leaves nothing cached, so
  // the fresh profile must answer from the plain key.
  seams::ResetProcessState();
  Profile fresh(env.Tree().Path(L"typed"));
  EXPECT_EQ(fresh.GetRect(L"T", L"box", RECT{}).left, -12);
}

TEST(Profile, PlainRectanglesAndPointsSplitAtSingleSpaces) {
  SettingsEnv env;
  env.Tree().File(L"split.ini", "[S]\r\nr1=5 6\r\nr2=5  6 7 8\r\np=7  9\r\n");
  Profile profile(env.Tree().Path(L"split"));
  // "5 6" fills left and top; the missing fields become 0, not the default's 1.
  const RECT r1 = profile.GetRectPlain(L"S", L"r1", RECT{1, 1, 1, 1});
  EXPECT_EQ((std::vector<LONG>{r1.left, r1.top, r1.right, r1.bottom}), (std::vector<LONG>{5, 6, 0, 0}));
  // The double space yields an empty field read as 0, so the fields are 5, empty, 6 and 7; the
  // fifth number, 8, is ignored.
  const RECT r2 = profile.GetRectPlain(L"S", L"r2", RECT{});
  EXPECT_EQ((std::vector<LONG>{r2.left, r2.top, r2.right, r2.bottom}), (std::vector<LONG>{5, 0, 6, 7}));
  EXPECT_EQ(profile.GetPointPlain(L"S", L"p", POINT{4, 4}).x, 7);
  EXPECT_EQ(profile.GetPointPlain(L"S", L"p", POINT{4, 4}).y, 0);
  // A null section gives the default.
  EXPECT_EQ(profile.GetRectPlain(nullptr, L"r1", RECT{3, 3, 3, 3}).left, 3);
}

TEST(Profile, WriteBackModeWritesWhatItReads) {
  SettingsEnv env;
  TestApp app;
  const std::wstring file = env.Tree().File(L"wb.ini", "[Debug]\r\nWrite=1\r\n");
  Profile profile(env.Tree().Path(L"wb"));
  // In write-back mode a read of a missing key writes the default into the file.
  EXPECT_EQ(profile.GetInt(L"S", L"n", 5), 5);
  EXPECT_EQ(PlatformRead(file, L"S", L"n"), L"5");
  profile.GetRect(L"S", L"box", RECT{});
  const std::wstring text = Utf16Text(file);
  // A rectangle default is written in both of its forms.
  EXPECT_NE(text.find(L"box_LTRB=\"0 0 0 0\"\r\n"), std::wstring::npos) << text;
  EXPECT_NE(text.find(L"box=000000000 000000000 000000000 000000000\r\n"), std::wstring::npos);
  // The Debug Log flag, absent from the file, is written back as 0 as well.
  EXPECT_EQ(PlatformRead(file, L"Debug", L"Log"), L"0");
}

TEST(Profile, LogFlagTracesFirstReadsOnly) {
  SettingsEnv env;
  FakeClock clock(kWhen);  // the caches are emptied, with lines of their own, ten seconds on
  TestApp app;
  env.Tree().File(L"log.ini", "[Debug]\r\nLog=1\r\n[S]\r\nt=text\r\n");
  Profile profile(env.Tree().Path(L"log"));
  // Started after construction, so only lines from the reads below are counted.
  testing_support::TraceWatch trace(env);
  EXPECT_EQ(profile.GetInt(L"S", L"n", 5), 5);
  // A repeated read of the same key is not traced again.
  EXPECT_EQ(profile.GetInt(L"S", L"n", 5), 5);
  EXPECT_EQ(profile.GetString(L"S", L"t", L"d"), L"text");
  const std::vector<std::wstring> lines = trace.New();
  ASSERT_EQ(lines.size(), 2u);
  // Fields are separated by a tab and a space: the call, the file, the section, the key, the
  // default and the result.
  EXPECT_EQ(lines[0], L"GetInt\t " + profile.GetName() + L"\t S\t n\t 5\t 5");
  EXPECT_EQ(lines[1], L"GetStr\t " + profile.GetName() + L"\t S\t t\t d\t text");
}

// Texts the reader would strip of their quotes or blanks go back protected by quotes, so
// that they read the same in this process and in the next one.
TEST(Profile, WriteBackKeepsQuotesAndBlanksOfTheTextsItRead) {
  SettingsEnv env;
  TestApp app;
  const std::wstring file = env.Tree().File(
      L"wbq.ini", "[Debug]\r\nWrite=1\r\n[S]\r\nsep=\", \"\r\npad=\"  x  \"\r\nquoted=\"\"a\"\"\r\nsingle=\"'y'\"\r\n"
                  "blank=\" \"\r\nplain=text\r\n");
  struct Case {
    const wchar_t* key;
    std::wstring read;
  };
  // quoted reads as "a" because only the outer pair of quotes is removed; sep and blank depend on
  // their quotes to keep their blanks.
  const Case cases[] = {{L"sep", L", "},         {L"pad", L"  x  "}, {L"quoted", L"\"a\""},
                        {L"single", L"'y'"},      {L"blank", L" "},   {L"plain", L"text"}};
  // The first run reads the original file and writes each value back; the later runs read only
  // what write-back stored, so the quoted forms must give the same texts.
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    seams::ResetProcessState();  // each run a new process
    Profile profile(env.Tree().Path(L"wbq"));
    ASSERT_EQ(profile.WriteBackFlag(), 1);
    for (const Case& c : cases) {
      EXPECT_EQ(profile.GetString(L"S", c.key, L"def"), c.read) << c.key;
      EXPECT_EQ(PlatformRead(file, L"S", c.key), c.read) << c.key;
      // A second read comes from the cache and must match the file.
      EXPECT_EQ(profile.GetString(L"S", c.key, L"def"), c.read) << c.key;  // from the cache
    }
  }
}

// The cache answers what the file answers, also for texts the reader trims; a text with a
// line end, which would add keys of its own, is refused.
TEST(Profile, TheCacheAnswersWhatAReadOfTheFileWould) {
  SettingsEnv env;
  TestApp app;
  Profile profile(env.Tree().Path(L"truth"));
  const std::wstring file = profile.GetName();
  struct Case {
    std::wstring text;
    bool stored;
  };
  // Texts with blanks, quotes or a tab at the edges are stored; the two with a line end are
  // refused, since "b=c" would become a key of its own.
  for (const Case& c : {Case{L"  x ", true}, Case{L"\"q\"", true}, Case{L"\"  kept  \"", true}, Case{L"\tt", true},
                        Case{L"a\r\nb=c", false}, Case{L"a\nb=c", false}}) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(profile.WriteString(L"S", L"k", c.text.c_str()), c.stored);
    EXPECT_EQ(profile.GetString(L"S", L"k", L"<missing>"), PlatformRead(file, L"S", L"k"));
    // No key "b" may appear, either in the cache or in the file.
    EXPECT_EQ(profile.GetString(L"S", L"b", L"<missing>"), L"<missing>");
    EXPECT_EQ(PlatformRead(file, L"S", L"b"), L"<missing>");
  }
}

// A write that names no key is refused; the platform would take it for "delete the section".
TEST(Profile, WritesWithoutAKeyAreRefusedAndLeaveTheSection) {
  SettingsEnv env;
  TestApp app;
  Env profile(env.Tree().Path(L"nokey"));
  const std::wstring file = profile.GetName();
  // WriteFilePath stores under the section "FilePath"; a path that already ends in a backslash
  // keeps it as it is.
  ASSERT_TRUE(profile.WriteString(L"FilePath", L"Work", L"D:\\data\\"));
  ASSERT_TRUE(profile.WriteString(L"S", L"k", L"kept"));
  EXPECT_FALSE(profile.WriteDoublePlain(L"S", nullptr, 1.5));
  EXPECT_FALSE(profile.WriteString(L"S", nullptr, L"text"));
  EXPECT_FALSE(profile.WriteFilePath(nullptr, L"C:\\x"));
  EXPECT_EQ(PlatformRead(file, L"S", L"k"), L"kept");
  EXPECT_EQ(PlatformRead(file, L"FilePath", L"Work"), L"D:\\data\\");
}

// A file another program holds without sharing is tried once in a run: nothing waits for
// it again at every construction, and a later run converts it.
TEST(PrepareProfileFile, AHeldFileIsTriedOnceInARunAndLeftAsItIs) {
  SettingsEnv env;
  const std::string content = "[App]\r\nName=Plain\r\n";
  const std::wstring file = env.Tree().File(L"held.ini", content);
  HANDLE held = ::CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  // The path is returned even though the file could not be converted.
  EXPECT_EQ(PrepareProfileFile(file), file);
  ::CloseHandle(held);
  EXPECT_EQ(ReadBytes(file), content);
  PrepareProfileFile(file);  // the same run: not tried again
  EXPECT_EQ(ReadBytes(file), content);
  seams::ResetProcessState();  // the next run
  PrepareProfileFile(file);
  // The next run converts it: the header is in place and the value is kept.
  EXPECT_EQ(Utf16Text(file).substr(0, 1), L";");
  EXPECT_EQ(PlatformRead(file, L"App", L"Name"), L"Plain");
}

TEST(Profile, AddIfMissingWritesTheDefaultOnlyWhenTheKeyIsMissing) {
  SettingsEnv env;
  TestApp app;
  const std::wstring file = env.Tree().File(L"add.ini", "[S]\r\nhere=3\r\ntext=abc\r\n");
  Profile profile(env.Tree().Path(L"add"));
  // Returns true only when it wrote, which happens only for a key the file lacks.
  EXPECT_TRUE(profile.AddIntIfMissing(L"S", L"new", 8));
  EXPECT_EQ(PlatformRead(file, L"S", L"new"), L"8");
  EXPECT_FALSE(profile.AddIntIfMissing(L"S", L"here", 8));
  EXPECT_EQ(PlatformRead(file, L"S", L"here"), L"3");
  EXPECT_TRUE(profile.AddStringIfMissing(L"S", L"newtext", L"xyz"));
  EXPECT_EQ(PlatformRead(file, L"S", L"newtext"), L"xyz");
  EXPECT_FALSE(profile.AddStringIfMissing(L"S", L"text", L"xyz"));
  EXPECT_EQ(PlatformRead(file, L"S", L"text"), L"abc");
}

TEST(Profile, AbsentSectionsAndKeysGiveDefaultsAndWritesFalse) {
  SettingsEnv env;
  TestApp app;
  const std::wstring file = env.Tree().File(L"abs.ini", "[S]\r\nk=1\r\n");
  Profile profile(env.Tree().Path(L"abs"));
  const std::string before = ReadBytes(file);
  EXPECT_EQ(profile.GetString(L"S", nullptr, L"def"), L"def");
  // A null default gives an empty string.
  EXPECT_EQ(profile.GetString(nullptr, L"k", nullptr), L"");
  EXPECT_EQ(profile.GetInt(L"S", nullptr, 4), 4);
  EXPECT_FALSE(profile.WriteInt(nullptr, L"k", 1));
  EXPECT_FALSE(profile.WriteString(nullptr, L"k", L"x"));
  EXPECT_EQ(profile.GetInt64(nullptr, L"k", 77), 77);
  // None of the refused or null-argument calls above changed the file.
  EXPECT_EQ(ReadBytes(file), before);
  // A null key deletes the section, a null text the key.
  EXPECT_TRUE(profile.WriteString(L"S", L"k", nullptr));
  EXPECT_EQ(PlatformRead(file, L"S", L"k"), L"<missing>");
  EXPECT_TRUE(profile.WriteString(L"Gone", L"a", L"1"));
  // With a null key and a null text, the whole "Gone" section is deleted.
  EXPECT_TRUE(profile.WriteString(L"Gone", nullptr, nullptr));
  EXPECT_EQ(PlatformRead(file, L"Gone", L"a"), L"<missing>");
}

TEST(Env, FolderPathsEndInABackslash) {
  SettingsEnv env;
  TestApp app;
  Env profile(env.Tree().Path(L"env"));
  // An empty default gives ".\\"; a default that already ends in a slash comes back as it is.
  EXPECT_EQ(profile.GetFilePath(L"Work", L""), L".\\");
  EXPECT_EQ(profile.GetFilePath(L"Other", L"C:/x/"), L"C:/x/");
  ASSERT_TRUE(profile.WriteFilePath(L"Work", L"D:\\data"));
  // The trailing backslash is added on write.
  EXPECT_EQ(PlatformRead(profile.GetName(), L"FilePath", L"Work"), L"D:\\data\\");
  EXPECT_EQ(profile.GetFilePath(L"Work", L""), L"D:\\data\\");
  ASSERT_TRUE(profile.WriteFilePath(L"Empty", L""));
  // An empty path written reads back as ".\\", not as the default "z".
  EXPECT_EQ(profile.GetFilePath(L"Empty", L"z"), L".\\");
}

TEST(Profile, WithARegistryKeyTheSettingsLiveUnderTheCurrentUser) {
  SettingsEnv env;
  TestApp app;
  app.SetRegistryKey(L"Vendor");
  app.SetProfileName(L"Kelpa");
  Profile own(L"");
  // With a registry key set, an empty name means the application's profile name and not a file
  // path.
  EXPECT_EQ(own.GetName(), L"Kelpa");
  Profile profile(L"Named");
  EXPECT_EQ(profile.GetName(), L"Named");
  EXPECT_EQ(MakeProfileKeyPath(L"Named", L"Sec"), L"Software\\Vendor\\Named\\Sec");
  ASSERT_TRUE(profile.WriteInt(L"Sec", L"n", -3));
  ASSERT_TRUE(profile.WriteString(L"Sec", L"t", L"日本"));
  // After the reset no cache remains, so the reads below come from the registry.
  seams::ResetProcessState();
  Profile again(L"Named");
  EXPECT_EQ(again.GetInt(L"Sec", L"n", 0), -3);
  EXPECT_EQ(again.GetString(L"Sec", L"t", L""), L"日本");
  HKEY key = nullptr;
  ASSERT_EQ(::RegOpenKeyExW(env.UserRoot(), L"Software\\Vendor\\Named\\Sec", 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD type = 0;
  EXPECT_EQ(::RegQueryValueExW(key, L"n", nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
  // An integer is stored as REG_DWORD, not as text.
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  ::RegCloseKey(key);
  // AddIntIfMissing keeps the same rule on the registry: it writes only a key that is missing.
  EXPECT_TRUE(again.AddIntIfMissing(L"Sec", L"fresh", 4));
  EXPECT_FALSE(again.AddIntIfMissing(L"Sec", L"n", 4));
}

}  // namespace
