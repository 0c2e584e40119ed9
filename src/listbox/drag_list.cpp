#include "listbox/drag_list.h"

#include <shlobj.h>

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <iterator>
#include <optional>
#include <system_error>
#include <unordered_map>

#include "listbox/context_target.h"
#include "util/progress.h"
#include "pictures/metafile_cache.h"
#include "util/path_parts.h"
#include "listbox/data_object.h"
#include "util/file_system.h"
#include "util/strings.h"
#include "util/system.h"
#include "win/handles.h"
#include "win/messages.h"
#include "win/seams.h"

namespace {

constexpr size_t kShortText = 30;
constexpr DWORD kAfterDropMs = 1000;  // the form after a drop names entries for this long only
// Entries a fill goes through between two steps of its progress display: an entry costs
// little more than a step.
constexpr int kEntriesPerProgressStep = 256;

DWORD TicksSince(DWORD start) {
  auto diff = static_cast<int32_t>(seams::TickCount32() - start);
  return static_cast<DWORD>(diff < 0 ? -diff : diff);
}

// Switches a window's redrawing off for a scope, then repaints it once.
class RedrawOff {
 public:
  explicit RedrawOff(HWND wnd) : wnd_(wnd && ::IsWindowVisible(wnd) ? wnd : nullptr) {
    if (wnd_) ::SendMessageW(wnd_, WM_SETREDRAW, FALSE, 0);
  }
  RedrawOff(const RedrawOff&) = delete;
  RedrawOff& operator=(const RedrawOff&) = delete;
  ~RedrawOff() {
    if (!wnd_) return;
    ::SendMessageW(wnd_, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(wnd_, nullptr, TRUE);
  }

 private:
  HWND wnd_;
};

}  // namespace

std::vector<std::wstring> GetDroppedFiles(HDROP drop) {
  std::vector<std::wstring> files;
  UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    UINT len = ::DragQueryFileW(drop, i, nullptr, 0);
    std::wstring path(len + 1, L'\0');
    UINT got = ::DragQueryFileW(drop, i, path.data(), len + 1);
    path.resize(got);
    // A list with no names still reads as one empty name: that is no file.
    if (!path.empty()) files.push_back(std::move(path));
  }
  return files;
}

std::wstring BuildDropList(const std::vector<std::wstring>& paths) {
  std::wstring list = String_Join(paths, L"\n") + L"\n\n";
  for (auto& c : list)
    if (c == L'\n') c = L'\0';
  return list;
}

win::GlobalMemory BuildDropPayload(const std::vector<std::wstring>& paths) {
  std::wstring list = BuildDropList(paths);
  const size_t listBytes = list.size() * sizeof(wchar_t);
  win::GlobalMemory block(::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + listBytes + 2));
  if (!block) return {};
  auto* header = static_cast<DROPFILES*>(::GlobalLock(block.get()));
  if (!header) return {};
  header->pFiles = sizeof(DROPFILES);
  header->pt = POINT{0, 0};
  header->fNC = FALSE;
  header->fWide = TRUE;
  std::memcpy(reinterpret_cast<BYTE*>(header) + sizeof(DROPFILES), list.data(), listBytes);
  ::GlobalUnlock(block.get());
  return block;
}

namespace {

// The widest of the texts (trailing white space left out) in the list's font.
template <typename NextText>
bool SetExtentToWidest(HWND list, int count, NextText&& textOf) {
  if (!list || !::IsWindow(list)) return false;
  int widest = 0;
  {
    win::WindowDc dc(list);
    auto font = reinterpret_cast<HFONT>(::SendMessageW(list, WM_GETFONT, 0, 0));
    win::SelectedObject selected(dc.get(), font);
    for (int i = 0; i < count; ++i) {
      std::wstring text = textOf(i);
      while (!text.empty() && std::iswspace(text.back())) text.pop_back();
      SIZE size{};
      if (dc && !text.empty() &&
          ::GetTextExtentPoint32W(dc.get(), text.c_str(), static_cast<int>(text.size()), &size) && size.cx > widest)
        widest = size.cx;
    }
  }
  // The edges and the scroll bar as wide as they are on the list's display.
  const int dpi = GetWindowDpi(list);
  int extent = widest + 2 * GetSystemMetricAtDpi(SM_CXEDGE, dpi) + GetSystemMetricAtDpi(SM_CXVSCROLL, dpi);
  ::SendMessageW(list, LB_SETHORIZONTALEXTENT, extent, 0);
  return true;
}

}  // namespace

