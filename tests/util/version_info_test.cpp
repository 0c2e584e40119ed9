/*
 * Tests FVersion against the test program's own version block: Open loads a file's version
 * resource, StringPrefix selects the first translation, and the named getters and Query read
 * string values below that prefix. Values that are empty or absent come back as empty strings and
 * are also reported as a line on standard error, which WithStderr captures beside the returned
 * value. FileVersionOf and RecordedFileName are checked too, including that a failed Open leaves
 * no earlier file's values behind.
 */
#include "util/version_info.h"

#include <gtest/gtest.h>

#include <string>

#include "temp_tree.h"
#include "util/environment.h"
#include "util/strings.h"

// The test program carries its own version block (version_test.rc): two translations,
// 0409/04E4 first with the values below, 0411/04B0 second with other values.

namespace {

// Path of the running test program, whose embedded version block every test here reads; the buffer
// is zeroed first and bounded at MAX_PATH.
std::wstring ProgramPath() {
  wchar_t buf[MAX_PATH]{};
  ::GetModuleFileNameW(nullptr, buf, MAX_PATH);
  return buf;
}

struct Captured {
  std::wstring value;
  std::string err;
};

// Runs fn with the standard error stream captured.
template <typename Fn>
Captured WithStderr(Fn fn) {
  // Capture must begin before fn runs so the report it writes is caught.
  testing::internal::CaptureStderr();
  std::wstring value = fn();
  // Flushed before collecting, so output still buffered in stderr is part of the captured text.
  std::fflush(stderr);
  return {value, testing::internal::GetCapturedStderr()};
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(FVersion, ReadsTheFirstTranslationOnly) {
  FVersion version;
  ASSERT_TRUE(version.Open(ProgramPath()));
  // Only the first translation, 0409 with code page 04e4, forms the prefix, written in lower case;
  // the second translation's values are never read.
  EXPECT_EQ(version.StringPrefix(), L"\\StringFileInfo\\040904e4\\");

  struct Case {
    // Non-const member-function pointers, so one loop can call every getter.
    std::wstring (FVersion::*getter)();
    const wchar_t* expected;
  };
  const Case cases[] = {
      {&FVersion::CompanyName, L"Test company"},
      {&FVersion::FileDescription, L"Test description"},
      {&FVersion::FileVersion, L"2, 5, 0, 17"},
      {&FVersion::InternalName, L"version-test"},
      {&FVersion::LegalCopyright, L"Copyright test"},
      {&FVersion::OriginalFilename, L"recorded-name.exe"},
      {&FVersion::ProductName, L"Test product"},
      {&FVersion::ProductVersion, L"2, 5, 0, 17"},
  };
  for (const Case& c : cases) EXPECT_EQ((version.*c.getter)(), c.expected);
  // Query takes the bare value name and adds the prefix itself.
  EXPECT_EQ(version.Query(L"FileDescription"), L"Test description");
}

TEST(FVersion, PresentButEmptyValueIsEmptyAndReported) {
  FVersion version;
  ASSERT_TRUE(version.Open(ProgramPath()));
  // Comments exists in the block with no text: the getter returns empty and reports a zero length
  // with the value's name.
  Captured got = WithStderr([&] { return version.Comments(); });
  EXPECT_EQ(got.value, L"");
  EXPECT_TRUE(Contains(got.err, "::VerQueryValue len=0 Comments\n")) << got.err;
}

TEST(FVersion, AbsentValueIsEmptyAndReported) {
  FVersion version;
  ASSERT_TRUE(version.Open(ProgramPath()));
  struct Case {
    std::wstring (FVersion::*getter)();
    const char* line;
  };
  // Present only in the second translation, or nowhere.
  const Case cases[] = {
      {&FVersion::LegalTrademarks, "::VerQueryValue ...   LegalTrademarks\n"},
      {&FVersion::PrivateBuild, "::VerQueryValue ...   PrivateBuild\n"},
      {&FVersion::SpecialBuild, "::VerQueryValue ...   SpecialBuild\n"},
  };
  // An absent value reports the "..." form with the name, unlike the len=0 form for a present
  // empty one.
  for (const Case& c : cases) {
    Captured got = WithStderr([&] { return (version.*c.getter)(); });
    EXPECT_EQ(got.value, L"") << c.line;
    EXPECT_TRUE(Contains(got.err, c.line)) << got.err;
  }
}

TEST(FVersion, OpenOfNothingOrMissingFileFails) {
  testing_support::TempTree tree;
  FVersion version;
  // The empty string and the null pointer go to separate overloads; both fail, as does a path that
  // does not exist, and the prefix stays empty.
  EXPECT_FALSE(version.Open(std::wstring()));
  EXPECT_FALSE(version.Open(static_cast<const wchar_t*>(nullptr)));
  EXPECT_FALSE(version.Open(tree.Path(L"missing.exe")));
  EXPECT_EQ(version.StringPrefix(), L"");
}

TEST(FVersion, ReopenedOnAFileWithoutResourceForgetsTheFirstFile) {
  testing_support::TempTree tree;
  FVersion version;
  ASSERT_TRUE(version.Open(ProgramPath()));
  ASSERT_EQ(version.FileVersion(), L"2, 5, 0, 17");

  // Stderr is captured only to keep the failure reports out of the test output.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(version.Open(tree.Path(L"missing.exe")));
  // The failed reopen drops the first file's data, so the getter gives empty rather than the
  // earlier "2, 5, 0, 17".
  EXPECT_EQ(version.FileVersion(), L"");
  EXPECT_FALSE(version.Open(tree.File(L"plain.txt", "no resource here")));
  EXPECT_EQ(version.FileDescription(), L"");
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(version.StringPrefix(), L"");
}

TEST(FVersion, FileWithoutResourceGivesEmptyTexts) {
  testing_support::TempTree tree;
  const std::wstring text = tree.File(L"readme.txt", "just text\r\n");
  FVersion version;
  // The bool is turned into a wide string so WithStderr, which expects one, can capture the report
  // of Open.
  Captured opened = WithStderr([&] { return std::wstring(version.Open(text) ? L"true" : L"false"); });
  EXPECT_EQ(opened.value, L"false");
  EXPECT_TRUE(Contains(opened.err, "::GetFileVersionInfoSize ... 0\n")) << opened.err;

  // FileVersionOf reports the same zero-size failure as Open.
  Captured got = WithStderr([&] { return FileVersionOf(text); });
  EXPECT_EQ(got.value, L"");
  EXPECT_TRUE(Contains(got.err, "::GetFileVersionInfoSize ... 0\n")) << got.err;
}

TEST(FileVersionOf, ProgramAndMissingFile) {
  testing_support::TempTree tree;
  EXPECT_EQ(FileVersionOf(ProgramPath()), L"2, 5, 0, 17");
  testing::internal::CaptureStderr();
  EXPECT_EQ(FileVersionOf(tree.Path(L"missing.exe")), L"");
  EXPECT_EQ(FileVersionOf(L""), L"");
  testing::internal::GetCapturedStderr();
}

TEST(FVersion, CopyUnderAnotherNameKeepsTheRecordedName) {
  testing_support::TempTree tree;
  const std::wstring copy = tree.Path(L"renamed copy.exe");
  // FALSE lets the copy overwrite an existing file of that name.
  ASSERT_TRUE(::CopyFileW(ProgramPath().c_str(), copy.c_str(), FALSE));
  FVersion version;
  ASSERT_TRUE(version.Open(copy));
  EXPECT_EQ(version.OriginalFilename(), L"recorded-name.exe");
}

TEST(RecordedFileName, IsTheNameInTheResourceNotTheFileName) {
  testing::internal::CaptureStderr();  // get_arv may report a missing argument list
  const std::wstring program = FileNamePart(get_arv());
  const std::wstring& recorded = RecordedFileName();
  testing::internal::GetCapturedStderr();
  // The file's real name, compared without case.
  EXPECT_TRUE(EqualsNoCase(program, L"util_tests.exe")) << program;
  EXPECT_EQ(recorded, L"recorded-name.exe");
  // The same address on a second call shows the function hands back one stored object, not a fresh
  // string each time.
  EXPECT_EQ(&RecordedFileName(), &recorded);
}

}  // namespace
