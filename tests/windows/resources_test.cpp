// The module's resources as the platform reads them: the version, the
// project name, the toolbox picture and the gradient strips, drawn from the
// same control points as the renderer's.

#include "component/windows/resource_ids.hpp"
#include "resources/gradient_strips.hpp"
#include "tests/windows/component.hpp"

namespace spectrel2::windows::test {
namespace {

// Finds resources in the loaded module with the Win32 resource calls and checks their bytes in
// place, without creating any GDI object. The fixture holds the module during a test, and the
// pointers from LockResource point into that module, so they must not outlive it. The two bitmap
// tests share a helper that returns the info header, and they step past it to reach the palette or
// the pixels.
class Resources : public ::testing::Test {
protected:
    Module module;
};

TEST_F(Resources, VersionAndProjectName) {
    ASSERT_TRUE(module.handle);
    // RT_VERSION is a narrow or a wide pointer depending on UNICODE. The cast makes it fit the
    // wide call in either build.
    HRSRC found = FindResourceW(module.handle, MAKEINTRESOURCEW(VS_VERSION_INFO), reinterpret_cast<LPCWSTR>(RT_VERSION));
    ASSERT_TRUE(found);
    const void* data = LockResource(LoadResource(module.handle, found));
    const DWORD size = SizeofResource(module.handle, found);
    // VerQueryValue wants a writable copy.
    std::vector<char> copy(static_cast<const char*>(data), static_cast<const char*>(data) + size);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The pointers that VerQueryValueW returns point into the copy, so the copy has to live as
    // long as they are read.
    ASSERT_TRUE(VerQueryValueW(copy.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // Each DWORD packs two parts of the version, the higher one in the upper 16 bits. 2 and 2 here
    // with 4 and 0 below give 2.2.4.0.
    EXPECT_EQ(fixed->dwFileVersionMS, (2u << 16) | 2u);
    EXPECT_EQ(fixed->dwFileVersionLS, 4u << 16);
    EXPECT_EQ(fixed->dwProductVersionMS, (2u << 16) | 2u);
    EXPECT_EQ(fixed->dwProductVersionLS, 4u << 16);
    EXPECT_EQ(fixed->dwFileType, DWORD{VFT_DLL});
    WORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueW(copy.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                               &length));
    // A translation entry is a pair of words, language and then code page. Only the language is
    // checked, 0x409 for US English.
    EXPECT_EQ(translation[0], 0x409);

    wchar_t name[64] = {};
    // LoadStringW returns the number of characters copied, and 0 when the string is missing.
    ASSERT_GT(LoadStringW(module.handle, SPECTREL2_PROJECT_NAME_STRING, name, 64), 0);
    EXPECT_STREQ(name, L"OmbrixSpectrel2");
}

// A bitmap resource: its header, then its palette and pixels.
const BITMAPINFOHEADER* Bitmap(HMODULE module, int id) {
    // A bitmap resource carries no BITMAPFILEHEADER, so its first bytes are already the info
    // header. A missing resource gives null, which the callers assert on before reading.
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), reinterpret_cast<LPCWSTR>(RT_BITMAP));
    if (!found) return nullptr;
    return static_cast<const BITMAPINFOHEADER*>(LockResource(LoadResource(module, found)));
}

TEST_F(Resources, TheToolboxPictureUsesTheStandardPalette) {
    const BITMAPINFOHEADER* header = Bitmap(module.handle, SPECTREL2_TOOLBOX_BITMAP);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->biWidth, 16);
    EXPECT_EQ(header->biHeight, 16);
    EXPECT_EQ(header->biBitCount, 4);
    // With 4 bits per pixel the palette has 16 entries and starts straight after the header.
    const auto* palette = reinterpret_cast<const RGBQUAD*>(header + 1);
    // A COLORREF keeps red in its lowest byte, so 0x0000FF is pure red. RGBQUAD stores blue first,
    // so the loop rebuilds each entry with RGB before comparing.
    const COLORREF standard[16] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0,
                                   0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(RGB(palette[i].rgbRed, palette[i].rgbGreen, palette[i].rgbBlue), standard[i]) << i;
    }
}

TEST_F(Resources, TheGradientStripsAreTheRenderersStrips) {
    using resources::GradientStrip;
    // The enumerator's value doubles as the resource identifier of its bitmap.
    for (const GradientStrip strip : {GradientStrip::Fire, GradientStrip::Glass, GradientStrip::Kryptonite}) {
        const BITMAPINFOHEADER* header = Bitmap(module.handle, static_cast<int>(strip));
        ASSERT_TRUE(header);
        ASSERT_EQ(header->biWidth, 1);
        ASSERT_EQ(header->biHeight, resources::kGradientStripHeight);
        ASSERT_EQ(header->biBitCount, 24);
        // Bottom-up rows of one pixel (blue, green, red), each padded to 4 bytes.
        const auto* rows = reinterpret_cast<const BYTE*>(header + 1);
        const auto pixels = resources::GradientStripPixels(strip);
        for (int32_t row = 0; row < resources::kGradientStripHeight; ++row) {
            // Row 0 of the renderer's strip is the top one, which a bottom-up bitmap stores last.
            // It is therefore read at 4 * (height - 1), and the last row at offset 0.
            const BYTE* pixel = rows + 4 * (resources::kGradientStripHeight - 1 - row);
            // Stored bytes 10, 20, 30 (hex) become 0x302010, the red-green-blue order of the
            // renderer's pixels.
            const uint32_t rgb = uint32_t{pixel[2]} << 16 | uint32_t{pixel[1]} << 8 | pixel[0];
            ASSERT_EQ(rgb, pixels[static_cast<size_t>(row)]) << static_cast<int>(strip) << " row " << row;
        }
    }
}

}  // namespace
}  // namespace spectrel2::windows::test
