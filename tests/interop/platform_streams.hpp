/*
 * Data crosses between the codec's byte interfaces and COM in both directions. Saving turns a font
 * description into a platform font object, lets it write itself to a memory stream, and passes the
 * class id and those bytes to the sink. Loading needs a PlatformSource, because the platform's
 * font object reads from the IStream beneath it; the result is read back through IFont into a
 * description. COM must be initialised on the calling thread before fonts are loaded.
 */
#pragma once

// The Windows platform's streams and font objects as the saved set's codec
// sees them: streams as byte sources and sinks, the platform's standard font
// object saving and loading itself inside a font record.

#include <windows.h>
#include <objbase.h>
#include <ocidl.h>
#include <olectl.h>

#include <span>
#include <string>
#include <vector>

#include "automation/byte_stream.hpp"
#include "automation/saved_records.hpp"

namespace spectrel2::automation {

// Owns one COM reference and releases it at the end of the scope. It neither releases an earlier
// pointer when filled again nor adds a reference when copied, so fill each one once and do not
// copy it.
template <typename T>
struct Released {
    T* p = nullptr;
    ~Released() {
        if (p) p->Release();
    }
    T** operator&() { return &p; }
    T* operator->() const { return p; }
};

// A stream of the platform's as our codec reads and writes streams.
class PlatformSource final : public ByteSource {
public:
    // Borrows the stream without adding a reference; the caller must keep it alive for as long as
    // this object is used.
    explicit PlatformSource(IStream* stream) : stream_(stream) {}
    IStream* Stream() const { return stream_; }
    Status Read(std::span<std::byte> into) override {
        ULONG got = 0;
        const HRESULT hr = stream_->Read(into.data(), ULONG(into.size()), &got);
        if (FAILED(hr)) return hr;
        // A stream may report success and still deliver fewer bytes at its end, so the count is
        // checked as well as the result: 10 bytes for a request of 16 is a read fault.
        return got == into.size() ? platform::kOk : kReadFault;
    }

private:
    IStream* stream_;
};

class PlatformSink final : public ByteSink {
public:
    explicit PlatformSink(IStream* stream) : stream_(stream) {}
    Status Write(std::span<const std::byte> bytes) override {
        ULONG written = 0;
        const HRESULT hr = stream_->Write(bytes.data(), ULONG(bytes.size()), &written);
        if (FAILED(hr)) return hr;
        // As with reading, a success code with a short count still counts as a failure.
        return written == bytes.size() ? platform::kOk : kWriteFault;
    }

private:
    IStream* stream_;
};

// Widens char by char without decoding, so the text must be ASCII.
inline std::wstring Wide(const std::string& ascii) { return {ascii.begin(), ascii.end()}; }

inline std::vector<std::byte> StreamBytes(IStream* stream) {
    STATSTG stat{};
    // STATFLAG_NONAME leaves the name out, so there is no string to free afterwards.
    stream->Stat(&stat, STATFLAG_NONAME);
    std::vector<std::byte> bytes(size_t(stat.cbSize.QuadPart));
    const LARGE_INTEGER start{};
    // Writing leaves the position at the end, where a read would find nothing. The position is at
    // the end again when this function returns.
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    ULONG got = 0;
    stream->Read(bytes.data(), ULONG(bytes.size()), &got);
    bytes.resize(got);
    return bytes;
}

// The platform's standard font object for a description, by the interface `iid`.
inline HRESULT CreatePlatformFont(const platform::FontObjectDescription& d, REFIID iid, void** object) {
    // The description below only points at this string, so it must live until the font has been
    // created.
    const std::wstring name = Wide(d.face);
    FONTDESC description{};
    description.cbSizeofstruct = sizeof(FONTDESC);
    description.lpstrName = const_cast<LPOLESTR>(name.c_str());
    // Both sides count in ten-thousandths of a point: 120000 is 12 points.
    description.cySize.int64 = d.size;
    description.sWeight = d.weight;
    description.sCharset = d.charset;
    description.fItalic = d.italic;
    description.fUnderline = d.underline;
    description.fStrikethrough = d.strikethrough;
    return OleCreateFontIndirect(&description, iid, object);
}

// A null pointer gives an empty string. Characters outside ASCII do not survive the cast.
inline std::string Narrow(const wchar_t* text) {
    std::string out;
    for (; text && *text; ++text) out.push_back(static_cast<char>(*text));
    return out;
}

// What a platform font object describes.
inline platform::FontObjectDescription DescriptionOf(IFont* font) {
    BSTR name = nullptr;
    CY size{};
    SHORT weight = 0, charset = 0;
    BOOL italic = FALSE, underline = FALSE, strikethrough = FALSE;
    font->get_Name(&name);
    font->get_Size(&size);
    font->get_Weight(&weight);
    font->get_Charset(&charset);
    font->get_Italic(&italic);
    font->get_Underline(&underline);
    font->get_Strikethrough(&strikethrough);
    platform::FontObjectDescription d{Narrow(name), size.int64, weight, charset, bool(italic), bool(underline),
                                      bool(strikethrough)};
    // The getter hands over ownership of the name; it is freed only after Narrow has copied it.
    SysFreeString(name);
    return d;
}

// Font records written and read by the platform's standard font object, as
// the Windows component keeps them. Loading needs the platform's stream.
class PlatformFontPersistence final : public ObjectPersistence {
public:
    Status Save(ByteSink& sink, const platform::FontObject& font) override {
        Released<IPersistStream> persist;
        HRESULT hr = CreatePlatformFont(font.Description(), IID_IPersistStream, reinterpret_cast<void**>(&persist));
        if (FAILED(hr)) return hr;
        CLSID classId{};
        // The object's own Save does not write its class id, so it is fetched here and put in
        // front of the data.
        if (FAILED(hr = persist->GetClassID(&classId))) return hr;
        Released<IStream> data;
        // With no memory handed in, the stream allocates its own, and TRUE frees it with the last
        // release.
        if (FAILED(hr = CreateStreamOnHGlobal(nullptr, TRUE, &data))) return hr;
        if (FAILED(hr = persist->Save(data.p, TRUE))) return hr;
        // The sink is first touched here, so a failure in the platform calls above leaves it
        // unchanged.
        const Status status = sink.Write(std::as_bytes(std::span(&classId, 1)));
        if (status != platform::kOk) return status;
        return sink.Write(StreamBytes(data.p));
    }
    // GetSizeMax gives an upper bound, so the sum, with 16 bytes for the class id, may exceed what
    // Save writes.
    Status SavedSize(const platform::FontObject& font, uint64_t* bytes) override {
        Released<IPersistStream> persist;
        HRESULT hr = CreatePlatformFont(font.Description(), IID_IPersistStream, reinterpret_cast<void**>(&persist));
        if (FAILED(hr)) return hr;
        ULARGE_INTEGER size{};
        if (FAILED(hr = persist->GetSizeMax(&size))) return hr;
        *bytes = sizeof(CLSID) + size.QuadPart;
        return platform::kOk;
    }
    // Reads no class id: the stream must already stand just past it, at the font's own data.
    Status LoadStandardFont(ByteSource& source, ObjectRef* font) override {
        auto* stream = dynamic_cast<PlatformSource*>(&source);
        if (!stream) return E_NOTIMPL;
        Released<IPersistStream> persist;
        HRESULT hr = CoCreateInstance(CLSID_StdFont, nullptr, CLSCTX_INPROC_SERVER, IID_IPersistStream,
                                      reinterpret_cast<void**>(&persist));
        if (FAILED(hr)) return hr;
        if (FAILED(hr = persist->Load(stream->Stream()))) return hr;
        Released<IFont> loaded;
        if (FAILED(hr = persist->QueryInterface(IID_IFont, reinterpret_cast<void**>(&loaded)))) return hr;
        *font = platform::CreateFontObject(DescriptionOf(loaded.p));
        return platform::kOk;
    }
};

}  // namespace spectrel2::automation
