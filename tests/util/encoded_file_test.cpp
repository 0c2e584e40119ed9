#include "util/encoded_file.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "file_bytes.h"
#include "scoped_override.h"
#include "temp_tree.h"
#include "util/file_system.h"
#include "util/text_encoding.h"

namespace {

using testing_support::ReadBytes;

using namespace std::string_literals;
using testing_support::TempTree;

bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Holds the file open with no sharing, as another program would, for hold_ms at most: it
// lets go when the test is done with it.
class FileHolder {
 public:
  FileHolder(const std::wstring& path, DWORD hold_ms) {
    handle_ = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    releaser_ = std::thread([this, hold_ms] {
      ::WaitForSingleObject(done_, hold_ms);
      ::CloseHandle(handle_);
    });
  }
  ~FileHolder() {
    ::SetEvent(done_);
    releaser_.join();
    ::CloseHandle(done_);
  }
  [[nodiscard]] bool Holding() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  HANDLE done_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread releaser_;
};

const std::wstring kNihongo = L"\x65E5\x672C\x8A9E";  // 日本語
const std::string kNihongoSjis = "\x93\xFA\x96\x7B\x8C\xEA";
const std::wstring kGrin = L"\xD83D\xDE00";  // 😀

// What the platform makes of bytes in the system's ANSI code page.
std::wstring Ansi(const std::string& bytes) {
  const int n = ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring text(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), n);
  return text;
}

TEST(ReadTextFile, MissingFoldersAndEmptyFilesGiveNothing) {
  TempTree tree;
  EXPECT_EQ(ReadTextFile(tree.Path(L"missing.txt")), L"");
  EXPECT_EQ(ReadTextFile(tree.Folder(L"sub")), L"");
  EXPECT_EQ(ReadTextFile(tree.File(L"empty.txt", "")), L"");
  EXPECT_EQ(ReadTextFile(L""), L"");
}

TEST(ReadTextFile, DecodesWhatTheWritersWrote) {
  TempTree tree;
  const std::wstring text = L"line " + kNihongo + kGrin + L"\r\nsecond\r\n";
  ASSERT_TRUE(WriteUtf8Text(tree.Path(L"u8.txt"), text));
  EXPECT_EQ(ReadBytes(tree.Path(L"u8.txt")).substr(0, 5), "line ") << "no mark before UTF-8";
  EXPECT_EQ(ReadTextFile(tree.Path(L"u8.txt")), text);
  EXPECT_EQ(ReadTextLines(tree.Path(L"u8.txt")), (std::vector<std::wstring>{L"line " + kNihongo + kGrin, L"second"}));

  ASSERT_TRUE(WriteShiftJisText(tree.Path(L"sj.bat"), L"echo " + kNihongo + L"\r\n"));
  EXPECT_EQ(ReadBytes(tree.Path(L"sj.bat")), "echo " + kNihongoSjis + "\r\n");
  EXPECT_EQ(ReadTextFile(tree.Path(L"sj.bat")), L"echo " + kNihongo + L"\r\n");

  tree.File(L"be.txt", "\xFE\xFF\x00\x41\x65\xE5"s);
  EXPECT_EQ(ReadTextFile(tree.Path(L"be.txt")), L"A\x65E5");
}

TEST(ReadTextFile, WaitsForAFileAnotherProgramHoldsBriefly) {
  TempTree tree;
  const std::wstring path = tree.File(L"held.txt", "kept");
  FileHolder holder(path, 400);
  ASSERT_TRUE(holder.Holding());
  EXPECT_EQ(ReadTextFile(path), L"kept");
}

TEST(ReadTextFile, AFileHeldThroughoutIsEmptyAfterTheBoundedRetry) {
  // A short bound in place of the program's ten seconds; the holder lets go well after it,
  // so a read that ignored the bound would come back with the text.
  testing_support::ScopedOverride<OpenRetry> shortBound(&SetOpenRetry, OpenRetry{3, 1});
  TempTree tree;
  const std::wstring path = tree.File(L"held.txt", "kept");
  FileHolder holder(path, 2000);
  ASSERT_TRUE(holder.Holding());
  EXPECT_EQ(ReadTextFile(path), L"");
}

