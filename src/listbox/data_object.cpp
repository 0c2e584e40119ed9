/*
 * Implements the two COM objects handed to DoDragDrop for a drag out of the list: a data object
 * serving one CF_HDROP global block, and a drop source. A shared template gives both reference
 * counting and QueryInterface for a single interface. Each object starts with one reference, owned
 * by the caller of its create function, and deletes itself when the count reaches zero.
 */
#include "listbox/data_object.h"

#include <shlobj.h>
#include <shellapi.h>

#include <atomic>
#include <cstring>
#include <utility>

namespace {

// Reference counting and QueryInterface for an object with one interface besides IUnknown.
template <typename Interface>
class ComObject : public Interface {
 public:
  explicit ComObject(const IID& iid) : iid_(iid) {}
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    // Only IUnknown and the IID given at construction are answered.
    if (iid == IID_IUnknown || iid == iid_) {
      *out = static_cast<Interface*>(this);
      this->AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~ComObject() = default;

 private:
  // Held by reference, so the IID passed in must outlive the object; the callers here pass the
  // global IID constants.
  const IID& iid_;
  // Starts at 1: the new object already belongs to whoever created it.
  std::atomic<ULONG> refs_{1};
};

class HDropDataObject final : public ComObject<IDataObject> {
 public:
  explicit HDropDataObject(win::GlobalMemory payload) : ComObject(IID_IDataObject), payload_(std::move(payload)) {}

  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
    if (!format || !medium) return E_INVALIDARG;
    // GetData serves only what QueryGetData accepts, so the format rules live in one place.
    HRESULT hr = QueryGetData(format);
    if (FAILED(hr)) return hr;
    // Each taker gets its own copy; ours stays for the next.
    SIZE_T size = ::GlobalSize(payload_.get());
    win::GlobalMemory copy(::GlobalAlloc(GMEM_MOVEABLE, size));
    if (!copy) return E_OUTOFMEMORY;
    void* from = ::GlobalLock(payload_.get());
    void* to = ::GlobalLock(copy.get());
    if (from && to) std::memcpy(to, from, size);
    if (to) ::GlobalUnlock(copy.get());
    if (from) ::GlobalUnlock(payload_.get());
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = copy.release();  // the taker frees it
    medium->pUnkForRelease = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
    if (!format) return E_INVALIDARG;
    if (format->cfFormat != CF_HDROP) return DV_E_FORMATETC;
    if (!(format->tymed & TYMED_HGLOBAL)) return DV_E_TYMED;
    if (format->dwAspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    // An object built from an empty payload offers nothing.
    return payload_.valid() ? S_OK : E_UNEXPECTED;
  }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
    if (out) out->ptd = nullptr;
    // The one format does not depend on a target device, so any request is already canonical.
    return DATA_S_SAMEFORMATETC;
  }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Formats exist only for getting; SetData is not supported.
    if (direction != DATADIR_GET) return E_NOTIMPL;
    // lindex -1 asks for the whole content.
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    return ::SHCreateStdEnumFmtEtc(1, &format, out);
  }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

 private:
  ~HDropDataObject() override = default;
  win::GlobalMemory payload_;
};

class DefaultDropSource final : public ComObject<IDropSource> {
 public:
  DefaultDropSource() : ComObject(IID_IDropSource) {}
  HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD keys) override {
    // Escape cancels; once both mouse buttons are up the drag drops; otherwise it goes on.
    if (escape) return DRAGDROP_S_CANCEL;
    if (!(keys & (MK_LBUTTON | MK_RBUTTON))) return DRAGDROP_S_DROP;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }
};

}  // namespace

// The payload moves into the object and lives as long as the object does.
IDataObject* CreateHDropDataObject(win::GlobalMemory payload) { return new HDropDataObject(std::move(payload)); }
IDropSource* CreateDefaultDropSource() { return new DefaultDropSource(); }
