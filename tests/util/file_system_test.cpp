/*
 * Exercises the Windows file helpers against real folders built in a TempTree, with one tree per
 * case so that no case sees another's files. Folder creation, existence and stat checks come
 * first, then copying and emptiness, then the three retrying openers. The openers' timing is
 * driven by a blocking handle or by a helper thread that waits on an event. The main thread sets
 * that event as soon as the call returns, so the helper changes the disk only if the call is still
 * waiting. ScopedOverride shortens the retry bound for a single test.
 */
#include "util/file_system.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <utility>

#include "scoped_override.h"
#include "temp_tree.h"

namespace {

using testing_support::TempTree;

// Turns a wide path into printable text for failure messages, using gtest's printer rather than a
// code-page conversion.
std::string Narrow(const std::wstring& w) { return testing::PrintToString(w); }

// Points the per-drive current folder ("=C:") of the temp root's drive at a folder two levels
// below a missing one, so that "C:" on its own names no folder and cannot be made: a MakeFolder
// that tried to create the drive level would then fail. Restores the variable afterwards.
class MissingDriveFolder {
 public:
  // The variable name is "=" followed by the path's first two characters, for example "=C:" for a
  // root under C:\. The test checks the drive-letter premise with its own ASSERT before building
  // this guard.
  explicit MissingDriveFolder(const std::wstring& onDriveOf) : name_(L"=" + onDriveOf.substr(0, 2)) {
    wchar_t old[MAX_PATH]{};
    // A non-zero length means the variable was set. had_ later decides whether the destructor puts
    // the old value back or removes the variable.
    had_ = ::GetEnvironmentVariableW(name_.c_str(), old, MAX_PATH) > 0;
    old_ = old;
    ::SetEnvironmentVariableW(name_.c_str(), (onDriveOf.substr(0, 2) + L"\\kelpa-no-such-folder-7f3a\\inner").c_str());
  }
  // Passing a null value deletes the variable, so a drive that had no current-folder entry before
  // is left without one.
  ~MissingDriveFolder() { ::SetEnvironmentVariableW(name_.c_str(), had_ ? old_.c_str() : nullptr); }

