// The WebAssembly module's entry points: a C interface over spectrel2::Control
// that the package's JavaScript (web/src/) wraps. Every call takes the handle
// spectrel2_create returned; buffers that JavaScript fills or reads belong to
// the handle and stay valid until its next call that resizes them.

#include <emscripten/emscripten.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "spectrel2/control.hpp"
#include "web/module/catalogue_json.hpp"

namespace {

struct WebControl {
    spectrel2::Control control;
    std::vector<int16_t> samples;   // the next block, written by JavaScript
    std::vector<uint8_t> rgba;      // the last capture, 4 bytes a pixel
    std::vector<uint8_t> settings;  // the last save, or the next load's bytes
    std::string face;               // the scale font's face, as last read
};

// A JavaScript number that names an integer SetProperty may take; anything
// else (fractions, NaN, infinities, beyond 64 bits) is no value at all.
bool AsInteger(double value, int64_t& out) {
    constexpr double kLimit = 9007199254740992.0;  // 2^53: every integer below is exact
    if (!std::isfinite(value) || std::trunc(value) != value || std::fabs(value) > kLimit) return false;
    out = static_cast<int64_t>(value);
    return true;
}

// RGB pixels as RGBA, four at a time: twelve bytes spread to sixteen with an
// opaque alpha byte in each fourth.
void RgbToRgba(const uint8_t* from, uint8_t* to, std::size_t pixels) {
    using Bytes = uint8_t __attribute__((vector_size(16)));
    constexpr Bytes kOpaque = {0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF};
    std::size_t i = 0;
    // Each step reads sixteen bytes, of which four belong to the next pixels.
    for (; i + 6 <= pixels; i += 4, from += 12, to += 16) {
        Bytes rgb;
        std::memcpy(&rgb, from, sizeof rgb);
        const Bytes rgba = __builtin_shufflevector(rgb, rgb, 0, 1, 2, 0, 3, 4, 5, 0, 6, 7, 8, 0, 9, 10, 11, 0) | kOpaque;
        std::memcpy(to, &rgba, sizeof rgba);
    }
    for (; i < pixels; ++i, from += 3, to += 4) {
        to[0] = from[0];
        to[1] = from[1];
        to[2] = from[2];
        to[3] = 0xFF;
    }
}

}  // namespace