TEST(TextFiles, APathLongerThanMaxPathFailsCleanlyOrWorksBothWays) {
  TempTree tree;
  std::wstring path = tree.Root();
  while (path.size() < 300) {
    path += L"\\" + std::wstring(40, L'd');
    ::CreateDirectoryW((L"\\\\?\\" + path).c_str(), nullptr);
  }
  path += L"\\long.txt";
  const bool written = WriteUtf8Text(path, L"far " + kNihongo);
  EXPECT_EQ(ReadTextFile(path), written ? L"far " + kNihongo : L"");
  std::wstring loaded;
  EXPECT_EQ(LoadText(path, loaded), written);
  EXPECT_FALSE(IsUnicodeFile(path));
}

TEST(LoadText, FollowsTheMarkOrTheGuess) {
  TempTree tree;
  struct Case {
    const wchar_t* name;
    std::string bytes;
    std::wstring text;
  };
  const std::string declaredUtf8 = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<a>\xE6\x97\xA5\xFF</a>";
  const Case cases[] = {
      {L"le.ini", "\xFF\xFE\x41\x00\xE5\x65"s, L"A\x65E5"},
      {L"be.ini", "\xFE\xFF\x00\x41\x65\xE5"s, L"A\x65E5"},
      {L"odd.ini", "\xFF\xFE\x41\x00\x42"s, L"AB"},
      {L"u8.ini", "\xEF\xBB\xBF\xE6\x97\xA5"s, L"\x65E5"},
      // Without a mark, as the platform's INI functions read it: in the ANSI code page.
      {L"sjis.ini", kNihongoSjis, Ansi(kNihongoSjis)},
      {L"utf8.ini", "k=\xE6\x97\xA5"s, L"k=\x65E5"},
      // Words of an XML declaration decide nothing in a settings file: not UTF-8 (a stray
      // byte), so the ANSI code page, as the platform reads it.
      {L"decl.ini", declaredUtf8, Ansi(declaredUtf8)},
      {L"zero.ini", "ab\0cd"s, L"ab"},
  };
  for (const auto& c : cases) {
    std::wstring text = L"old";
    EXPECT_TRUE(LoadText(tree.File(c.name, c.bytes), text)) << c.name;
    EXPECT_EQ(text, c.text) << c.name;
  }
  std::wstring text = L"old";
  EXPECT_FALSE(LoadText(tree.Path(L"missing.ini"), text));
  EXPECT_EQ(text, L"");
  EXPECT_FALSE(LoadText(tree.File(L"empty.ini", ""), text));
}

TEST(LoadText, WaitsForAFileAnotherProgramHoldsBriefly) {
  TempTree tree;
  const std::wstring path = tree.File(L"held.ini", "\xFF\xFE\x41\x00"s);
  FileHolder holder(path, 400);
  ASSERT_TRUE(holder.Holding());
  std::wstring text;
  EXPECT_TRUE(LoadText(path, text));
  EXPECT_EQ(text, L"A");
}

TEST(SaveText, OnAShiftJisSystemKeepsShiftJisTextInShiftJisAndTheRestInUtf16) {
  TempTree tree;
  const std::wstring path = tree.Path(L"s.ini");
  ASSERT_TRUE(SaveTextForCodePage(path, L"[App]\r\nName=" + kNihongo + L"\xFF71\r\n", 932));
  EXPECT_EQ(ReadBytes(path), "[App]\r\nName=" + kNihongoSjis + "\xB1\r\n");

  const std::wstring wide = L"[App]\r\nName=" + kNihongo + kGrin + L"\r\n";
  ASSERT_TRUE(SaveTextForCodePage(path, wide, 932));
  EXPECT_EQ(ReadBytes(path), "\xFF\xFE" + Utf16LeBytes(wide));
  // A character the code page only has a look-alike for must not be swapped for it.
  ASSERT_TRUE(SaveTextForCodePage(path, L"caf\x00E9", 932));
  EXPECT_EQ(ReadBytes(path), "\xFF\xFE" + Utf16LeBytes(L"caf\x00E9"));

  ASSERT_TRUE(SaveTextForCodePage(path, L"plain", 1252));
  EXPECT_EQ(ReadBytes(path), "\xFF\xFE" + Utf16LeBytes(L"plain"));
  std::wstring loaded;
  ASSERT_TRUE(LoadText(path, loaded));
  EXPECT_EQ(loaded, L"plain");
}