 private:
  std::wstring name_, old_;
  bool had_ = false;
};

// Four spellings that mix backslashes, slashes and a trailing separator must all produce the same
// three nested folders. A fresh tree for each spelling keeps an earlier run from making a later
// one pass.
TEST(MakeFolder, CreatesEveryMissingLevelWhateverTheSpelling) {
  const wchar_t* spellings[] = {L"a\\b\\c", L"a/b/c", L"a\\b\\c\\", L"a/b\\c/"};
  for (const wchar_t* spelling : spellings) {
    TempTree t;
    const std::wstring path = t.Path(spelling);
    EXPECT_TRUE(MakeFolder(path)) << Narrow(path);
    EXPECT_TRUE(IsFolder(t.Path(L"a"))) << Narrow(path);
    EXPECT_TRUE(IsFolder(t.Path(L"a\\b\\c"))) << Narrow(path);
    // A second call on a chain that already exists must still report success rather than fail on
    // the first level that is present.
    EXPECT_TRUE(MakeFolder(path)) << "an existing folder counts as made: " << Narrow(path);
  }
}

TEST(MakeFolder, SkipsTheDriveLevel) {
  TempTree t;
  ASSERT_EQ(t.Root()[1], L':') << "the temporary folder should be on a drive";
  MissingDriveFolder guard(t.Root());
  // Guards the premise: if "C:" still resolved to a folder, the test could not tell whether
  // MakeFolder skipped the drive level.
  ASSERT_FALSE(IsFolder(t.Root().substr(0, 2))) << "the drive alone should not look like a folder now";
  EXPECT_TRUE(MakeFolder(t.Path(L"x\\y")));
  EXPECT_TRUE(IsFolder(t.Path(L"x\\y")));
}

// A regular file anywhere in the chain, or at the final level itself, makes creation fail. An
// empty path fails too, instead of counting as nothing to make.
TEST(MakeFolder, FailsWhereAFileBlocksTheChain) {
  TempTree t;
  t.File(L"plain.txt");
  EXPECT_FALSE(MakeFolder(t.Path(L"plain.txt\\sub")));
  EXPECT_FALSE(MakeFolder(t.Path(L"plain.txt")));
  EXPECT_FALSE(MakeFolder(L""));
}

struct ExistsCase {
  const wchar_t* what;
  bool nonEmptyOnly;
  bool exists;
};

// Worked cases: with nonEmptyOnly, a zero-byte file reads as missing, while a one-byte file and a
// folder (with or without a trailing separator) still exist. Without the flag, the empty file
// exists.
TEST(FileExists, NonEmptyOnlyCountsZeroByteFilesButNotFoldersAsMissing) {
  TempTree t;
  t.File(L"empty.txt", "");
  t.File(L"one.txt", "1");
  t.Folder(L"folder");
  const ExistsCase cases[] = {
      {L"empty.txt", true, false}, {L"empty.txt", false, true}, {L"one.txt", true, true},
      {L"folder", true, true},     {L"folder\\", true, true},   {L"missing.txt", false, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FileExists(t.Path(c.what), c.nonEmptyOnly), c.exists)
        << Narrow(c.what) << " nonEmptyOnly=" << c.nonEmptyOnly;
  // An empty path reports missing rather than naming the current folder.
  EXPECT_FALSE(FileExists(L"", false));
}

TEST(FileExists, ATrailingSeparatorNamesAFolderSoAFileBehindItIsMissing) {
  TempTree t;
  t.File(L"file.txt", "content");
  t.Folder(L"folder");
  const struct {
    const wchar_t* what;
    bool exists;
  } cases[] = {
      {L"file.txt", true},   {L"file.txt\\", false}, {L"file.txt/", false},
      {L"folder", true},     {L"folder\\", true},    {L"folder/", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileExists(t.Path(c.what)), c.exists) << Narrow(c.what);
    EXPECT_EQ(FileExists(t.Path(c.what), true), c.exists) << Narrow(c.what) << " nonEmptyOnly";
    // F_Stat agrees with FileExists on every spelling, so "file.txt\\" fails to stat as well.
    EXPECT_EQ(F_Stat(t.Path(c.what)).Failed(), !c.exists) << Narrow(c.what);
  }
}

TEST(F_Stat, ReadsFoldersWithATrailingSeparatorAndFilesWithTheirSize) {
  TempTree t;
  t.Folder(L"sub");
  t.File(L"five.bin", "12345");
  // Three spellings of one folder, including a root joined with slashes, must all stat as a
  // directory with a non-zero modify time.
  for (const std::wstring& folder : {t.Path(L"sub"), t.Path(L"sub\\"), t.Root() + L"/sub/"}) {
    F_Stat st(folder);
    EXPECT_FALSE(st.Failed()) << Narrow(folder);
    EXPECT_TRUE(st.IsDirectory()) << Narrow(folder);
    EXPECT_FALSE(st.IsRegularFile()) << Narrow(folder);
    EXPECT_NE(st.GetModifyTime(), 0) << Narrow(folder);
    EXPECT_TRUE(IsFolder(folder)) << Narrow(folder);
  }
  F_Stat file(t.Path(L"five.bin"));
  EXPECT_FALSE(file.Failed());
  EXPECT_TRUE(file.IsRegularFile());
  EXPECT_EQ(file.GetSize(), 5);
  EXPECT_FALSE(IsFolder(t.Path(L"five.bin")));
  F_Stat missing(t.Path(L"missing\\"));
  EXPECT_TRUE(missing.Failed());
  // A failed stat reports a mode of zero rather than leftover bits.
  EXPECT_EQ(missing.GetMode(), 0u);
}

// Copying into a folder chain that does not exist makes the chain first. After the second copy the
// size is 3, which shows the 13 bytes of "older content" were replaced, not kept or appended to.
TEST(CopyFileTo, MakesTheTargetFolderAndOverwrites) {
  TempTree t;
  const std::wstring source = t.File(L"src.txt", "new");
  const std::wstring target = t.Path(L"deep\\er\\dst.txt");
  EXPECT_TRUE(CopyFileTo(source, target));
  EXPECT_EQ(F_Stat(target).GetSize(), 3);

  t.File(L"old.txt", "older content");
  EXPECT_TRUE(CopyFileTo(source, t.Path(L"old.txt")));
  EXPECT_EQ(F_Stat(t.Path(L"old.txt")).GetSize(), 3);
}

TEST(CopyFileTo, FailsWithoutTouchingTheTargetSide) {
  TempTree t;
  EXPECT_FALSE(CopyFileTo(t.Path(L"missing.txt"), t.Path(L"never\\dst.txt")));
  // Checks the order of work: the source must be found before the target's folders are made, or a
  // failed copy would leave "never" behind.
  EXPECT_FALSE(IsFolder(t.Path(L"never"))) << "no folder is made for a missing source";

  const std::wstring source = t.File(L"src.txt");
  t.File(L"blocker");
  // A file standing where the target's parent folder should be makes the folder step fail, and the
  // copy reports false.
  EXPECT_FALSE(CopyFileTo(source, t.Path(L"blocker\\dst.txt"))) << "the target's folder cannot be made";
}

struct EmptyCase {
  const wchar_t* path;
  bool emptyFolder;     // IsEmptyFolder
  bool folderOfEmpty;   // IsFolderOfEmpty
};

// A folder counts as empty when it holds nothing but the dot entries. IsFolderOfEmpty judges the
// folder a path lies in, so a missing file inside "empty" passes.
TEST(IsEmptyFolder, LooksOnlyForEntriesOtherThanDots) {
  TempTree t;
  t.Folder(L"empty");
  t.File(L"withfile\\f.txt");
  t.Folder(L"withfolder\\inner");
  t.File(L"lonely\\only.txt");
  const EmptyCase cases[] = {
      {L"empty", true, true},
      {L"empty\\", true, true},
      {L"withfile", false, false},
      {L"withfolder", false, false},
      {L"missing", false, false},
      {L"empty\\not-there.txt", false, true},  // a missing file: its folder counts
      {L"lonely\\only.txt", false, false},     // the folder holds the file itself
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsEmptyFolder(t.Path(c.path)), c.emptyFolder) << Narrow(c.path);
    EXPECT_EQ(IsFolderOfEmpty(t.Path(c.path)), c.folderOfEmpty) << Narrow(c.path);
  }
}

// ---- opening with retries ----

// A handle that denies all sharing, closed from another thread after a short while.
class Blocker {
 public:
  // If the open fails, handle_ is INVALID_HANDLE_VALUE, which held() reports.
  explicit Blocker(const std::wstring& path)
      : handle_(::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)) {}
  // The closing thread is joined before handle_ is checked, so the destructor never races
  // ReleaseSoon's thread over the handle.
  ~Blocker() {
    if (closer_.joinable()) closer_.join();
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  [[nodiscard]] bool held() const { return handle_ != INVALID_HANDLE_VALUE; }
  // The thread captures this, so the Blocker must outlive the 300 ms wait. The destructor's join
  // ensures that it does.
  void ReleaseSoon() {
    closer_ = std::thread([this] {
      ::Sleep(300);
      Release();
    });
  }
  // exchange leaves INVALID_HANDLE_VALUE behind, so the destructor does not close the same handle
  // a second time.
  void Release() { ::CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE)); }

 private:
  HANDLE handle_;
  std::thread closer_;
};

