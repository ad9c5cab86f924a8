/*
 * Saves, loads and measures the control's properties for a host and lists its property pages. The
 * storage calls open or create one named stream and hand over to the stream calls, which wrap the
 * control in a PersistedSpectrel2 and run the automation codec on it. The codec gets two adapters,
 * one for plain bytes and one for fonts. In loading and saving both work on the same IStream, so
 * font records and other bytes follow each other at its single position.
 */
#include "platform/windows/persistence.hpp"

#include <algorithm>
#include <array>
#include <span>

#include "automation/property_set.hpp"
#include "control/persistence.hpp"
#include "control/property_table.hpp"
#include "platform/windows/com_support.hpp"
#include "platform/windows/component_interfaces.hpp"
#include "platform/windows/font_bridge.hpp"

namespace spectrel2::windows {
namespace {

// Saving and loading through a storage must use the same name, and controls already stored are
// found only under it.
constexpr const wchar_t* kContentsStream = L"Contents";
// The stock property pages: {7EBDAAE1-8120-11CF-899F-00AA00688B10} for
// colours, {7EBDAAE0-...} for fonts.
constexpr CLSID kStockColourPage = {0x7ebdaae1, 0x8120, 0x11cf, {0x89, 0x9f, 0x00, 0xaa, 0x00, 0x68, 0x8b, 0x10}};
constexpr CLSID kStockFontPage = {0x7ebdaae0, 0x8120, 0x11cf, {0x89, 0x9f, 0x00, 0xaa, 0x00, 0x68, 0x8b, 0x10}};

// A host's stream as the codec reads and writes it: every byte or a failure.
class StreamSource final : public automation::ByteSource {
public:
    explicit StreamSource(IStream& stream) : stream_(stream) {}
    // A stream may deliver fewer bytes and still report success, so the count decides: 10 bytes
    // got of 16 wanted is a read fault.
    platform::Status Read(std::span<std::byte> into) override {
        ULONG got = 0;
        const HRESULT status = stream_.Read(into.data(), static_cast<ULONG>(into.size()), &got);
        if (FAILED(status)) return status;
        return got == into.size() ? S_OK : automation::kReadFault;
    }

private:
    IStream& stream_;
};

class StreamSink final : public automation::ByteSink {
public:
    explicit StreamSink(IStream& stream) : stream_(stream) {}
    // As with reading, a success status with a short count is turned into a failure, so a
    // truncated record is not taken for a saved one.
    platform::Status Write(std::span<const std::byte> bytes) override {
        ULONG written = 0;
        const HRESULT status = stream_.Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
        if (FAILED(status)) return status;
        return written == bytes.size() ? S_OK : automation::kWriteFault;
    }

private:
    IStream& stream_;
};

// Font records as the platform's standard font object saves and loads itself,
// straight in the host's stream.
class StandardFontRecords final : public automation::ObjectPersistence {
public:
    explicit StandardFontRecords(IStream* stream) : stream_(stream) {}

    // Writes the class id through the sink, then lets the font object write its state directly to
    // stream_. The sink must therefore pass its bytes on at once and to the same stream; a
    // buffering sink would put the id after the state it introduces.
    platform::Status Save(automation::ByteSink& sink, const platform::FontObject& font) override {
        ComPtr<IPersistStream> persist;
        HRESULT status = PersistenceOf(font, persist);
        if (FAILED(status)) return status;
        CLSID classId{};
        if (FAILED(status = persist->GetClassID(&classId))) return status;
        const platform::Status written = sink.Write(std::as_bytes(std::span(&classId, 1)));
        if (written != S_OK) return written;
        // TRUE clears the dirty flag of the temporary font object only; the control's own flag is
        // handled by SaveSet.
        return persist->Save(stream_, TRUE);
    }
    // Must count what Save writes: the 16 bytes of the class id plus the font object's own
    // maximum, so a reported 200 becomes 216. The stream is not used.
    platform::Status SavedSize(const platform::FontObject& font, uint64_t* bytes) override {
        ComPtr<IPersistStream> persist;
        HRESULT status = PersistenceOf(font, persist);
        if (FAILED(status)) return status;
        ULARGE_INTEGER size{};
        if (FAILED(status = persist->GetSizeMax(&size))) return status;
        *bytes = sizeof(CLSID) + size.QuadPart;
        return S_OK;
    }
    // Reads only the font object's state. The class id that Save puts before it must already have
    // been taken from the stream, or the object would read it as its own data.
    platform::Status LoadStandardFont(automation::ByteSource&, automation::ObjectRef* font) override {
        ComPtr<IPersistStream> persist;
        HRESULT status = CoCreateInstance(CLSID_StdFont, nullptr, CLSCTX_INPROC_SERVER, IID_IPersistStream,
                                          persist.PutVoid());
        if (FAILED(status)) return status;
        if (FAILED(status = persist->Load(stream_))) return status;
        const ComPtr<IFont> loaded = persist.As<IFont>();
        if (!loaded) return E_NOINTERFACE;
        *font = StandardFontObject(*loaded.Get());
        return S_OK;
    }

private:
    // The scale font leaves the control as a new standard font object.
    static HRESULT PersistenceOf(const platform::FontObject& font, ComPtr<IPersistStream>& persist) {
        ComPtr<IFontDisp> standard;
        const HRESULT status = CreateStandardFont(font.Description(), standard.Put());
        if (FAILED(status)) return status;
        persist = standard.As<IPersistStream>();
        // The object offers only the initialising kind.
        return persist ? S_OK : E_NOINTERFACE;
    }

