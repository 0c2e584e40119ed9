// List boxes whose selected entries can be dragged out as files, and the launcher's icon
// list built on them.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <shellapi.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "pictures/metafile_cache.h"
#include "listbox/list_accessible.h"
#include "listbox/owner_draw.h"
#include "pictures/picture_requests.h"
#include "pictures/picture_service.h"
#include "pictures/picture_worker.h"
#include "listbox/type_to_find.h"
#include "win/handles.h"
#include "win/window.h"

// The paths of a drop, in drop order.
[[nodiscard]] std::vector<std::wstring> GetDroppedFiles(HDROP drop);
// The paths joined by NUL characters, ending in two NULs.
[[nodiscard]] std::wstring BuildDropList(const std::vector<std::wstring>& paths);
// A DROPFILES block (movable global memory) with wide paths; null when memory is short.
[[nodiscard]] win::GlobalMemory BuildDropPayload(const std::vector<std::wstring>& paths);
// Sets the list's horizontal scroll extent to its widest string.
bool UpdateHorizontalExtent(HWND list);
// The same for a list whose strings the caller knows: they are measured, not read back.
bool UpdateHorizontalExtent(HWND list, const std::vector<std::wstring>& strings);
// The virtual key of the primary mouse button (the right one when the buttons are swapped).
[[nodiscard]] int PrimaryButtonKey();

class ListBoxDrag : public win::ListBox {
 public:
  // Element i is the full path of item i, handed out when items are dragged.
  std::vector<std::wstring>& DragPaths() { return drag_paths_; }
  // Offers the selected items' paths to drag-and-drop; false when paths and items disagree.
  virtual bool StartDrag();

 protected:
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  virtual void OnMouseMove(WPARAM wp, LPARAM lp, LRESULT& result);
  // Replaces the list with the dropped paths.
  virtual void OnDropFiles(HDROP drop);
  virtual bool IsButtonDown(int virtualKey) const;
  // Runs the modal drag of the data object.
  virtual HRESULT RunDrag(IDataObject* data);

  std::vector<std::wstring> drag_paths_;
};

// ODListBoxDrag: the owner-drawn drag list: a drag list that carries a painter.
class ODListBoxDrag : public ListBoxDrag {
 protected:
  OwnerDraw base_painter_;
};

// What a fill shows of each entry: the left list names folders, the right list programs.
enum class NameMode : int {
  kTitles = 0,       // the file's title: its name without the extension
  kFolderNames = 1,  // the whole last name of the path
};

// ListBoxDragD_EMF: the drag list whose entries are drawn with their enhanced-metafile picture.
// The launcher's list: entries painted with their picture and name.
class ListBoxDragD_EMF : public ODListBoxDrag {
 public:
  ListBoxDragD_EMF();
  // Stops this list's work on the picture worker.
  ~ListBoxDragD_EMF() override;

  // SetODLB_D: sets the owner-drawn list box's data (its entries).
  // Fills the list with one entry per path, with provisional texts; it asks the disk nothing.
  // looked, when it holds one look-up per path in the same order, gives each path's picture as
  // it was looked up moments before (by the start's own scan); otherwise the picture worker
  // looks the pictures up after the second pass.
  virtual bool SetODLB_D(const std::vector<std::wstring>& paths, const std::vector<MetafileLookup>* looked = nullptr);
  // SetODLB_D_I: completes that data with the entries' shown texts and images.
  // Final texts (by nameMode) and pictures, recording missing ones.
  virtual bool SetODLB_D_I(NameMode nameMode);
  // The same after a drop: file names, at most one second's work.
  virtual bool SetODLB_D_I();

  virtual bool AttachPainter();
  // Item height, pictures and extent anew for the list's current font and display scale.
  virtual bool Remeasure();
  virtual bool DrawAllEntries(HDC dc, RECT rect) { return painter_.DrawAll(dc, rect); }
  // The colours the list is drawn in from now on; it repaints when they changed.
  void SetPalette(const Palette& palette);
  virtual bool SetItemHeight(int height) { return painter_.SetItemHeight(height); }
  virtual int GetItemHeight() const { return painter_.GetItemHeight(); }
  virtual bool AddEntry(const std::wstring& path, const std::wstring& text, const std::wstring& metafile);
  virtual bool SetEntryPath(int index, const std::wstring& value) { return painter_.SetEntryPath(index, value); }
  virtual bool SetEntryText(int index, const std::wstring& value) {
    type_to_find_.Forget();
    return painter_.SetEntryText(index, value);
  }
  virtual bool SetEntryMetafile(int index, const std::wstring& value) {
    return painter_.SetEntryMetafile(index, value);
  }
  virtual bool ClearEntries();
  virtual std::wstring GetEntryPath(int index) const { return painter_.GetEntryPath(index); }
  virtual std::wstring GetEntryText(int index) const { return painter_.GetEntryText(index); }
  virtual std::wstring GetEntryMetafile(int index) const { return painter_.GetEntryMetafile(index); }
  virtual bool Reset() { return ClearEntries(); }