enum class Opener { Stream, Read, Write };

// Runs one of the three retrying openers on path and reports whether it returned an open file. The
// stream is closed at once, and the handle closes along with file when the function returns.
bool OpenWith(Opener opener, const std::wstring& path) {
  win::FileHandle file;
  switch (opener) {
    case Opener::Stream: {
      FILE* f = OpenFileRetry(path, L"rb");
      if (f) fclose(f);
      return f != nullptr;
    }
    case Opener::Read:
      return OpenForReadRetry(path, file) && file.valid();
    case Opener::Write:
      return OpenForWriteRetry(path, file) && file.valid();
  }
  // Reached only for an Opener value outside the three enumerators; it also keeps the function
  // from running off its end.
  return false;
}

// Each opener must wait out the sharing violation. The blocker lets go after about 300 ms, so
// success shows the opener retried instead of failing on its first attempt.
TEST(OpenRetry, SucceedsOnceTheBlockingHandleIsClosed) {
  const struct {
    Opener opener;
    const char* name;
  } cases[] = {{Opener::Stream, "OpenFileRetry"}, {Opener::Read, "OpenForReadRetry"}, {Opener::Write, "OpenForWriteRetry"}};
  for (const auto& c : cases) {
    TempTree t;
    const std::wstring path = t.File(L"held.txt", "content");
    Blocker blocker(path);
    ASSERT_TRUE(blocker.held());
    // A probe that asks for full sharing confirms the blocker really locks the file out.
    // GetLastError is read straight away, before any other call can overwrite it.
    HANDLE probe = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                 0, nullptr);
    const DWORD error = ::GetLastError();
    ASSERT_EQ(probe, INVALID_HANDLE_VALUE) << "the blocking handle should lock the file out";
    ASSERT_EQ(error, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    blocker.ReleaseSoon();
    EXPECT_TRUE(OpenWith(c.opener, path)) << c.name;
  }
}