extern "C" {

// The property catalogue and the limits as JSON (see catalogue_json.hpp).
EMSCRIPTEN_KEEPALIVE const char* spectrel2_catalogue() {
    static const std::string json = spectrel2::web::CatalogueJson();
    return json.c_str();
}

EMSCRIPTEN_KEEPALIVE WebControl* spectrel2_create() {
    auto web = std::make_unique<WebControl>();
    // A host starts a new property set when it has none to load.
    web->control.NewSettings();
    return web.release();
}

EMSCRIPTEN_KEEPALIVE void spectrel2_destroy(WebControl* web) { std::unique_ptr<WebControl> owned(web); }

// 1 and the value in *out, or 0 for the font or a name of no property.
EMSCRIPTEN_KEEPALIVE int spectrel2_property(const WebControl* web, const char* name, double* out) {
    const auto value = web->control.Property(name);
    if (!value) return 0;
    *out = static_cast<double>(*value);
    return 1;
}

// 1 when set; 0, and nothing changes, as Control::SetProperty refuses.
EMSCRIPTEN_KEEPALIVE int spectrel2_set_property(WebControl* web, const char* name, double value) {
    int64_t integer = 0;
    return AsInteger(value, integer) && web->control.SetProperty(name, integer) ? 1 : 0;
}

// The face (UTF-8); size in 1/10000 point, weight, charset and the italic,
// underline and strikethrough flags in out[0..5].
EMSCRIPTEN_KEEPALIVE const char* spectrel2_scale_font(WebControl* web, double* out) {
    const spectrel2::ScaleFontInfo font = web->control.ScaleFont();
    web->face = font.face;
    out[0] = static_cast<double>(font.size);
    out[1] = font.weight;
    out[2] = font.charset;
    out[3] = font.italic;
    out[4] = font.underline;
    out[5] = font.strikethrough;
    return web->face.c_str();
}

EMSCRIPTEN_KEEPALIVE void spectrel2_set_scale_font(WebControl* web, const char* face, double size, int weight,
                                                   int charset, int italic, int underline, int strikethrough) {
    spectrel2::ScaleFontInfo font;
    font.face = face;
    int64_t tenThousandths = 0;
    font.size = AsInteger(size, tenThousandths) ? tenThousandths : 0;
    font.weight = static_cast<int16_t>(weight);
    font.charset = static_cast<int16_t>(charset);
    font.italic = italic != 0;
    font.underline = underline != 0;
    font.strikethrough = strikethrough != 0;
    web->control.SetScaleFont(font);
}

EMSCRIPTEN_KEEPALIVE void spectrel2_set_format(WebControl* web, int32_t frequency, int32_t channels) {
    web->control.SetFormat(frequency, channels);
}

// Room for the next block of `count` samples (the package bounds `count`).
EMSCRIPTEN_KEEPALIVE int16_t* spectrel2_sample_buffer(WebControl* web, std::size_t count) {
    web->samples.resize(count);
    return web->samples.data();
}

// Sends the first `count` samples of the sample buffer.
EMSCRIPTEN_KEEPALIVE void spectrel2_send(WebControl* web, std::size_t count) {
    const std::size_t n = count < web->samples.size() ? count : web->samples.size();
    web->control.Send(std::span<const int16_t>(web->samples.data(), n));
}

EMSCRIPTEN_KEEPALIVE void spectrel2_tick(WebControl* web) { web->control.Tick(); }

EMSCRIPTEN_KEEPALIVE int spectrel2_animation_pending(const WebControl* web) {
    return web->control.AnimationPending() ? 1 : 0;
}

// The frame at width × height as RGBA rows from the top, or null where
// CaptureFrame gives none.
EMSCRIPTEN_KEEPALIVE const uint8_t* spectrel2_capture(WebControl* web, int32_t width, int32_t height) {
    const spectrel2::Frame frame = web->control.CaptureFrame(width, height);
    if (frame.rgb.empty()) return nullptr;
    const std::size_t pixels = frame.rgb.size() / 3;
    web->rgba.resize(pixels * 4);
    RgbToRgba(frame.rgb.data(), web->rgba.data(), pixels);
    return web->rgba.data();
}

// 1 and the signal under (x, y) in out[0..1], or 0 where MapPointer gives none.
EMSCRIPTEN_KEEPALIVE int spectrel2_map_pointer(const WebControl* web, int32_t width, int32_t height, int32_t x,
                                               int32_t y, int32_t* out) {
    const auto value = web->control.MapPointer(width, height, x, y);
    if (!value) return 0;
    out[0] = value->xValue;
    out[1] = value->yValue;
    return 1;
}

// The status of saving into the settings buffer (SettingsStatus's value).
EMSCRIPTEN_KEEPALIVE int spectrel2_save_settings(WebControl* web) {
    return static_cast<int>(web->control.SaveSettings(web->settings));
}

EMSCRIPTEN_KEEPALIVE const uint8_t* spectrel2_settings_data(const WebControl* web) { return web->settings.data(); }
EMSCRIPTEN_KEEPALIVE std::size_t spectrel2_settings_size(const WebControl* web) { return web->settings.size(); }

// Room for `size` bytes to load (the package bounds `size`).
EMSCRIPTEN_KEEPALIVE uint8_t* spectrel2_settings_buffer(WebControl* web, std::size_t size) {
    web->settings.resize(size);
    return web->settings.data();
}

// Loads the settings buffer; SettingsStatus's value.
EMSCRIPTEN_KEEPALIVE int spectrel2_load_settings(WebControl* web) {
    return static_cast<int>(web->control.LoadSettings(std::span<const uint8_t>(web->settings)));
}

}  // extern "C"