bool UpdateHorizontalExtent(HWND list) {
  if (!list || !::IsWindow(list)) return false;
  auto count = static_cast<int>(::SendMessageW(list, LB_GETCOUNT, 0, 0));
  return SetExtentToWidest(list, count, [list](int i) {
    auto len = ::SendMessageW(list, LB_GETTEXTLEN, i, 0);
    if (len <= 0) return std::wstring();
    std::wstring text(static_cast<size_t>(len) + 1, L'\0');
    len = ::SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text.data()));
    text.resize(len > 0 ? static_cast<size_t>(len) : 0);
    return text;
  });
}

bool UpdateHorizontalExtent(HWND list, const std::vector<std::wstring>& strings) {
  return SetExtentToWidest(list, static_cast<int>(strings.size()),
                           [&strings](int i) { return strings[static_cast<size_t>(i)]; });
}

int PrimaryButtonKey() { return ::GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON; }

// ---- ListBoxDrag ----

bool ListBoxDrag::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  switch (msg) {
    case WM_MOUSEMOVE:
      OnMouseMove(wp, lp, result);
      return true;
    case WM_DROPFILES: {
      // The drop's memory is ours to free once the list box's own processing has seen it,
      // also when reading it failed.
      win::Drop drop(reinterpret_cast<HDROP>(wp));
      try {
        OnDropFiles(drop.get());
      } catch (...) {
        result = DefaultProc(msg, wp, lp);
        throw;  // reported by the window layer, which then leaves the message alone
      }
      result = DefaultProc(msg, wp, lp);
      return true;
    }
    default:
      return false;
  }
}

void ListBoxDrag::OnMouseMove(WPARAM wp, LPARAM lp, LRESULT& result) {
  result = DefaultProc(WM_MOUSEMOVE, wp, lp);  // selection tracking first
  if (IsButtonDown(PrimaryButtonKey())) StartDrag();
}

bool ListBoxDrag::IsButtonDown(int virtualKey) const { return (::GetAsyncKeyState(virtualKey) & 0x8000) != 0; }

HRESULT ListBoxDrag::RunDrag(IDataObject* data) {
  win::ComPtr<IDropSource> source(CreateDefaultDropSource());
  DWORD effect = DROPEFFECT_NONE;
  return ::DoDragDrop(data, source.get(), DROPEFFECT_COPY, &effect);
}

bool ListBoxDrag::StartDrag() {
  const int count = GetCount();
  if (count < 0 || drag_paths_.size() < static_cast<size_t>(count)) return false;
  std::vector<std::wstring> kept;
  for (int i = 0; i < count; ++i) {
    if (GetSel(i) <= 0) continue;
    std::wstring path = static_cast<size_t>(i) < drag_paths_.size() ? drag_paths_[static_cast<size_t>(i)] : L"";
    if (!path.empty()) kept.push_back(std::move(path));
  }
  if (kept.empty()) return true;
  win::GlobalMemory payload = BuildDropPayload(kept);
  if (!payload) return true;
  win::ComPtr<IDataObject> data(CreateHDropDataObject(std::move(payload)));
  RunDrag(data.get());
  return true;
}

void ListBoxDrag::OnDropFiles(HDROP drop) {
  drag_paths_ = GetDroppedFiles(drop);
  if (!IsWindow()) return;
  Send(WM_SETREDRAW, FALSE);
  ResetContent();
  for (const auto& p : drag_paths_) AddString(p);
  Send(WM_SETREDRAW, TRUE);
  UpdateHorizontalExtent(hwnd_);
}

// ---- ListBoxDragD_EMF ----

bool ListBoxDragD_EMF::AttachPainter() {
  painter_.Attach(hwnd_);
  // A list made from a dialog template was measured before it had a painter.
  if (hwnd_ && (::GetWindowLongW(hwnd_, GWL_STYLE) & LBS_OWNERDRAWFIXED))
    Send(LB_SETITEMHEIGHT, 0, MAKELPARAM(painter_.GetItemHeight(), 0));
  return true;
}

bool ListBoxDragD_EMF::Remeasure() {
  AttachPainter();
  UpdateHorizontalExtent(hwnd_);
  if (hwnd_) ::InvalidateRect(hwnd_, nullptr, TRUE);
  return true;
}

void ListBoxDragD_EMF::SetPalette(const Palette& palette) {
  if (painter_.Colours() == palette) return;
  painter_.SetPalette(palette);
  if (hwnd_) ::InvalidateRect(hwnd_, nullptr, TRUE);
}

bool ListBoxDragD_EMF::AddEntry(const std::wstring& path, const std::wstring& text, const std::wstring& metafile) {
  AddString(text);
  added_texts_.push_back(text);
  return painter_.AddEntry(path, text, metafile);
}

