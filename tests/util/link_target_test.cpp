/*
 * Checks finding a shortcut's target, once from a file the shell writes and once from bytes built
 * by hand. Put32 and Append16 write little-endian values, and Header starts each image. The tests
 * append string parts and pass the bytes to LinkTargetPathOf, which must give empty text for
 * anything malformed.
 */
#include "util/link_target.h"

#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cwctype>
#include <string>

#include "launch/shortcut.h"
#include "temp_tree.h"

namespace {

// Lowercases each character so that paths compare without regard to case.
std::wstring Lower(std::wstring s) {
  for (auto& c : s) c = static_cast<wchar_t>(std::towlower(c));
  return s;
}

void Put32(std::string& b, size_t at, uint32_t v) {
  // Grows the buffer first, so a value may be written exactly at its end in order to append it.
  if (b.size() < at + 4) b.resize(at + 4);
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void Append16(std::string& b, uint16_t v) {
  b.push_back(static_cast<char>(v & 0xFF));
  b.push_back(static_cast<char>(v >> 8));
}
void AppendWide(std::string& b, const std::wstring& text, size_t units) {
  // Pads with zero units up to units, which gives a fixed-width field.
  for (size_t i = 0; i < units; ++i) Append16(b, i < text.size() ? static_cast<uint16_t>(text[i]) : 0);
}

// A shortcut's bytes: the header with these flags; the parts follow as the test appends them.
std::string Header(uint32_t flags) {
  // The header is 0x4C bytes, with that size stored at offset 0 and the flags at 0x14. Every other
  // header byte stays zero.
  std::string b(0x4C, '\0');
  Put32(b, 0, 0x4C);
  Put32(b, 0x14, flags);
  return b;
}

TEST(LinkTarget, TheTargetOfAShortcutTheShellSaved) {
  // The COM apartment is entered before the shortcut is made and left at the end.
  ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  testing_support::TempTree tree;
  const std::wstring target = tree.File(L"bin\\calc.exe");
  const std::wstring lnk = tree.Path(L"電卓.lnk");
  ASSERT_TRUE(CreateShortcut(lnk, target));
  EXPECT_EQ(Lower(LinkTargetPath(lnk)), Lower(target));
  EXPECT_EQ(LinkTargetPath(tree.Path(L"missing.lnk")), L"");
  // An existing file that is not a shortcut gives empty text, just as a missing one does.
  EXPECT_EQ(LinkTargetPath(target), L"") << "not a shortcut";
  ::CoUninitialize();
}

TEST(LinkTarget, TheRelativePathAndTheExpandableTarget) {
  // Relative path only (flags: relative path, Unicode strings).
  std::string relative = Header(0x8 | 0x80);
  const std::wstring rel = L"..\\tools\\tool.exe";
  // A string part is a 16-bit character count followed by that many UTF-16 units.
  Append16(relative, static_cast<uint16_t>(rel.size()));
  AppendWide(relative, rel, rel.size());
  EXPECT_EQ(LinkTargetPathOf(relative), rel);

  // The environment block wins, expanded.
  std::string expandable = Header(0x8 | 0x80 | 0x200);
  Append16(expandable, static_cast<uint16_t>(rel.size()));
  AppendWide(expandable, rel, rel.size());
  const size_t block = expandable.size();
  // The declared length of 788 is 8 bytes for the length and signature, 260 bytes left zero, and
  // 520 bytes for 260 wide units.
  Put32(expandable, block, 8 + 260 + 520);
  Put32(expandable, block + 4, 0xA0000001);
  expandable.resize(block + 8 + 260);
  AppendWide(expandable, L"%SystemRoot%\\notepad.exe", 260);
  Put32(expandable, expandable.size(), 0);
  wchar_t root[MAX_PATH]{};
  ASSERT_GT(::GetEnvironmentVariableW(L"SystemRoot", root, MAX_PATH), 0u);
  // The expected path is built from the live SystemRoot, so the check holds whatever the system
  // folder is called.
  EXPECT_EQ(LinkTargetPathOf(expandable), std::wstring(root) + L"\\notepad.exe");
}

TEST(LinkTarget, BytesThatAreNoShortcutGiveNothing) {
  std::string truncatedInfo = Header(0x2);
  Put32(truncatedInfo, 0x4C, 500);  // a link info longer than the file
  std::string wrongHeader = Header(0x8);
  Put32(wrongHeader, 0, 0x50);
  std::string shortString = Header(0x8 | 0x80);
  Append16(shortString, 400);  // more characters than follow
  AppendWide(shortString, L"abc", 3);
  // Each of these must give empty text rather than read past the end: empty bytes, a header size
  // alone, a link part longer than the data, a wrong header size, and a string count of 400 with
  // three characters behind it.
  for (const std::string& bytes : {std::string(), std::string("L\0\0\0", 4), truncatedInfo, wrongHeader, shortString})
    EXPECT_EQ(LinkTargetPathOf(bytes), L"") << bytes.size();
}

}  // namespace
