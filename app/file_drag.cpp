/*
 * Drags files out through two small COM objects. FileDataObject offers only CF_HDROP in global
 * memory and builds a fresh list with MakeFileList on each GetData. FileDropSource tells the drag
 * loop when to drop or cancel. DragFilesOut creates both, each starting with one reference, runs
 * the modal DoDragDrop loop, and releases its references once that loop returns.
 */
#include "app/file_drag.h"

#include <ole2.h>
#include <shlobj.h>

#include "app/clipboard.h"

namespace {

FORMATETC FileListFormat() { return {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}; }

// Only the content aspect in global memory is offered; lindex is not checked.
bool IsFileList(const FORMATETC* format) {
  return format != nullptr && format->cfFormat == CF_HDROP &&
         (format->tymed & TYMED_HGLOBAL) != 0 && format->dwAspect == DVASPECT_CONTENT;
}

// COM objects go by their own Release (delete this), never through a
// pointer to the interface, which has no virtual destructor.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class FileDataObject final : public IDataObject {
 public:
  // The paths are kept for the object's whole life so every GetData can rebuild the list.
  explicit FileDataObject(std::vector<Text> paths) : paths_(std::move(paths)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDataObject)) {
      *object = static_cast<IDataObject*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override {
    return static_cast<ULONG>(InterlockedIncrement(&refs_));
  }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = InterlockedDecrement(&refs_);
    // The last Release deletes the object, so it must come from new, as in MakeFileDataObject.
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
    if (medium == nullptr) return E_POINTER;
    if (!IsFileList(format)) return DV_E_FORMATETC;
    // Each call makes its own allocation. With pUnkForRelease null, the receiver frees the memory
    // through the medium.
    HGLOBAL files = MakeFileList(paths_);
    if (files == nullptr) return E_OUTOFMEMORY;
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = files;
    medium->pUnkForRelease = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
    return IsFileList(format) ? S_OK : DV_E_FORMATETC;
  }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
    // ptd is cleared so the out structure carries no target device for the caller to free.
    if (out != nullptr) out->ptd = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) override {
    // Formats can be listed only for getting, and the single format is CF_HDROP.
    if (direction != DATADIR_GET) return E_NOTIMPL;
    FORMATETC list = FileListFormat();
    return SHCreateStdEnumFmtEtc(1, &list, formats);
  }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }

 private:
  // Starts at 1 for the creator's reference, so no AddRef follows new.
  LONG refs_ = 1;
  std::vector<Text> paths_;
};

class FileDropSource final : public IDropSource {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDropSource)) {
      *object = static_cast<IDropSource*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override {
    return static_cast<ULONG>(InterlockedIncrement(&refs_));
  }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }
  HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD keys) override {
    // Esc cancels. Releasing both mouse buttons drops, so a right-button drag drops when that
    // button comes up. Otherwise the drag goes on.
    if (escape) return DRAGDROP_S_CANCEL;
    if ((keys & (MK_LBUTTON | MK_RBUTTON)) == 0) return DRAGDROP_S_DROP;
    return S_OK;
  }
  // The system's own drag cursors are used for feedback.
  HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }

 private:
  LONG refs_ = 1;
};

#pragma GCC diagnostic pop

}  // namespace

IDataObject* MakeFileDataObject(const std::vector<Text>& paths) {
  return new FileDataObject(paths);
}

void DragFilesOut(const std::vector<Text>& paths) {
  if (paths.empty()) return;
  IDataObject* data = MakeFileDataObject(paths);
  IDropSource* source = new FileDropSource();
  DWORD effect = DROPEFFECT_NONE;
  // Only copy and link are allowed, so the source files stay where they are; the chosen effect is
  // not used.
  DoDragDrop(data, source, DROPEFFECT_COPY | DROPEFFECT_LINK, &effect);
  // Both are released only after DoDragDrop has returned on a drop or a cancel.
  source->Release();
  data->Release();
}