  bool OnReflect(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  [[nodiscard]] const OwnerDrawD_EMF& Painter() const { return painter_; }
  [[nodiscard]] OwnerDrawD_EMF& Painter() { return painter_; }
  // What the list tells screen readers (its object exists from the first WM_GETOBJECT on).
  [[nodiscard]] ListAccessibility& Accessibility() { return accessibility_; }

  // Pictures a fill left to the picture worker (a folder shows its list at once and its
  // pictures as they come, the visible ones first): those whose recording has not come back.
  [[nodiscard]] size_t PendingPictureCount() const { return requests_.PendingPictures(); }
  // Pictures on disk whose cells the worker renders for this list and which are not back yet.
  [[nodiscard]] size_t PendingRenderCount() const { return requests_.PendingRenders(); }
  // The worker that records this list's pictures: the picture service's unless a test puts
  // another in before the fill.
  void SetPictureWorker(std::shared_ptr<PictureWorker> worker);
  // The pictures this list shares with the rest of the program: their disk cache and threads;
  // given before the first fill. A list given none makes one of its own when it first asks.
  void SetPictureService(std::shared_ptr<PictureService> pictures);
  // The message a finished recording or rendering posts to the list.
  [[nodiscard]] static UINT PictureRecordedMessage();

  // Asked with the typed text when it matches no entry of this list: true when it was found
  // elsewhere (the list is then filled anew with it selected). Empty: the search stays here.
  void SetFindElsewhere(std::function<bool(const std::wstring&)> find) { find_elsewhere_ = std::move(find); }
  // The next typed character starts a new search.
  void ResetTyping() { type_to_find_ = TypeToFind{}; }
  // Called once, when the list's next paint is done (the start times its lists' first paints).
  void SetPaintedNotice(std::function<void()> notice) { painted_notice_ = std::move(notice); }
  // Typing finds entries by name start alone unless lowest says more (word starts, initials);
  // useOf (may be empty) ranks entries found alike by how much their path was used.
  void SetFindRanking(MatchTier lowest, std::function<double(const std::wstring&)> useOf) {
    find_lowest_ = lowest;
    use_of_ = std::move(useOf);
  }

 protected:
  // Typed characters find entries by their shown names.
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  void OnDropFiles(HDROP drop) override;

 private:
  // What typing looks through: the shown names, ranked as SetFindRanking said.
  [[nodiscard]] TypeToFind::Entries FindEntries() const;
  bool FinishEntries(NameMode nameMode, bool afterDrop);
  // Whether the list has a worker for its pictures (the shared one unless a test gave another).
  bool HaveWorker();
  // Hands the entries' pictures to the worker after a fill.
  void RequestPictures(std::vector<PictureRequests::Entry> entries);
  bool HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);
  // The Apps key and Shift+F10 ask the owner for the context menu (WM_CONTEXTMENU at -1, -1).
  bool OnContextMenuKey(UINT msg, WPARAM key, LRESULT& result);
  void StopPendingPictures();
  // Takes what the worker finished: recordings and rendered cells.
  void OnPicturesBack();
  // The painter's question for a picture not kept in memory: rendered by the worker once the
  // list has one (a list fills before it paints).
  bool AskBehind(int index, const std::wstring& metafile, SIZE cell);
  // Hands the cells asked during a paint, and those of the fill rendered ahead, to the worker.
  void SendAsked();
  // Entries on the screen now, first and last.
  std::pair<int, int> VisibleEntries();
  // The service set, or one of the list's own.
  PictureService& Pictures();
  // Tells the worker which entries are on the screen: their pictures go first and come back
  // at once; those rendered ahead below them wait for a paint.
  void PreferShown();

  OwnerDrawD_EMF painter_;
  std::shared_ptr<PictureService> pictures_;
  TypeToFind type_to_find_;
  std::function<bool(const std::wstring&)> find_elsewhere_;
  std::function<void()> painted_notice_;
  MatchTier find_lowest_ = MatchTier::kStart;
  std::function<double(const std::wstring&)> use_of_;
  // The look-ups handed to SetODLB_D, one per entry, for the second pass; empty when none were.
  std::vector<MetafileLookup> looked_;
  std::vector<std::wstring> added_texts_;  // the list box's own strings, as added
  PictureRequests requests_{painter_.Pictures()};
  bool in_paint_ = false;
  std::shared_ptr<PictureWorker> worker_;
  ListAccessibility accessibility_{[this](int i) { return GetEntryText(i); }};
};
