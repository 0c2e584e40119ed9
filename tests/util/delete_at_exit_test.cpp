#include "util/delete_at_exit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "temp_tree.h"
#include "util/file_system.h"

namespace {

using testing_support::TempTree;

bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

int64_t SizeOf(const std::wstring& path) { return F_Stat(path).GetSize(); }

// What both lists promise, whatever order they delete in.
template <typename List>
class DeleteAtExit : public ::testing::Test {};

using ListTypes = ::testing::Types<DelFileE, DelFF_E>;
TYPED_TEST_SUITE(DeleteAtExit, ListTypes);

TYPED_TEST(DeleteAtExit, RemovesListedFilesAndFoldersButKeepsFoldersThatStayNonEmpty) {
  TempTree t;
  t.File(L"keep\\unlisted.txt");
  t.File(L"gone\\a.tmp");
  t.File(L"f.tmp");
  t.File(L"n1\\n2\\x.tmp");
  t.File(L"untouched.txt");
  {
    TypeParam list;
    // Folders listed before their contents and spelled with either separator.
    list.AddPaths({t.Path(L"keep\\"), t.Path(L"gone\\"), t.Path(L"gone\\a.tmp"), t.Path(L"f.tmp")});
    list.AddPaths({t.Root() + L"/n1", t.Root() + L"/n1/n2/", t.Path(L"n1\\n2\\x.tmp"), t.Path(L"missing.tmp")});
    EXPECT_TRUE(Exists(t.Path(L"f.tmp"))) << "nothing goes before the list ends";
  }
  EXPECT_FALSE(Exists(t.Path(L"f.tmp")));
  EXPECT_FALSE(Exists(t.Path(L"gone")));
  EXPECT_FALSE(Exists(t.Path(L"n1")));
  EXPECT_TRUE(Exists(t.Path(L"keep\\unlisted.txt")));
  EXPECT_TRUE(Exists(t.Path(L"untouched.txt")));
}

TYPED_TEST(DeleteAtExit, CopiesEachFileToItsOwnTargetBeforeDeleting) {
  TempTree t;
  t.Folder(L"out");
  {
    TypeParam list;
    list.AddPath(t.File(L"a.tmp", "A"));
    list.AddPathWithCopy(t.File(L"b.tmp", "BB"), t.Path(L"out\\b.txt"));
    list.AddPath(t.File(L"c.tmp", "CCC"));
    list.AddPathWithCopy(t.File(L"d.tmp", "DDDD"), t.Path(L"out\\d.txt"));
  }
  for (const wchar_t* name : {L"a.tmp", L"b.tmp", L"c.tmp", L"d.tmp"})
    EXPECT_FALSE(Exists(t.Path(name))) << testing::PrintToString(std::wstring(name));
  EXPECT_EQ(SizeOf(t.Path(L"out\\b.txt")), 2);
  EXPECT_EQ(SizeOf(t.Path(L"out\\d.txt")), 4);
}

TYPED_TEST(DeleteAtExit, KeepsAFileWhoseCopyFailed) {
  TempTree t;
  t.File(L"blocker");  // a file where the target's folder would have to be
  const std::wstring kept = t.File(L"precious.tmp", "data");
  const std::wstring other = t.File(L"other.tmp");
  {
    TypeParam list;
    list.AddPathWithCopy(kept, t.Path(L"blocker\\copy.txt"));
    list.AddPath(other);
  }
  EXPECT_TRUE(Exists(kept));
  EXPECT_EQ(SizeOf(kept), 4);
  EXPECT_FALSE(Exists(other));
}

TYPED_TEST(DeleteAtExit, TargetsDoNotOutliveTheirPaths) {
  TempTree t;
  t.Folder(L"out");
  const std::wstring target = t.Path(L"out\\first.txt");
  {
    TypeParam list;
    list.AddPathWithCopy(t.File(L"first.tmp"), target);
    list.DeleteAll();
    EXPECT_FALSE(Exists(t.Path(L"first.tmp")));
    list.AddPath(t.File(L"second.tmp"));
  }
  EXPECT_FALSE(Exists(t.Path(L"second.tmp")));
  EXPECT_FALSE(Exists(target)) << "a later path must not be copied to an earlier path's target";
}

// The end of a session does the exit work while the lists are still alive: every list,
// whichever kind, copies back and deletes at once, and is empty afterwards.
TYPED_TEST(DeleteAtExit, RunExitListsDoesTheWorkOfEveryLiveListNow) {
  TempTree t;
  t.Folder(L"out");
  TypeParam first;
  first.AddPath(t.File(L"a.tmp", "A"));
  first.AddPathWithCopy(t.File(L"b.tmp", "BB"), t.Path(L"out\\b.txt"));
  DelFileE second;
  second.AddPath(t.File(L"c.tmp", "C"));
  {
    TypeParam gone;  // ended before the session did: nothing of it is left to run
    gone.AddPath(t.File(L"d.tmp", "D"));
  }
  const std::wstring late = t.File(L"e.tmp", "E");
  RunExitLists();
  for (const wchar_t* name : {L"a.tmp", L"b.tmp", L"c.tmp", L"d.tmp"})
    EXPECT_FALSE(Exists(t.Path(name))) << testing::PrintToString(std::wstring(name));
  EXPECT_EQ(SizeOf(t.Path(L"out\\b.txt")), 2);
  EXPECT_TRUE(first.Paths().empty());
  EXPECT_TRUE(second.Paths().empty());
  // A list goes on working: a file marked afterwards goes at the next run of the work.
  first.AddPath(late);
  EXPECT_TRUE(Exists(late));
  RunExitLists();
  EXPECT_FALSE(Exists(late));
}

TEST(DelFF_E, RemovesAFoldersFilesBeforeTheFolderInAnyListedOrder) {
  const std::vector<std::vector<std::wstring>> orders = {
      {L"t\\a.tmp", L"t\\", L"t\\b.tmp"},
      {L"t\\", L"t\\a.tmp", L"t\\b.tmp"},
      {L"t", L"t/b.tmp", L"t\\a.tmp", L"t/"},
      {L"t\\", L"t/a.tmp", L"t/b.tmp"},  // a slash sorts before a backslash: the folder must still go last
  };
  for (const auto& order : orders) {
    TempTree t;
    t.File(L"t\\a.tmp");
    t.File(L"t\\b.tmp");
    {
      DelFF_E list;
      for (const auto& relative : order) list.AddPath(t.Root() + L"\\" + relative);
    }
    EXPECT_FALSE(Exists(t.Path(L"t\\a.tmp"))) << testing::PrintToString(order);
    EXPECT_FALSE(Exists(t.Path(L"t\\b.tmp"))) << testing::PrintToString(order);
    EXPECT_FALSE(Exists(t.Path(L"t"))) << testing::PrintToString(order);
  }
}

TEST(DelFF_E, CopyBackMakesTheTargetFolder) {
  TempTree t;
  const std::wstring target = t.Path(L"new\\deeper\\copy.txt");
  {
    DelFF_E list;
    list.AddPathWithCopy(t.File(L"src.tmp", "abc"), target);
  }
  EXPECT_FALSE(Exists(t.Path(L"src.tmp")));
  EXPECT_EQ(SizeOf(target), 3);
}

TEST(DelFileE, CopyBackNeedsAnExistingTargetFolder) {
  TempTree t;
  const std::wstring source = t.File(L"src.tmp", "abc");
  {
    DelFileE list;
    list.AddPathWithCopy(source, t.Path(L"new\\copy.txt"));
  }
  EXPECT_FALSE(Exists(t.Path(L"new")));
  EXPECT_TRUE(Exists(source)) << "the copy failed, so the file stays";
}

}  // namespace

namespace {

// A session that ends while the start's scan still meets cache folders: the lists run on the
// window's thread while another thread adds to the same list.
TYPED_TEST(DeleteAtExit, RunsWhileAnotherThreadAddsAndLosesNoPath) {
  TempTree t;
  TypeParam list;
  constexpr int kFolders = 400;
  std::vector<std::wstring> made;
  for (int i = 0; i < kFolders; ++i) made.push_back(t.Folder(L"f" + std::to_wstring(i)));
  std::atomic<bool> done{false};
  std::thread adder([&] {
    for (const std::wstring& folder : made) list.AddPath(folder);
    done = true;
  });
  while (!done.load()) RunExitLists();
  adder.join();
  RunExitLists();
  int left = 0;
  for (const std::wstring& folder : made) left += Exists(folder);
  EXPECT_EQ(left, 0);
  EXPECT_TRUE(list.Paths().empty());
}

}  // namespace
