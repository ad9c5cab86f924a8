/*
 * Saves and loads the control's property set through COM streams and storages, and lists its
 * property pages. Each call wraps the control in a PersistedSpectrel2 for its own length, pairs
 * the saved dispatch ids with a font helper, and hands them to the portable automation functions.
 * The storage overloads only open or create one named stream and pass it to the stream overloads,
 * so both containers hold the same format. Nothing is kept here between calls.
 */
#include "component/windows/persistence.hpp"

#include <algorithm>
#include <array>
#include <span>

#include "automation/property_set.hpp"
#include "component/windows/com_support.hpp"
#include "component/windows/component_interfaces.hpp"
#include "component/windows/saved_streams.hpp"
#include "control/persistence.hpp"
#include "control/property_table.hpp"

namespace spectrel2::windows {
namespace {

constexpr const wchar_t* kContentsStream = L"Contents";
// The stock property pages: {7EBDAAE1-8120-11CF-899F-00AA00688B10} for
// colours, {7EBDAAE0-...} for fonts.
constexpr CLSID kStockColourPage = {0x7ebdaae1, 0x8120, 0x11cf, {0x89, 0x9f, 0x00, 0xaa, 0x00, 0x68, 0x8b, 0x10}};
constexpr CLSID kStockFontPage = {0x7ebdaae0, 0x8120, 0x11cf, {0x89, 0x9f, 0x00, 0xaa, 0x00, 0x68, 0x8b, 0x10}};

// None has no class identifier: it ends in E_UNEXPECTED with *out unwritten, so callers filter it
// out first.
HRESULT PageOf(PropertyPage page, CLSID* out) {
    switch (page) {
        case PropertyPage::StockColour: *out = kStockColourPage; return S_OK;
        case PropertyPage::StockFont: *out = kStockFontPage; return S_OK;
        case PropertyPage::None: break;
    }
    return E_UNEXPECTED;
}

}  // namespace

STDMETHODIMP ControlPersistence::GetClassID(CLSID* out) {
    if (!out) return E_POINTER;
    *out = CLSID_Spectrel2;
    return S_OK;
}

// S_FALSE means unchanged since the last save or load; it is a success code, so SUCCEEDED cannot
// tell the two answers apart.
STDMETHODIMP ControlPersistence::IsDirty() { return PersistedControl().IsDirty() ? S_OK : S_FALSE; }

STDMETHODIMP ControlPersistence::InitNew() {
    // The defaults go through the setters, which redraw.
    return Guarded([&] {
        PersistedSpectrel2 persisted(PersistedControl());
        automation::InitNew(persisted);
        return S_OK;
    });
}

STDMETHODIMP ControlPersistence::Load(IStream* stream) {
    if (!stream) return E_POINTER;
    return Guarded([&] {
        PersistedSpectrel2 persisted(PersistedControl());
        // The font helper and the source get the same stream, because the standard font object
        // reads its own records from it.
        StandardFontRecords fonts(stream);
        StreamSource source(*stream);
        return automation::LoadSet(persisted, {SavedDispatchIds(), fonts}, source);
    });
}

STDMETHODIMP ControlPersistence::Save(IStream* stream, BOOL clearDirty) {
    if (!stream) return E_POINTER;
    // A host that saves a copy passes FALSE, and the control then still counts as changed.
    const auto clear = clearDirty ? automation::ClearDirty::Yes : automation::ClearDirty::No;
    return Guarded([&] {
        PersistedSpectrel2 persisted(PersistedControl());
        StandardFontRecords fonts(stream);
        StreamSink sink(*stream);
        return automation::SaveSet(persisted, {SavedDispatchIds(), fonts}, sink, clear);
    });
}

STDMETHODIMP ControlPersistence::GetSizeMax(ULARGE_INTEGER* size) {
    if (!size) return E_POINTER;
    uint64_t bytes = 0;
    const HRESULT status = Guarded([&] {
        PersistedSpectrel2 persisted(PersistedControl());
        // Measuring writes nothing, so the font helper gets no stream.
        StandardFontRecords fonts(nullptr);
        return automation::SetSize(persisted, {SavedDispatchIds(), fonts}, &bytes);
    });
    // The caller's size is touched only on success.
    if (SUCCEEDED(status)) size->QuadPart = bytes;
    return status;
}

STDMETHODIMP ControlPersistence::InitNew(IStorage*) { return InitNew(); }

STDMETHODIMP ControlPersistence::Load(IStorage* storage) {
    if (!storage) return E_POINTER;
    ComPtr<IStream> stream;
    // Streams inside a storage must be opened for exclusive sharing. When the stream is absent,
    // the call fails here and the control keeps its present values.
    const HRESULT status =
        storage->OpenStream(kContentsStream, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stream.Put());
    if (FAILED(status)) return status;
    return Load(stream.Get());
}

STDMETHODIMP ControlPersistence::Save(IStorage* storage, BOOL sameAsLoad) {
    if (!storage) return E_POINTER;
    ComPtr<IStream> stream;
    // STGM_CREATE replaces a stream of the same name, so a shorter set leaves no tail of an older
    // one.
    const HRESULT status = storage->CreateStream(kContentsStream, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                                                 0, 0, stream.Put());
    if (FAILED(status)) return status;
    // sameAsLoad serves as clearDirty: saving into another storage leaves the control marked as
    // changed.
    return Save(stream.Get(), sameAsLoad);
}

// Load and Save release their stream before they return, so there is no storage to let go of or
// take up again.
STDMETHODIMP ControlPersistence::SaveCompleted(IStorage*) { return S_OK; }
STDMETHODIMP ControlPersistence::HandsOffStorage() { return S_OK; }

STDMETHODIMP ControlPersistence::GetPages(CAUUID* pages) {
    if (!pages) return E_POINTER;
    // Cleared first, so that every failure below leaves the caller an empty list.
    pages->cElems = 0;
    pages->pElems = nullptr;
    // The distinct pages of the property table, in first-appearance order.
    std::array<PropertyPage, 2> distinct{};
    // Both the number found and the end of the searched part: rows with colour, font, colour give
    // 1, 2 and still 2.
    ULONG count = 0;
    for (const PropertyRow& row : kPropertyTable) {
        if (row.page == PropertyPage::None) continue;
        if (std::find(distinct.begin(), distinct.begin() + count, row.page) != distinct.begin() + count) continue;
        // A third distinct page would not fit the array, so it is refused before the write.
        if (count == distinct.size()) return E_UNEXPECTED;
        distinct[count++] = row.page;
    }
    // The caller frees the list with CoTaskMemFree, so it must come from this allocator.
    auto* elements = static_cast<GUID*>(CoTaskMemAlloc(count * sizeof(GUID)));
    if (!elements) return E_OUTOFMEMORY;
    for (ULONG i = 0; i < count; ++i) PageOf(distinct[i], &elements[i]);
    pages->cElems = count;
    pages->pElems = elements;
    return S_OK;
}

}  // namespace spectrel2::windows