TEST(OpenRetry, GivesUpAfterTheSetBoundWhileTheFileStaysHeld) {
  // Three short attempts in place of the program's ten seconds. The blocking handle goes after
  // two seconds unless the call has returned: an opener that ignored the bound would then succeed.
  testing_support::ScopedOverride<OpenRetry> shortBound(&SetOpenRetry, OpenRetry{3, 1});
  for (Opener opener : {Opener::Stream, Opener::Read, Opener::Write}) {
    // Labels failures 0, 1 or 2 by the opener's position in the enum.
    SCOPED_TRACE(static_cast<int>(opener));
    TempTree t;
    const std::wstring path = t.File(L"held.txt", "content");
    Blocker blocker(path);
    ASSERT_TRUE(blocker.held());
    // A manual-reset event, unsignalled at first. Once set it stays set, so the releaser sees it
    // however late it starts waiting.
    HANDLE returned = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread releaser([&] {
      // The call is expected to return within the 2000 ms; only a timeout frees the file.
      if (::WaitForSingleObject(returned, 2000) == WAIT_TIMEOUT) blocker.Release();
    });
    const bool opened = OpenWith(opener, path);
    ::SetEvent(returned);
    releaser.join();
    ::CloseHandle(returned);
    EXPECT_FALSE(opened);
  }
}

// A missing file is not something waiting can mend, so the opener fails at once and leaves file
// invalid. An empty path fails the same way.
TEST(OpenForReadRetry, MissingFileGetsOneAttemptAndNoWaiting) {
  TempTree t;
  const std::wstring path = t.Path(L"late.txt");
  // Makes the file appear a second later unless the call has returned by then: an opener that
  // kept retrying would find it and succeed.
  HANDLE returned = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread creator([&] {
    // The file appears only if the call is still running after 1000 ms.
    if (::WaitForSingleObject(returned, 1000) == WAIT_TIMEOUT) t.File(L"late.txt");
  });
  win::FileHandle file;
  const bool opened = OpenForReadRetry(path, file);
  ::SetEvent(returned);
  creator.join();
  ::CloseHandle(returned);
  EXPECT_FALSE(opened);
  EXPECT_FALSE(file.valid());
  EXPECT_FALSE(OpenForReadRetry(L"", file));
}

// The second reader, which shares reading only, opens fine, so the first handle shares reading and
// holds no write access. The writer is refused, so write sharing is denied.
TEST(OpenForReadRetry, AllowsOtherReadersButNoWriters) {
  TempTree t;
  const std::wstring path = t.File(L"r.txt", "abc");
  win::FileHandle file;
  ASSERT_TRUE(OpenForReadRetry(path, file));
  char buf[8]{};
  DWORD got = 0;
  EXPECT_TRUE(::ReadFile(file.get(), buf, sizeof buf, &got, nullptr));
  EXPECT_EQ(std::string(buf, got), "abc");
  win::FileHandle reader(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  EXPECT_TRUE(reader.valid());
  win::FileHandle writer(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, 0, nullptr));
  EXPECT_FALSE(writer.valid());
}

TEST(OpenForWriteRetry, CreatesOrTruncatesAndHoldsTheFileExclusively) {
  // Runs once on a new path and once on a file holding "previous content" (16 bytes). The 2-byte
  // size after closing shows the old content was cut away.
  for (bool existed : {false, true}) {
    TempTree t;
    const std::wstring path = t.Path(L"w.txt");
    if (existed) t.File(L"w.txt", "previous content");
    win::FileHandle file;
    ASSERT_TRUE(OpenForWriteRetry(path, file)) << "existed=" << existed;
    DWORD written = 0;
    EXPECT_TRUE(::WriteFile(file.get(), "xy", 2, &written, nullptr));
    // Even a reader that shares everything is refused while the write handle is open.
    win::FileHandle other(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, 0, nullptr));
    EXPECT_FALSE(other.valid()) << "existed=" << existed;
    file.reset();
    EXPECT_EQ(F_Stat(path).GetSize(), 2) << "existed=" << existed;
  }
}

