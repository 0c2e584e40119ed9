/*
 * Wraps the platform's standard accessible object for a list box so that the items answer name,
 * role, state and location from the list itself, while every other request is forwarded to the
 * standard object. ListAccessibility makes the object at the first WM_GETOBJECT for OBJID_CLIENT,
 * holds one reference to it, and disconnects it when the window goes; after that every call
 * answers kGone and never reaches the window. It also remembers the focus and selection indices it
 * last raised, and raises focus and then selection events only when they change. Refilled clears
 * that memory so the same indices are raised again. Clients use 1-based child ids, while the list
 * uses 0-based items.
 */
#include "listbox/list_accessible.h"

#include <atomic>
#include <utility>

namespace {

// The list is gone; clients holding the object learn it from every call.
constexpr HRESULT kGone = CO_E_OBJNOTCONNECTED;

// A child id as clients pass it: VT_I4, a reference to one, or nothing for the object itself.
bool ChildId(const VARIANT& child, LONG& id) {
  const VARIANT* v = &child;
  // A child passed as a reference to a variant is unwrapped one level. If pvarVal is null, v stays
  // the outer variant, which matches no case below and so gives false.
  if (v->vt == (VT_VARIANT | VT_BYREF) && v->pvarVal) v = v->pvarVal;
  if (v->vt == VT_EMPTY) {
    id = CHILDID_SELF;
    return true;
  }
  if (v->vt == VT_I4) {
    id = v->lVal;
    return true;
  }
  if (v->vt == (VT_I4 | VT_BYREF) && v->plVal) {
    id = *v->plVal;
    return true;
  }
  return false;
}

}  // namespace

// The platform's standard object for the list box, with the items answering for themselves:
// the standard object would name them by the list box's own strings, which are provisional
// paths (or, owner-drawn under some systems, nothing at all).
class ListAccessibleObject final : public IAccessible, public IOleWindow {
 public:
  // The object takes over the reference held in standard. refs_ starts at 1, which is the
  // creator's reference.
  ListAccessibleObject(HWND list, win::ComPtr<IAccessible> standard, ListAccessibility::NameOf nameOf)
      : list_(list), standard_(std::move(standard)), name_of_(std::move(nameOf)) {}
  ListAccessibleObject(const ListAccessibleObject&) = delete;
  ListAccessibleObject& operator=(const ListAccessibleObject&) = delete;

  // From now on every call answers that the object is gone; the list's code is not reached.
  void Disconnect() {
    // ItemOf and every forwarder test these members, so once they are cleared no call reaches the
    // window, name_of_ or the standard object.
    list_ = nullptr;
    name_of_ = nullptr;
    // The standard object is released now rather than at destruction, so it goes even while
    // clients still hold this object.
    standard_.reset();
  }