bool ListBoxDragD_EMF::ClearEntries() {
  StopPendingPictures();
  drag_paths_.clear();
  looked_.clear();
  added_texts_.clear();
  type_to_find_.Forget();
  if (hwnd_) ResetContent();
  return painter_.ClearEntries();
}

bool ListBoxDragD_EMF::SetODLB_D(const std::vector<std::wstring>& paths, const std::vector<MetafileLookup>* looked) {
  win::WaitCursor wait;
  // One repaint at the end instead of one per added item: a long list fills many times faster.
  RedrawOff quiet(hwnd_);
  Reset();
  added_texts_.reserve(paths.size());
  if (looked && looked->size() == paths.size()) looked_ = *looked;
  for (size_t i = 0; i < paths.size(); ++i) {
    const std::wstring& path = paths[i];
    AddEntry(path, ShortenPath(path, kShortText), looked_.empty() ? std::wstring() : looked_[i].metafile);
    drag_paths_.push_back(path);
  }
  return true;
}

bool ListBoxDragD_EMF::SetODLB_D_I(NameMode nameMode) {
  const bool done = FinishEntries(nameMode, false);
  accessibility_.Refilled(hwnd_);
  return done;
}

bool ListBoxDragD_EMF::SetODLB_D_I() {
  const bool done = FinishEntries(NameMode::kTitles, true);
  accessibility_.Refilled(hwnd_);
  return done;
}

bool ListBoxDragD_EMF::FinishEntries(NameMode nameMode, bool afterDrop) {
  win::WaitCursor wait;
  StopPendingPictures();
  MessageMFC progress(L"SetODLB_D_I ...", static_cast<uint64_t>(std::max(GetCount(), 0)));
  const DWORD start = seams::TickCount32();
  std::unordered_map<std::wstring, bool> roots;  // each root is asked once per fill
  // The pictures are looked up behind the list, so that it shows at once whatever the disk;
  // here only when no thread is to be had (or no window to answer to).
  const bool behind = hwnd_ && HaveWorker();
  std::optional<FolderListingScope> listings;
  std::vector<PictureRequests::Entry> pictures;
  pictures.reserve(static_cast<size_t>(std::max(GetCount(), 0)));
  int stepped = 0;  // entries the progress display has counted
  for (int i = 0; i < GetCount(); ++i) {
    if (i - stepped >= kEntriesPerProgressStep) {
      progress.StepBy(static_cast<uint64_t>(i - stepped));
      stepped = i;
    }
    if (afterDrop && TicksSince(start) > kAfterDropMs) break;
    std::wstring path = GetEntryPath(i);
    if (path.empty()) continue;
    const std::wstring root = RootFolder(path);
    auto known = roots.find(root);
    if (known == roots.end()) known = roots.emplace(root, IsRootReachable(root)).first;
    if (!known->second) continue;
    std::wstring stripped = StripSeparator(path);
    std::wstring text;
    if (afterDrop)
      text = (EndsWithSeparator(path) || IsFolder(stripped)) ? ShortenPath(path, kShortText) : FileNamePart(stripped);
    else
      text = nameMode == NameMode::kFolderNames ? FileNamePart(stripped) : FileTitle(stripped);
    SetEntryText(i, text);
    if (afterDrop) {
      // A picture recorded before needs no new recording, but the entry still needs its
      // name: otherwise files shown earlier keep their provisional paths after a drop.
      std::wstring stored = GetEntryMetafile(i);
      if (!stored.empty() && FileExists(stored)) {
        MetafileLookup there;
        there.metafile = std::move(stored);
        there.exists = true;
        pictures.push_back(PictureRequests::Entry{i, std::move(path), std::move(there)});
        continue;
      }
    }
    const auto slot = static_cast<size_t>(i);
    const bool given = slot < looked_.size() && looked_[slot].metafile == GetEntryMetafile(i);
    if (!given && behind) {
      SetEntryMetafile(i, std::wstring());  // until the worker's look-up is back
      pictures.push_back(PictureRequests::Entry{i, std::move(path), std::nullopt});
      continue;
    }
    if (!given && !listings) listings.emplace();
    MetafileLookup lookup = given ? looked_[slot] : Pictures().Cache().LookUp(path);
    SetEntryMetafile(i, lookup.metafile);
    pictures.push_back(PictureRequests::Entry{i, std::move(path), std::move(lookup)});
  }
  progress.StepBy(static_cast<uint64_t>(std::max(GetCount() - stepped, 0)));
  looked_.clear();
  UpdateHorizontalExtent(hwnd_, added_texts_);
  RequestPictures(std::move(pictures));
  return true;
}

