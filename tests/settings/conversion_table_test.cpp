// Settings files as users and other programs left them, converted by the first profile use.
// The same table runs at the tests' code page 1252 and, from the settings_cp932 case, at 932:
// every key reads as it did before, and the file is UTF-16 with the header or untouched.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "file_bytes.h"
#include "settings/profile.h"
#include "settings_env.h"

namespace {

using testing_support::FakeClock;
using testing_support::ReadBytes;
using testing_support::SettingsEnv;

// The ANSI code page this run was started for: KELPA_EXPECT_ACP, else the tests' 1252.
unsigned ExpectedCodePage() {
  const char* asked = std::getenv("KELPA_EXPECT_ACP");
  return asked && *asked ? static_cast<unsigned>(std::strtoul(asked, nullptr, 10)) : 1252u;
}

TEST(CodePage, IsTheOneThisRunWasStartedFor) { ASSERT_EQ(::GetACP(), ExpectedCodePage()); }

std::string Encode(UINT codePage, const std::wstring& text) {
  const int n = ::WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                      nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::string Utf16Be(const std::wstring& text) {
  std::string bytes = "\xFE\xFF";
  for (wchar_t c : text) {
    bytes += static_cast<char>((c >> 8) & 0xFF);
    bytes += static_cast<char>(c & 0xFF);
  }
  return bytes;
}

// Everything the platform reads from the file: each section with its key=value lines.
std::vector<std::wstring> PlatformListing(const std::wstring& file) {
  std::vector<wchar_t> names(65536, L'\0');
  const DWORD n = ::GetPrivateProfileSectionNamesW(names.data(), static_cast<DWORD>(names.size()), file.c_str());
  std::vector<std::wstring> listing;
  for (const wchar_t* name = names.data(); name < names.data() + n && *name; name += wcslen(name) + 1) {
    listing.push_back(L"[" + std::wstring(name) + L"]");
    std::vector<wchar_t> lines(65536, L'\0');
    const DWORD m = ::GetPrivateProfileSectionW(name, lines.data(), static_cast<DWORD>(lines.size()), file.c_str());
    for (const wchar_t* line = lines.data(); line < lines.data() + m && *line; line += wcslen(line) + 1)
      listing.emplace_back(line);
  }
  return listing;
}

std::wstring PlatformRead(const std::wstring& file, const wchar_t* section, const wchar_t* key) {
  std::vector<wchar_t> buffer(4096, L'\0');
  ::GetPrivateProfileStringW(section, key, L"<missing>", buffer.data(), 4096, file.c_str());
  return buffer.data();
}

enum Outcome { kConverted, kUntouched };

struct Read {
  const wchar_t* section;
  const wchar_t* key;
  std::wstring value;
};

struct Row {
  const char* label;
  std::string bytes;
  Outcome at1252;
  Outcome at932;
  // What the file's author meant the keys to read, checked at the code page the file was
  // written for (0: at both).
  unsigned meantAt;
  std::vector<Read> meant;
  // The platform misread the file before (UTF-8 without a mark, lone CRs): it reads as meant
  // afterwards instead of as before.
  bool mended = false;
  // Mended at this code page only (0: wherever mended says); elsewhere it reads as before.
  unsigned mendedOnlyAt = 0;
  // Text the converted file holds as it stood (empty: not checked).
  std::wstring keeps;
};

std::vector<Row> Rows() {
  const std::wstring japanese = L"[日本語]\r\nキー=値です\r\n[App]\r\nName=Plain\r\n";
  const std::vector<Read> japaneseReads{{L"日本語", L"キー", L"値です"}, {L"App", L"Name", L"Plain"}};
  const std::wstring accents = L"[App]\r\nName=café\r\nWho=Müller\r\nSep=\", \"\r\n";
  const std::vector<Read> accentReads{{L"App", L"Name", L"café"}, {L"App", L"Who", L"Müller"}, {L"App", L"Sep", L", "}};
  const std::vector<Read> plainReads{{L"App", L"Name", L"Plain"}, {L"App", L"Count", L"12"}};
  const char junk[] = "\x01\x02\x00\x7F junk\x80\x81x\xFF\r\n[App]\r\nName=Plain\r\nCount=12\r\n";
  return {
      {"ascii", "[App]\r\nName=Plain\r\nCount=12\r\n", kConverted, kConverted, 0, plainReads},
      {"ansi_accents", "[App]\r\nName=caf\xE9\r\nWho=M\xFCller\r\nSep=\", \"\r\n", kConverted, kUntouched, 1252,
       accentReads},
      {"shift_jis_half_width_kana", "[App]\r\nKana=\xC3\xDE\xB0\xC0\r\nTest=\xC3\xBD\xC4\r\n", kConverted, kConverted,
       932, {{L"App", L"Kana", L"ﾃﾞｰﾀ"}, {L"App", L"Test", L"ﾃｽﾄ"}}},
      {"shift_jis_kanji", Encode(932, japanese), kConverted, kConverted, 932, japaneseReads},
      {"shift_jis_mixed", Encode(932, L"[App]\r\nMix=ﾃﾞｰﾀ日本abc\r\nName=Plain\r\n"), kConverted, kConverted, 932,
       {{L"App", L"Mix", L"ﾃﾞｰﾀ日本abc"}, {L"App", L"Name", L"Plain"}}},
      {"utf8_mark", "\xEF\xBB\xBF" + Encode(CP_UTF8, japanese + accents), kConverted, kConverted, 0, japaneseReads},
      {"utf8_plain", Encode(CP_UTF8, japanese + accents), kConverted, kConverted, 0, japaneseReads, true},
      {"utf16_le", testing_support::Utf16File(japanese), kUntouched, kUntouched, 0, japaneseReads},
      {"utf16_be", Utf16Be(japanese), kUntouched, kUntouched, 0, {}},
      {"empty", "", kConverted, kConverted, 0, {{L"App", L"Name", L"<missing>"}}},
      {"utf16_mark_alone", "\xFF\xFE", kUntouched, kUntouched, 0, {}},
      {"utf8_mark_alone", "\xEF\xBB\xBF", kConverted, kConverted, 0, {}},
      {"one_byte_fe", "\xFE", kConverted, kUntouched, 0, {}},
      {"cr_only", "[App]\rName=Plain\rCount=12\r", kConverted, kConverted, 0, plainReads, true},
      {"binary_junk", std::string(junk, sizeof junk - 1), kUntouched, kUntouched, 0, {}},
      // ﾊｲﾃｸ in Shift_JIS (CA B2 C3 B8) is also well-formed two-byte UTF-8 ("ʲø"); at 1252 it can
      // only be the UTF-8, at 932 it is the kana.
      {"sjis_half_width_pairs", "[App]\r\nName=\xCA\xB2\xC3\xB8\r\n", kConverted, kConverted, 932,
       {{L"App", L"Name", L"ﾊｲﾃｸ"}}, true, 1252},
      // A lone CR inside a value of a CR LF file stays as it is: where the platform reads it as
      // part of the value (Windows), the value stays whole; Wine ends the line there itself.
      {"cr_inside_value", "[App]\r\nNote=a\rb\r\nName=Plain\r\n", kConverted, kConverted, 0,
       {{L"App", L"Name", L"Plain"}}, false, 0, L"\r\n[App]\r\nNote=a\rb\r\nName=Plain\r\n"},
      // Words of an XML declaration in a settings file decide nothing.
      {"lf_only_xml_words", Encode(932, L"[xml]\nencoding=UTF-8\nName=日本\n"), kConverted, kConverted, 932,
       {{L"xml", L"encoding", L"UTF-8"}, {L"xml", L"Name", L"日本"}}},
  };
}

void ExpectHeaderAtTop(const std::string& bytes, const std::wstring& date) {
  ASSERT_GE(bytes.size(), 2u);
  ASSERT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  const std::wstring rule = L";" + std::wstring(69, L'-') + L"\r\n";
  const std::wstring header = rule + L";\t" + date + L"\r\n" + rule;
  EXPECT_EQ(bytes.substr(2, header.size() * 2), testing_support::Utf16File(header).substr(2));
}

TEST(ConversionTable, EveryKeyReadsAsBeforeAndTheFileIsUtf16OrUntouched) {
  const unsigned codePage = ::GetACP();
  ASSERT_TRUE(codePage == 1252 || codePage == 932) << "the table knows code pages 1252 and 932, not " << codePage;
  constexpr int64_t kWhen = 1'714'554'187;
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.label);
    SettingsEnv env;
    FakeClock clock(kWhen);
    const std::wstring file = env.Tree().File(L"conv\\table.ini", row.bytes);
    const std::vector<std::wstring> before = PlatformListing(file);

    EXPECT_EQ(PrepareProfileFile(file), file);

    const std::string after = ReadBytes(file);
    const Outcome outcome = codePage == 932 ? row.at932 : row.at1252;
    if (outcome == kUntouched) {
      EXPECT_EQ(after, row.bytes);
    } else {
      ExpectHeaderAtTop(after, FormatTime(kWhen, L"%Y/%m/%d %H:%M:%S"));
      if (!row.keeps.empty()) {
        const std::string tail = testing_support::Utf16File(row.keeps).substr(2);
        EXPECT_TRUE(after.size() >= tail.size() && after.compare(after.size() - tail.size(), tail.size(), tail) == 0);
      }
    }
    if (!row.mended || (row.mendedOnlyAt != 0 && row.mendedOnlyAt != codePage)) {
      EXPECT_EQ(PlatformListing(file), before);
    }
    if (row.meantAt == 0 || row.meantAt == codePage) {
      for (const Read& r : row.meant) EXPECT_EQ(PlatformRead(file, r.section, r.key), r.value) << r.key;
    }
  }
}