  // ---- IUnknown ----
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    // IUnknown and IDispatch both map to the IAccessible base, so every query for them returns the
    // same pointer and COM identity stays stable.
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == kAccessibleIid) {
      *out = static_cast<IAccessible*>(this);
    } else if (iid == IID_IOleWindow) {
      *out = static_cast<IOleWindow*>(this);
    } else {
      // The standard object's other interfaces would answer for it, not for us.
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  // The destructor is private, so only the last Release deletes the object. refs_ is atomic
  // because clients may call from other threads.
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  // ---- IDispatch: the standard object's type information, calls dispatched to us ----
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    return standard_ ? standard_->GetTypeInfoCount(count) : kGone;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override {
    return standard_ ? standard_->GetTypeInfo(index, lcid, info) : kGone;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override {
    return standard_ ? standard_->GetIDsOfNames(iid, names, count, lcid, ids) : kGone;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* excep, UINT* argErr) override {
    if (!standard_) return kGone;
    // IDispatch callers must pass IID_NULL.
    if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    win::ComPtr<ITypeInfo> info;
    HRESULT hr = standard_->GetTypeInfo(0, lcid, info.put());
    if (FAILED(hr)) return hr;
    // The type information comes from the standard object, but the call is invoked on this object,
    // so a dispatched accName reaches the overrides below and not the standard object.
    return ::DispInvoke(static_cast<IAccessible*>(this), info.get(), id, flags, params, result, excep, argErr);
  }

  // ---- IAccessible: what the items answer themselves ----
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    if (!name) return E_POINTER;
    *name = nullptr;
    int item = -1;
    HRESULT hr = ItemOf(child, item);
    if (hr != S_OK) return hr;
    // ItemOf has already returned kGone when standard_ is null, so it is non-null here.
    if (item < 0) return standard_->get_accName(child, name);
    const std::wstring text = name_of_ ? name_of_(item) : std::wstring();
    // When there is no name function or it gives empty text, the item reports S_FALSE with a null
    // name.
    if (text.empty()) return S_FALSE;
    *name = ::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *name ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    if (!role) return E_POINTER;
    ::VariantInit(role);
    int item = -1;
    HRESULT hr = ItemOf(child, item);
    if (hr != S_OK) return hr;
    if (item < 0) return standard_->get_accRole(child, role);
    role->vt = VT_I4;
    role->lVal = ROLE_SYSTEM_LISTITEM;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    if (!state) return E_POINTER;
    ::VariantInit(state);
    int item = -1;
    HRESULT hr = ItemOf(child, item);
    if (hr != S_OK) return hr;
    if (item < 0) return standard_->get_accState(child, state);
    LONG bits = STATE_SYSTEM_SELECTABLE | STATE_SYSTEM_FOCUSABLE;
    // LB_GETSEL answers positive for a selected item, 0 for an unselected one and LB_ERR (-1) on
    // error, so an error counts as not selected.
    if (::SendMessageW(list_, LB_GETSEL, static_cast<WPARAM>(item), 0) > 0) bits |= STATE_SYSTEM_SELECTED;
    // An item is focused only when the list has keyboard focus and its caret is on this item.
    if (::GetFocus() == list_ && ::SendMessageW(list_, LB_GETCARETINDEX, 0, 0) == item) bits |= STATE_SYSTEM_FOCUSED;
    state->vt = VT_I4;
    state->lVal = bits;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height, VARIANT child) override {
    if (!left || !top || !width || !height) return E_POINTER;
    *left = *top = *width = *height = 0;
    int item = -1;
    HRESULT hr = ItemOf(child, item);
    if (hr != S_OK) return hr;
    if (item < 0) return standard_->accLocation(left, top, width, height, child);
    RECT rect{};
    // LB_GETITEMRECT gives client coordinates. The two corners are mapped to the screen, because
    // accLocation reports screen positions. For example, client (0,20)-(200,40) with the client
    // origin at screen (100,300) gives left 100, top 320, width 200 and height 20.
    if (::SendMessageW(list_, LB_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&rect)) == LB_ERR)
      return E_FAIL;
    ::MapWindowPoints(list_, HWND_DESKTOP, reinterpret_cast<POINT*>(&rect), 2);
    *left = rect.left;
    *top = rect.top;
    *width = rect.right - rect.left;
    *height = rect.bottom - rect.top;
    return S_OK;
  }

  // Some systems' standard object counts no children for an owner-drawn list box.
  HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    if (!standard_ || !list_ || !::IsWindow(list_)) return kGone;
    const LRESULT items = ::SendMessageW(list_, LB_GETCOUNT, 0, 0);
    *count = items > 0 ? static_cast<long>(items) : 0;
    return S_OK;
  }

  // ---- IAccessible: everything else is the standard object's ----
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
    return standard_ ? standard_->get_accParent(parent) : kGone;
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
    return standard_ ? standard_->get_accChild(child, out) : kGone;
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    return standard_ ? standard_->get_accValue(child, value) : kGone;
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* text) override {
    return standard_ ? standard_->get_accDescription(child, text) : kGone;
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* text) override {
    return standard_ ? standard_->get_accHelp(child, text) : kGone;
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override {
    return standard_ ? standard_->get_accHelpTopic(file, child, topic) : kGone;
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* text) override {
    return standard_ ? standard_->get_accKeyboardShortcut(child, text) : kGone;
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
    return standard_ ? standard_->get_accFocus(focus) : kGone;
  }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
    return standard_ ? standard_->get_accSelection(selection) : kGone;
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
    return standard_ ? standard_->get_accDefaultAction(child, action) : kGone;
  }
  HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override {
    return standard_ ? standard_->accSelect(flags, child) : kGone;
  }
  HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override {
    return standard_ ? standard_->accNavigate(direction, start, end) : kGone;
  }
  HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* child) override {
    return standard_ ? standard_->accHitTest(x, y, child) : kGone;
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    return standard_ ? standard_->accDoDefaultAction(child) : kGone;
  }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override {
    return standard_ ? standard_->put_accName(child, name) : kGone;
  }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
    return standard_ ? standard_->put_accValue(child, value) : kGone;
  }

  // ---- IOleWindow ----
  HRESULT STDMETHODCALLTYPE GetWindow(HWND* wnd) override {
    if (!wnd) return E_POINTER;
    *wnd = list_;
    // After Disconnect the caller receives a null window together with kGone.
    return list_ ? S_OK : kGone;
  }
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

 private:
  ~ListAccessibleObject() = default;

  // S_OK with item the 0-based item a child id names, or -1 for the list itself.
  HRESULT ItemOf(const VARIANT& child, int& item) const {
    // Every item-specific method passes through here first, which is how a disconnected object or
    // a destroyed window becomes kGone.
    if (!standard_ || !list_ || !::IsWindow(list_)) return kGone;
    LONG id = CHILDID_SELF;
    if (!ChildId(child, id)) return E_INVALIDARG;
    if (id == CHILDID_SELF) {
      item = -1;
      return S_OK;
    }
    const auto count = static_cast<LONG>(::SendMessageW(list_, LB_GETCOUNT, 0, 0));
    // Child ids run from 1 to count. With 3 items, ids 1, 2 and 3 become items 0, 1 and 2, while 4
    // or a negative id is rejected. If the count fails (LB_ERR), every item id is rejected.
    if (id < 1 || id > count) return E_INVALIDARG;
    item = static_cast<int>(id - 1);
    return S_OK;
  }

  std::atomic<ULONG> refs_{1};
  HWND list_;
  win::ComPtr<IAccessible> standard_;
  ListAccessibility::NameOf name_of_;
};