bool ListBoxDragD_EMF::HaveWorker() {
  if (!worker_) {
    try {
      worker_ = Pictures().Worker();
    } catch (const std::system_error&) {
      // No threads to be had (reported where they failed): the pictures wait for the next fill.
    }
  }
  return worker_ != nullptr;
}

void ListBoxDragD_EMF::RequestPictures(std::vector<PictureRequests::Entry> entries) {
  // Without a window nothing can come back: the next fill asks again.
  if (!hwnd_) return;
  HaveWorker();
  const auto [top, last] = VisibleEntries();
  // The list shows at once; its pictures follow as the worker records them, and the cells of
  // those on disk as it renders them, from the top of the list down.
  PictureRequests::Handed handed =
      requests_.Fill(std::move(entries), {top, last, painter_.PictureCellSize(), ::IsWindowVisible(hwnd_) != FALSE});
  for (int index : handed.waiting) painter_.SetEntryWaiting(index, true);
  if (worker_ && !handed.jobs.empty())
    worker_->Submit(hwnd_, PictureRecordedMessage(), requests_.Ticket(), std::move(handed.jobs), top, last);
}

ListBoxDragD_EMF::ListBoxDragD_EMF() {
  painter_.SetAskBehind(
      [this](int index, const std::wstring& metafile, SIZE cell) { return AskBehind(index, metafile, cell); });
}

ListBoxDragD_EMF::~ListBoxDragD_EMF() { StopPendingPictures(); }

UINT ListBoxDragD_EMF::PictureRecordedMessage() { return kelpa_msg::PictureRecorded(); }

void ListBoxDragD_EMF::SetPictureWorker(std::shared_ptr<PictureWorker> worker) {
  StopPendingPictures();
  worker_ = std::move(worker);
}

void ListBoxDragD_EMF::SetPictureService(std::shared_ptr<PictureService> pictures) {
  pictures_ = std::move(pictures);
  painter_.Pictures().SetUnplayable(pictures_ ? pictures_->Cache().Unplayable() : nullptr);
}

PictureService& ListBoxDragD_EMF::Pictures() {
  if (!pictures_) SetPictureService(std::make_shared<PictureService>());
  return *pictures_;
}

void ListBoxDragD_EMF::StopPendingPictures() {
  for (int index : requests_.Drop()) painter_.SetEntryWaiting(index, false);
  if (worker_ && hwnd_) worker_->Cancel(hwnd_);
}

bool ListBoxDragD_EMF::AskBehind(int index, const std::wstring& metafile, SIZE cell) {
  if (!worker_ || !hwnd_ || !requests_.Ask(index, metafile, cell)) return false;
  // Asked in a paint: all go at its end. Asked by a single item's drawing: at once.
  if (!in_paint_) SendAsked();
  return true;
}

void ListBoxDragD_EMF::SendAsked() {
  if (!worker_ || !hwnd_) return;
  std::vector<PictureWorker::Job> jobs = requests_.TakeAsked();
  if (jobs.empty()) return;
  // The screen's entries go first from the moment the jobs are there.
  worker_->Add(hwnd_, PictureRecordedMessage(), requests_.Ticket(), std::move(jobs), VisibleEntries());
}

std::pair<int, int> ListBoxDragD_EMF::VisibleEntries() {
  const int top = std::max(GetTopIndex(), 0);
  RECT client{};
  ::GetClientRect(hwnd_, &client);
  const int height = std::max(painter_.GetItemHeight(), 1);
  const int shown = static_cast<int>((client.bottom + height - 1) / height);
  return {top, std::min(top + shown, GetCount()) - 1};
}

void ListBoxDragD_EMF::PreferShown() {
  const auto [first, last] = VisibleEntries();
  worker_->PreferFrom(hwnd_, first, last);
}

void ListBoxDragD_EMF::OnPicturesBack() {
  if (!worker_ || !hwnd_) return;
  auto redraw = [this](int index) {
    RECT item{};
    if (Send(LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)) != LB_ERR)
      ::InvalidateRect(hwnd_, &item, FALSE);
  };
  const PictureRequests::Answers answers = requests_.Take(worker_->TakeOutcomes(hwnd_));
  for (const auto& [index, metafile] : answers.metafiles) SetEntryMetafile(index, metafile);
  // Only the entries on the screen are drawn again: a fill's look-ups come back by the thousand.
  const auto [first, last] = VisibleEntries();  // the list does not scroll meanwhile
  for (int index : answers.settled) {
    painter_.SetEntryWaiting(index, false);
    if (index >= first && index <= last) redraw(index);
  }
  if (!answers.cells.empty()) {
    std::unordered_set<std::wstring> back(answers.cells.begin(), answers.cells.end());
    for (int i = first; i <= last; ++i)
      if (back.count(GetEntryMetafile(i))) redraw(i);
  }
  // Cells of pictures found on disk below the screen are rendered ahead once the list painted.
  if (!in_paint_) SendAsked();
}