TEST(SaveText, AFileThatCannotBeReplacedKeepsItsContentAndNothingIsLeftBeside) {
  TempTree tree;
  const std::wstring readOnly = tree.File(L"ro.ini", "old content");
  ASSERT_TRUE(::SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(SaveText(readOnly, L"new"));
  EXPECT_EQ(ReadBytes(readOnly), "old content");

  // Where the new file would be written, a folder stands.
  const std::wstring blocked = tree.File(L"blocked.ini", "old content");
  tree.Folder(L"blocked.ini.~new");
  EXPECT_FALSE(SaveText(blocked, L"new"));
  EXPECT_EQ(ReadBytes(blocked), "old content");
  EXPECT_FALSE(MakeUnicodeFile(blocked));
  EXPECT_EQ(ReadBytes(blocked), "old content");

  EXPECT_FALSE(Exists(readOnly + L".~new"));
  EXPECT_FALSE(SaveText(tree.Path(L"no\\such\\folder.ini"), L"x"));
}

TEST(MakeUnicodeFile, ConvertsToUtf16WithAMarkAndLeavesUnicodeFilesAlone) {
  TempTree tree;
  const std::wstring sjis = tree.File(L"sjis.ini", "[A]\r\nk=" + kNihongoSjis + "\r\n");
  EXPECT_FALSE(IsUnicodeFile(sjis));
  ASSERT_TRUE(MakeUnicodeFile(sjis));
  EXPECT_EQ(ReadBytes(sjis), "\xFF\xFE" + Utf16LeBytes(Ansi("[A]\r\nk=" + kNihongoSjis + "\r\n")));
  EXPECT_TRUE(IsUnicodeFile(sjis));
  EXPECT_FALSE(Exists(sjis + L".~new"));

  const std::string bigEndian = "\xFE\xFF\x00\x41"s;
  const std::wstring be = tree.File(L"be.ini", bigEndian);
  EXPECT_TRUE(IsUnicodeFile(be));
  EXPECT_TRUE(MakeUnicodeFile(be));
  EXPECT_EQ(ReadBytes(be), bigEndian);

  const std::wstring missing = tree.Path(L"new.ini");
  EXPECT_FALSE(IsUnicodeFile(missing));
  EXPECT_TRUE(MakeUnicodeFile(missing));
  EXPECT_EQ(ReadBytes(missing), "\xFF\xFE");
  EXPECT_FALSE(IsUnicodeFile(tree.File(L"one.ini", "\xFF")));
}

TEST(MakeUnicodeFile, ATextWithAZeroBeforeMoreContentIsLeftAsItIs) {
  TempTree tree;
  const std::string zeroInside = "[A]\r\nk=v\r\n\0[B]\r\nk=w\r\n"s;
  const std::wstring path = tree.File(L"zero.ini", zeroInside);
  EXPECT_FALSE(MakeUnicodeFile(path));
  EXPECT_EQ(ReadBytes(path), zeroInside);

  // Zero padding at the end hides nothing and converts.
  const std::wstring padded = tree.File(L"padded.ini", "k=v\0\0"s);
  EXPECT_TRUE(MakeUnicodeFile(padded));
  EXPECT_EQ(ReadBytes(padded), "\xFF\xFE" + Utf16LeBytes(L"k=v"));
}

TEST(MakeUnicodeFile, AFileThatDoesNotDecodeWithoutLossIsLeftAsItIs) {
  TempTree tree;
  const std::string broken = "\xEF\xBB\xBF[A]\r\nk=\xC3(\r\n"s;  // marked UTF-8 that is not
  const std::wstring path = tree.File(L"broken.ini", broken);
  EXPECT_FALSE(MakeUnicodeFile(path));
  EXPECT_EQ(ReadBytes(path), broken);
  EXPECT_FALSE(Exists(path + L".~new"));
}

// A file another program made or changed after it was read is not overwritten.
TEST(ReplaceIfUnchanged, LeavesAFileThatAppearedOrChangedSinceItWasRead) {
  TempTree tree;
  std::string bytes;
  StampWhenRead stamp;

  const std::wstring missing = tree.Path(L"appears.ini");
  ASSERT_TRUE(ReadFileOnce(missing, bytes, stamp));
  EXPECT_FALSE(stamp.exists);
  tree.File(L"appears.ini", "theirs");
  EXPECT_FALSE(ReplaceIfUnchanged(missing, "mine", stamp));
  EXPECT_EQ(ReadBytes(missing), "theirs");

  const std::wstring changed = tree.File(L"changed.ini", "old");
  ASSERT_TRUE(ReadFileOnce(changed, bytes, stamp));
  EXPECT_EQ(bytes, "old");
  tree.File(L"changed.ini", "their change");
  EXPECT_FALSE(ReplaceIfUnchanged(changed, "mine", stamp));
  EXPECT_EQ(ReadBytes(changed), "their change");

  ASSERT_TRUE(ReadFileOnce(changed, bytes, stamp));
  EXPECT_TRUE(ReplaceIfUnchanged(changed, "mine", stamp));
  EXPECT_EQ(ReadBytes(changed), "mine");
  const std::wstring fresh = tree.Path(L"fresh.ini");
  ASSERT_TRUE(ReadFileOnce(fresh, bytes, stamp));
  EXPECT_TRUE(ReplaceIfUnchanged(fresh, "new", stamp));
  EXPECT_EQ(ReadBytes(fresh), "new");
  EXPECT_FALSE(Exists(changed + L".~new"));
  EXPECT_FALSE(Exists(missing + L".~new"));

  // Held by another program without sharing: it cannot be read now.
  FileHolder holder(changed, 60000);
  ASSERT_TRUE(holder.Holding());
  EXPECT_FALSE(ReadFileOnce(changed, bytes, stamp));
}

// Held from the read to the rename: another program cannot write the file in between (its
// write fails rather than vanishing under the replacement, whatever the clock's resolution),
// and the replacement still takes the file's place.
TEST(ReplaceIfUnchanged, AHeldFileShutsWritersOutUntilItIsReplaced) {
  TempTree tree;
  const std::wstring path = tree.File(L"held.ini", "old");
  std::string bytes;
  HeldRead held;
  ASSERT_TRUE(ReadFileHeld(path, bytes, held));
  EXPECT_EQ(bytes, "old");
  HANDLE writer = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE) << "a writer got in between the read and the rename";
  if (writer != INVALID_HANDLE_VALUE) ::CloseHandle(writer);
  HANDLE reader = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(reader, INVALID_HANDLE_VALUE) << "readers are let in";
  if (reader != INVALID_HANDLE_VALUE) ::CloseHandle(reader);
  EXPECT_TRUE(ReplaceIfUnchanged(path, "new", held));
  EXPECT_EQ(ReadBytes(path), "new");
  EXPECT_FALSE(Exists(path + L".~new"));

  // A missing file is held as missing, and one a writer has open is not read now.
  const std::wstring missing = tree.Path(L"none.ini");
  ASSERT_TRUE(ReadFileHeld(missing, bytes, held));
  EXPECT_FALSE(held.stamp.exists);
  HANDLE open = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(open, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(ReadFileHeld(path, bytes, held));
  ::CloseHandle(open);
}

}  // namespace