namespace {

// Returns an object carrying one reference that the caller owns, or null when the window is gone
// or the standard object cannot be created.
ListAccessibleObject* MakeObject(HWND list, ListAccessibility::NameOf nameOf) {
  if (!list || !::IsWindow(list)) return nullptr;
  win::ComPtr<IAccessible> standard;
  if (FAILED(::CreateStdAccessibleObject(list, OBJID_CLIENT, kAccessibleIid, standard.put_void())) || !standard)
    return nullptr;
  return new ListAccessibleObject(list, std::move(standard), std::move(nameOf));
}

// The item a list box shows as focused and the one it has selected (-1: none).
struct ListFocus {
  int focus = -1;
  int selection = -1;
};

ListFocus FocusOf(HWND list) {
  ListFocus now;
  // For a missing window or an empty list, both fields stay -1.
  if (!list || !::IsWindow(list) || ::SendMessageW(list, LB_GETCOUNT, 0, 0) <= 0) return now;
  if (::GetFocus() == list) now.focus = static_cast<int>(::SendMessageW(list, LB_GETCARETINDEX, 0, 0));
  const LONG style = ::GetWindowLongW(list, GWL_STYLE);
  // With multiple selection, only the caret item is reported, and only when it is itself selected.
  if (style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) {
    // Several may be selected: the one that matters to a reader is the focused one.
    const int caret = static_cast<int>(::SendMessageW(list, LB_GETCARETINDEX, 0, 0));
    if (caret >= 0 && ::SendMessageW(list, LB_GETSEL, static_cast<WPARAM>(caret), 0) > 0) now.selection = caret;
  } else {
    // LB_GETCURSEL answers LB_ERR (-1) when nothing is selected.
    now.selection = static_cast<int>(::SendMessageW(list, LB_GETCURSEL, 0, 0));
  }
  // Error values from the messages are normalised to -1, so that comparisons with told_focus_ and
  // told_selection_ see a single "none".
  if (now.focus < 0) now.focus = -1;
  if (now.selection < 0) now.selection = -1;
  return now;
}

}  // namespace