bool ListBoxDragD_EMF::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (msg == WM_GETOBJECT && accessibility_.OnGetObject(hwnd_, wp, lp, result)) return true;
  if (msg == WM_DESTROY) accessibility_.Disconnect();
  if (!ListAccessibility::MayMoveSelection(msg)) return HandleMessage(msg, wp, lp, result);
  // A screen reader follows the selection by the events raised once the list has moved it.
  if (!HandleMessage(msg, wp, lp, result)) result = DefaultProc(msg, wp, lp);
  accessibility_.FollowSelection(hwnd_);
  return true;
}

bool ListBoxDragD_EMF::HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (msg == PictureRecordedMessage()) {
    OnPicturesBack();
    result = 0;
    return true;
  }
  switch (msg) {
    case WM_PAINT: {
      if ((PendingPictureCount() || PendingRenderCount()) && worker_) {
        // Whatever came back and is not taken yet (a post that could not be made) is shown now.
        OnPicturesBack();
        // The pictures the user sees after a scroll are recorded next.
        PreferShown();
      }
      win::WaitCursor wait;  // once per paint, not once per item
      {
        struct Painting {
          bool& flag;
          explicit Painting(bool& f) : flag(f) { flag = true; }
          ~Painting() { flag = false; }
        } painting(in_paint_);
        result = DefaultProc(msg, wp, lp);
      }
      requests_.Painted();
      // A fill's look-ups start once this paint is on the screen, not while it is drawn.
      if (requests_.LookUpsWait())
        ::PostMessageW(hwnd_, PictureRecordedMessage(), requests_.Ticket(), 0);
      else
        SendAsked();
      if (painted_notice_) std::exchange(painted_notice_, nullptr)();
      return true;
    }
    case WM_DESTROY:
      StopPendingPictures();
      break;
    case WM_CHAR:
      // The list box's own search would look at the item strings, which are shortened paths.
      if (FindByTyping(*this, type_to_find_, static_cast<wchar_t>(wp), FindEntries(), find_elsewhere_)) {
        result = 0;
        return true;
      }
      break;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
      if (OnContextMenuKey(msg, wp, result)) return true;
      break;
    case WM_DPICHANGED_AFTERPARENT:
      // Moved to a display of another scale: the dialog manager has given the list its new font.
      Remeasure();
      break;
    default:
      break;
  }
  return ODListBoxDrag::OnMessage(msg, wp, lp, result);
}

bool ListBoxDragD_EMF::OnContextMenuKey(UINT msg, WPARAM key, LRESULT& result) {
  switch (ContextMenuKey(msg, key, (::GetKeyState(VK_SHIFT) & 0x8000) != 0)) {
    case ContextKey::kNone: return false;
    case ContextKey::kOpen:
      // At (-1, -1): the owner shows the menu at the selected entry, not at the mouse.
      ::SendMessageW(hwnd_, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd_), MAKELPARAM(-1, -1));
      break;
    case ContextKey::kSwallow: break;
  }
  result = 0;
  return true;
}

TypeToFind::Entries ListBoxDragD_EMF::FindEntries() const {
  TypeToFind::Entries entries{GetCount(), [this](int i) { return GetEntryText(i); }, nullptr, find_lowest_};
  if (use_of_) entries.useOf = [this](int i) { return use_of_(GetEntryPath(i)); };
  return entries;
}

void ListBoxDragD_EMF::OnDropFiles(HDROP drop) {
  ListBoxDrag::OnDropFiles(drop);
  std::vector<std::wstring> dropped = drag_paths_;
  SetODLB_D(dropped);
  SetODLB_D_I();
}

bool ListBoxDragD_EMF::OnReflect(UINT msg, WPARAM, LPARAM lp, LRESULT& result) {
  switch (msg) {
    case WM_DRAWITEM:
      result = painter_.DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lp));
      return true;
    case WM_MEASUREITEM:
      result = painter_.MeasureItem(*reinterpret_cast<MEASUREITEMSTRUCT*>(lp));
      return true;
    case WM_COMPAREITEM:
      result = painter_.CompareItem(*reinterpret_cast<const COMPAREITEMSTRUCT*>(lp));
      return true;
    default:
      return false;
  }
}