    IStream* stream_;
};

// PropertyPage::None has no class id: the call fails and leaves *out as it was.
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

// S_FALSE is the answer for "unchanged" and is still a success code, so callers must compare with
// S_OK.
STDMETHODIMP ControlPersistence::IsDirty() { return PersistedControl().IsDirty() ? S_OK : S_FALSE; }

STDMETHODIMP ControlPersistence::InitNew() {
    PersistedSpectrel2 persisted(PersistedControl());
    automation::InitNew(persisted);
    return S_OK;
}

STDMETHODIMP ControlPersistence::Load(IStream* stream) {
    if (!stream) return E_POINTER;
    PersistedSpectrel2 persisted(PersistedControl());
    StandardFontRecords fonts(stream);
    StreamSource source(*stream);
    return Guarded([&] { return automation::LoadSet(persisted, {SavedDispatchIds(), fonts}, source); });
}

STDMETHODIMP ControlPersistence::Save(IStream* stream, BOOL clearDirty) {
    if (!stream) return E_POINTER;
    PersistedSpectrel2 persisted(PersistedControl());
    StandardFontRecords fonts(stream);
    StreamSink sink(*stream);
    // A host saving a copy passes FALSE, and the control then still counts as changed against its
    // original.
    const auto clear = clearDirty ? automation::ClearDirty::Yes : automation::ClearDirty::No;
    return Guarded([&] { return automation::SaveSet(persisted, {SavedDispatchIds(), fonts}, sink, clear); });
}

STDMETHODIMP ControlPersistence::GetSizeMax(ULARGE_INTEGER* size) {
    if (!size) return E_POINTER;
    PersistedSpectrel2 persisted(PersistedControl());
    // Measuring goes through SavedSize, which needs no stream. Saving or loading a font with this
    // object would hand a null stream to the font.
    StandardFontRecords fonts(nullptr);
    uint64_t bytes = 0;
    const HRESULT status = Guarded([&] { return automation::SetSize(persisted, {SavedDispatchIds(), fonts}, &bytes); });
    // On failure the caller's size stays untouched.
    if (SUCCEEDED(status)) size->QuadPart = bytes;
    return status;
}

// The storage is not kept; a later save receives its own.
STDMETHODIMP ControlPersistence::InitNew(IStorage*) { return InitNew(); }

STDMETHODIMP ControlPersistence::Load(IStorage* storage) {
    if (!storage) return E_POINTER;
    ComPtr<IStream> stream;
    const HRESULT status =
        storage->OpenStream(kContentsStream, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stream.Put());
    if (FAILED(status)) return status;
    return Load(stream.Get());
}

STDMETHODIMP ControlPersistence::Save(IStorage* storage, BOOL sameAsLoad) {
    if (!storage) return E_POINTER;
    ComPtr<IStream> stream;
    // STGM_CREATE replaces the stream of an earlier save; without it, saving again to the same
    // storage would fail because the name exists.
    const HRESULT status = storage->CreateStream(kContentsStream, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                                                 0, 0, stream.Put());
    if (FAILED(status)) return status;
    // sameAsLoad serves as clearDirty: only a save to the storage the control came from makes it
    // unchanged.
    return Save(stream.Get(), sameAsLoad);
}

// No call keeps a storage or stream after it returns, so there is nothing to release here or to
// take up again afterwards.
STDMETHODIMP ControlPersistence::SaveCompleted(IStorage*) { return S_OK; }
STDMETHODIMP ControlPersistence::HandsOffStorage() { return S_OK; }

STDMETHODIMP ControlPersistence::GetPages(CAUUID* pages) {
    if (!pages) return E_POINTER;
    // Cleared first, so that every later failure leaves the host an empty list with nothing to
    // free.
    pages->cElems = 0;
    pages->pElems = nullptr;
    // The distinct pages of the property table, in first-appearance order.
    std::array<PropertyPage, 2> distinct{};
    ULONG count = 0;
    for (const PropertyRow& row : kPropertyTable) {
        if (row.page == PropertyPage::None) continue;
        // The search stops at count because the slots beyond it are not yet filled. Rows with
        // colour, none, font, colour give two pages: colour, then font.
        if (std::find(distinct.begin(), distinct.begin() + count, row.page) != distinct.begin() + count) continue;
        // The array has room for the two pages PageOf knows; a further kind in the table needs a
        // larger array as well as a case there.
        if (count == distinct.size()) return E_UNEXPECTED;
        distinct[count++] = row.page;
    }
    // The host frees the array with CoTaskMemFree, so it must come from this allocator.
    auto* elements = static_cast<GUID*>(CoTaskMemAlloc(count * sizeof(GUID)));
    if (!elements) return E_OUTOFMEMORY;
    for (ULONG i = 0; i < count; ++i) PageOf(distinct[i], &elements[i]);
    pages->cElems = count;
    pages->pElems = elements;
    return S_OK;
}

}  // namespace spectrel2::windows