win::ComPtr<IAccessible> CreateListAccessible(HWND list, ListAccessibility::NameOf nameOf) {
  // The ComPtr takes over the single reference MakeObject created, without adding one.
  return win::ComPtr<IAccessible>(MakeObject(list, std::move(nameOf)));
}

ListAccessibility::ListAccessibility(NameOf nameOf) : name_of_(std::move(nameOf)) {}

ListAccessibility::~ListAccessibility() { Disconnect(); }

bool ListAccessibility::OnGetObject(HWND list, WPARAM wp, LPARAM lp, LRESULT& result) {
  // The object id arrives as a 32-bit value; OBJID_CLIENT is negative.
  if (static_cast<LONG>(static_cast<DWORD>(lp)) != OBJID_CLIENT) return false;
  // The object is made once and reused, so every client shares one object, and a failed creation
  // is tried again at the next request.
  if (!object_) object_ = MakeObject(list, name_of_);
  if (!object_) return false;
  // LresultFromObject takes its own reference for the client; object_ keeps ours.
  result = ::LresultFromObject(kAccessibleIid, wp, static_cast<IAccessible*>(object_));
  return true;
}

win::ComPtr<IAccessible> ListAccessibility::Object() const {
  if (!object_) return {};
  // As in CreateListAccessible, a ComPtr built from a raw pointer takes over a reference, so one
  // is added first and object_ keeps its own.
  object_->AddRef();
  return win::ComPtr<IAccessible>(object_);
}

void ListAccessibility::Disconnect() {
  if (!object_) return;
  // Disconnecting before the release means clients still holding the object get kGone. Nulling
  // object_ makes a second call, such as the destructor's after an explicit one, do nothing.
  object_->Disconnect();
  std::exchange(object_, nullptr)->Release();
}

bool ListAccessibility::MayMoveSelection(UINT msg) {
  switch (msg) {
    case WM_KEYDOWN:
    case WM_CHAR:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_LBUTTONDOWN:
    case LB_SETCURSEL:
    case LB_SETSEL:
    case LB_SETCARETINDEX:
    case LB_SELECTSTRING:
    // Resetting or deleting entries can change which index is focused or selected without any
    // input from the user.
    case LB_RESETCONTENT:
    case LB_DELETESTRING:
      return true;
    default:
      return false;
  }
}

void ListAccessibility::FollowSelection(HWND list) {
  const ListFocus now = FocusOf(list);
  // Focus first, as a list box tells it: a reader speaks the focused item, then its selection.
  if (now.focus >= 0 && now.focus != told_focus_)
    ::NotifyWinEvent(EVENT_OBJECT_FOCUS, list, OBJID_CLIENT, now.focus + 1);
  // An absent selection (-1) raises no event.
  if (now.selection >= 0 && now.selection != told_selection_)
    ::NotifyWinEvent(EVENT_OBJECT_SELECTION, list, OBJID_CLIENT, now.selection + 1);
  // The remembered values are updated even when they are -1. For example, focus going 2, then -1
  // as the list loses focus, then 2 again raises the focus event a second time.
  told_focus_ = now.focus;
  told_selection_ = now.selection;
}

void ListAccessibility::Refilled(HWND list) {
  // Both values are cleared to -1, so FollowSelection raises events for the current items even
  // when the indices are unchanged.
  told_focus_ = told_selection_ = -1;
  FollowSelection(list);
}