// Unlike CopyFileTo, this opener makes no missing folders.
TEST(OpenForWriteRetry, FailsInAMissingFolder) {
  TempTree t;
  win::FileHandle file;
  EXPECT_FALSE(OpenForWriteRetry(t.Path(L"no\\such\\w.txt"), file));
  EXPECT_FALSE(file.valid());
}

// Failures that waiting cannot mend come back at once. Each case is put right from another
// thread after a while unless the call has returned by then: an opener that kept retrying
// would then succeed.
TEST(OpenFileRetry, OnlyASharingViolationIsWaitedFor) {
  const struct {
    const char* name;
    const wchar_t* mode;
    // arrange builds the failing situation in a fresh tree and returns the path to open. mend
    // removes the cause, after which the same open would succeed.
    std::function<std::wstring(TempTree&)> arrange;  // returns the path to open
    std::function<void(TempTree&)> mend;
  } cases[] = {
      {"missing folder", L"wb", [](TempTree& t) { return t.Path(L"no\\such\\w.txt"); },
       [](TempTree& t) { t.Folder(L"no\\such"); }},
      {"missing file", L"rb", [](TempTree& t) { return t.Path(L"late.txt"); },
       [](TempTree& t) { t.File(L"late.txt"); }},
      {"a file where the folder should be", L"wb",
       [](TempTree& t) {
         // A file named "blocker" stands where the target's folder should be, so creating w.txt
         // inside it fails.
         t.File(L"blocker");
         return t.Path(L"blocker\\w.txt");
       },
       [](TempTree& t) {
         ::DeleteFileW(t.Path(L"blocker").c_str());
         t.Folder(L"blocker");
       }},
      {"a folder opened as a file (access denied)", L"rb",
       [](TempTree& t) {
         t.Folder(L"dir");
         return t.Path(L"dir");
       },
       [](TempTree& t) {
         ::RemoveDirectoryW(t.Path(L"dir").c_str());
         t.File(L"dir");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempTree t;
    const std::wstring path = c.arrange(t);
    HANDLE returned = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Written only by the fixer thread and read after join, which orders the write before the
    // read.
    bool mended = false;
    std::thread fixer([&] {
      // A call that returns within 1500 ms sets the event, and nothing is mended.
      if (::WaitForSingleObject(returned, 1500) == WAIT_TIMEOUT) {
        c.mend(t);
        mended = true;
      }
    });
    FILE* f = OpenFileRetry(path, c.mode);
    ::SetEvent(returned);
    fixer.join();
    ::CloseHandle(returned);
    // Closed before the checks, so a wrongly opened stream does not outlive the tree.
    if (f) fclose(f);
    EXPECT_EQ(f, nullptr) << "the open was retried until the cause went away";
    // Catches the other way to fail: a call that returned null only after the cause was mended
    // would pass the first check but fail this one.
    EXPECT_FALSE(mended) << "the call did not return at once";
  }
}

TEST(OpenFileRetry, OpensAWritableStreamAndRejectsAnEmptyPath) {
  TempTree t;
  const std::wstring path = t.Path(L"s.txt");
  FILE* f = OpenFileRetry(path, L"wb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(fwrite("abcd", 1, 4, f), 4u);
  fclose(f);
  EXPECT_EQ(F_Stat(path).GetSize(), 4);
  // An empty path yields null instead of opening anything.
  EXPECT_EQ(OpenFileRetry(L"", L"rb"), nullptr);
}

// Matching is case-sensitive, so "A" survives beside "a". The true result here comes with two
// entries removed.
TEST(RemoveDuplicates, KeepsFirstOccurrencesInOrder) {
  std::vector<std::wstring> list{L"b", L"a", L"b", L"A", L"a", L"c"};
  EXPECT_TRUE(RemoveDuplicates(list));
  EXPECT_EQ(list, (std::vector<std::wstring>{L"b", L"a", L"A", L"c"}));
}

}  // namespace
