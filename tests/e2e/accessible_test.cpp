// End-to-end: an accessibility client in another process reads the entries of both lists by
// the names the lists draw.
#include <windows.h>
#include <oleacc.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher_fixture.h"
#include "listbox/list_accessible.h"

namespace {

using e2e::ShellFolders;
using List = std::vector<std::wstring>;

std::wstring NameOf(IAccessible* object, LONG child) {
  VARIANT id;
  ::VariantInit(&id);
  id.vt = VT_I4;
  id.lVal = child;
  BSTR name = nullptr;
  if (object->get_accName(id, &name) != S_OK || !name) return L"<no name>";
  std::wstring text(name, ::SysStringLen(name));
  ::SysFreeString(name);
  return text;
}

// The launcher on shell folders of the test's own:
//   up: A&B Tools.lnk, Notepad.lnk, メモ帳.lnk, the folder ゲームセンター holding ピンボール.lnk
//   cp, ud, cd and the Quick Launch folder: empty.
class ScreenReaderE2E : public e2e::LauncherOnOwnFolders {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartWith(
        {L"up\\A&B Tools.lnk", L"up\\Notepad.lnk", L"up\\メモ帳.lnk", L"up\\ゲームセンター\\ピンボール.lnk"}));
  }
  // The list's object as a reader gets it, from this other process.
  win::ComPtr<IAccessible> ObjectOf(int id) const {
    win::ComPtr<IAccessible> object;
    EXPECT_EQ(::AccessibleObjectFromWindow(Item(id), OBJID_CLIENT, kAccessibleIid, object.put_void()), S_OK);
    return object;
  }
};

TEST_F(ScreenReaderE2E, AClientReadsTheEntriesOfBothListsByTheirShownNames) {
  // Nothing selected: the files directly in both Programs folders, in ordinal order.
  const std::wstring r = ShellFolders::kRoot;
  const List programs{r + L"up\\A&B Tools.lnk", r + L"up\\Notepad.lnk", r + L"up\\メモ帳.lnk"};
  ASSERT_TRUE(e2e::WaitFor([&] { return e2e::ListItems(Item(kProgramList)) == programs; }))
      << testing::PrintToString(e2e::ListItems(Item(kProgramList)));
  const List folders{L"C:\\ke2e\\...\\Quick Launch\\", r + L"cd\\", r + L"cp\\", r + L"ud\\", r + L"up\\",
                     r + L"up\\ゲームセンター\\"};
  ASSERT_EQ(e2e::ListItems(Item(kFolderList)), folders);

  win::ComPtr<IAccessible> programList = ObjectOf(kProgramList);
  ASSERT_TRUE(programList);
  long count = 0;
  EXPECT_EQ(programList->get_accChildCount(&count), S_OK);
  EXPECT_EQ(count, 3);
  // Child ids count from 1; each entry by the name it is drawn with.
  const List shown{L"A&B Tools", L"Notepad", L"メモ帳"};
  for (size_t i = 0; i < shown.size(); ++i)
    EXPECT_EQ(NameOf(programList.get(), static_cast<LONG>(i) + 1), shown[i]) << i;

  win::ComPtr<IAccessible> folderList = ObjectOf(kFolderList);
  ASSERT_TRUE(folderList);
  EXPECT_EQ(NameOf(folderList.get(), 6), L"ゲームセンター");
}

}  // namespace
