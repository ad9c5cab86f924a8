/*
 * Adapts a host's IStream to the codec's byte source and sink, turning short transfers into
 * failures, and lets fonts persist themselves through the standard font object. A font record is a
 * class identifier followed by the object's own data. The identifier passes through the sink while
 * the data goes straight to the stream, so both must stand on the same stream.
 */
#include "component/windows/saved_streams.hpp"

#include <ocidl.h>
#include <olectl.h>

#include "component/windows/com_support.hpp"
#include "platform/windows/font_bridge.hpp"

namespace spectrel2::windows {
namespace {

// The standard font object's own stream persistence: it offers only the
// plain kind.
HRESULT PersistenceOf(const platform::FontObject& font, ComPtr<IPersistStream>& persist) {
    ComPtr<IFontDisp> standard;
    const HRESULT status = CreateStandardFont(font.Description(), standard.Put());
    if (FAILED(status)) return status;
    persist = standard.As<IPersistStream>();
    return persist ? S_OK : E_NOINTERFACE;
}

}  // namespace

platform::Status StreamSource::Read(std::span<std::byte> into) {
    ULONG got = 0;
    const HRESULT status = stream_.Read(into.data(), static_cast<ULONG>(into.size()), &got);
    if (FAILED(status)) return status;
    // A stream may succeed with fewer bytes at its end: 4 asked and 2 got is a read fault here.
    return got == into.size() ? S_OK : automation::kReadFault;
}

platform::Status StreamSink::Write(std::span<const std::byte> bytes) {
    ULONG written = 0;
    const HRESULT status = stream_.Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    if (FAILED(status)) return status;
    return written == bytes.size() ? S_OK : automation::kWriteFault;
}

platform::Status StandardFontRecords::Save(automation::ByteSink& sink, const platform::FontObject& font) {
    ComPtr<IPersistStream> persist;
    HRESULT status = PersistenceOf(font, persist);
    if (FAILED(status)) return status;
    CLSID classId{};
    if (FAILED(status = persist->GetClassID(&classId))) return status;
    const platform::Status written = sink.Write(std::as_bytes(std::span(&classId, 1)));
    if (written != S_OK) return written;
    // TRUE clears the dirty mark of the temporary font object only, not of the control.
    return persist->Save(stream_, TRUE);
}

platform::Status StandardFontRecords::SavedSize(const platform::FontObject& font, uint64_t* bytes) {
    ComPtr<IPersistStream> persist;
    HRESULT status = PersistenceOf(font, persist);
    if (FAILED(status)) return status;
    ULARGE_INTEGER size{};
    if (FAILED(status = persist->GetSizeMax(&size))) return status;
    *bytes = sizeof(CLSID) + size.QuadPart;
    return S_OK;
}

// The stream must already stand past the class identifier that Save writes first, since the font
// object loads only its own data. The source goes unused.
platform::Status StandardFontRecords::LoadStandardFont(automation::ByteSource&, automation::ObjectRef* font) {
    ComPtr<IPersistStream> persist;
    HRESULT status =
        CoCreateInstance(CLSID_StdFont, nullptr, CLSCTX_INPROC_SERVER, IID_IPersistStream, persist.PutVoid());
    if (FAILED(status)) return status;
    if (FAILED(status = persist->Load(stream_))) return status;
    const ComPtr<IFont> loaded = persist.As<IFont>();
    if (!loaded) return E_NOINTERFACE;
    *font = StandardFontObject(*loaded.Get());
    return S_OK;
}

}  // namespace spectrel2::windows
