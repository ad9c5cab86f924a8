// What the tests with GStreamer's own tools need besides the tools:
//   tools_support properties          every property's attribute name, one a line
//   tools_support compare A.png B.png exit 0 when both pictures have the same
//                                     size and pixels; 1 (and why) otherwise

#include <png.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "gst/property_names.hpp"
#include "spectrel2/properties.hpp"

namespace {

// The bytes are packed row by row, three to a pixel with no padding, which is what lets Compare
// turn a byte index into a position.
struct Picture {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    std::vector<png_byte> rgb;
};

// Reads in libpng's two steps: the first fills in the size from the header, the second decodes.
// The format must be set between them, since PNG_IMAGE_SIZE depends on it and the decoder converts
// to it. A failure in either step gives no picture.
std::optional<Picture> Read(const char* path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) return std::nullopt;
    image.format = PNG_FORMAT_RGB;
    Picture picture{image.width, image.height, std::vector<png_byte>(PNG_IMAGE_SIZE(image))};
    if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return picture;
}

int Compare(const char* expectedPath, const char* actualPath) {
    const auto expected = Read(expectedPath);
    const auto actual = Read(actualPath);
    // When neither file can be read, the message names the expected one.
    if (!expected || !actual) {
        std::fprintf(stderr, "cannot read %s\n", expected ? actualPath : expectedPath);
        return 1;
    }
    // Equal sizes also make both byte vectors equally long, so the loop below can index either
    // with the same i.
    if (expected->width != actual->width || expected->height != actual->height) {
        std::fprintf(stderr, "%s is %ux%u, %s %ux%u\n", actualPath, actual->width, actual->height, expectedPath,
                     expected->width, expected->height);
        return 1;
    }
    for (std::size_t i = 0; i < expected->rgb.size(); ++i) {
        if (expected->rgb[i] != actual->rgb[i]) {
            // In a picture 100 pixels wide, byte 1000 belongs to pixel 333, which is reported as
            // (33, 3).
            const std::size_t pixel = i / 3;
            std::fprintf(stderr, "%s and %s differ at pixel (%zu, %zu)\n", expectedPath, actualPath, pixel % expected->width,
                         pixel / expected->width);
            return 1;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "properties") == 0) {
        for (const spectrel2::PropertyInfo& property : spectrel2::Properties())
            std::printf("%s\n", spectrel2::gst::AttributeName(property.name).c_str());
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "compare") == 0) return Compare(argv[2], argv[3]);
    std::fprintf(stderr, "usage: %s properties | compare EXPECTED.png ACTUAL.png\n", argv[0]);
    // Wrong usage exits with 2, so a script can tell it from pictures that differ or cannot be
    // read, which exit with 1.
    return 2;
}