// A file far larger than any settings file is neither read nor converted: it stays byte for
// byte, with its time. (Made by setting its end, so the test writes only its first line.)
TEST(ConversionTable, AFileOver64MiBIsLeftUntouched) {
  SettingsEnv env;
  const std::string head = "[App]\r\nName=caf\xE9\r\n";
  const std::wstring file = env.Tree().File(L"big\huge.ini", head);
  {
    HANDLE h = ::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    LARGE_INTEGER end{};
    end.QuadPart = 70LL << 20;
    EXPECT_TRUE(::SetFilePointerEx(h, end, nullptr, FILE_BEGIN) && ::SetEndOfFile(h));
    ::CloseHandle(h);
  }
  WIN32_FILE_ATTRIBUTE_DATA before{}, after{};
  ASSERT_TRUE(::GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &before));
  ASSERT_EQ(before.nFileSizeLow, 70u << 20);

  EXPECT_EQ(PrepareProfileFile(file), file);

  ASSERT_TRUE(::GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &after));
  EXPECT_EQ(after.nFileSizeLow, before.nFileSizeLow);
  EXPECT_EQ(after.nFileSizeHigh, before.nFileSizeHigh);
  EXPECT_EQ(::CompareFileTime(&after.ftLastWriteTime, &before.ftLastWriteTime), 0);
  std::string start(head.size(), '\0');
  HANDLE h = ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD got = 0;
  ::ReadFile(h, start.data(), static_cast<DWORD>(start.size()), &got, nullptr);
  ::CloseHandle(h);
  EXPECT_EQ(start, head);
}

// Written by the platform's own INI writer in the ANSI code page: the first use keeps it.
TEST(ConversionTable, AFileThePlatformWroteInTheAnsiCodePageKeepsItsTexts) {
  SettingsEnv env;
  const std::wstring file = env.Tree().Path(L"written\\own.ini");
  env.Tree().Folder(L"written");
  const std::wstring text = ::GetACP() == 932 ? L"ﾃﾞｰﾀ日本" : L"café Müller";
  ASSERT_TRUE(::WritePrivateProfileStringW(L"App", L"Name", text.c_str(), file.c_str()));
  ASSERT_NE(ReadBytes(file).substr(0, 2), "\xFF\xFE") << "the platform wrote a Unicode file";
  ASSERT_EQ(PlatformRead(file, L"App", L"Name"), text);

  PrepareProfileFile(file);
  EXPECT_EQ(ReadBytes(file).substr(0, 2), "\xFF\xFE");
  EXPECT_EQ(PlatformRead(file, L"App", L"Name"), text);
}

}  // namespace
