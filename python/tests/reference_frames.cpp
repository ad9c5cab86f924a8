// The frames and saved settings of a control driven from C++, for the Python
// tests to compare with: reads raw 16-bit samples, sends them a block of
// WindowArraySize frames at a time with a tick and a capture after each, and
// writes the captures one after another and the saved property set.
//
//   reference_frames SAMPLES RATE CHANNELS WIDTH HEIGHT FRAMES SETTINGS [Name=value...]

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "spectrel2/control.hpp"

int main(int argc, char** argv) {
    if (argc < 8) {
        std::fputs("usage: reference_frames SAMPLES RATE CHANNELS WIDTH HEIGHT FRAMES SETTINGS [Name=value...]\n", stderr);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "reference_frames: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::vector<char> raw{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<int16_t> samples(raw.size() / sizeof(int16_t));
    std::copy(raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(samples.size() * sizeof(int16_t)),
              reinterpret_cast<char*>(samples.data()));
    const int32_t rate = std::stoi(argv[2]), channels = std::stoi(argv[3]);
    const int32_t width = std::stoi(argv[4]), height = std::stoi(argv[5]);

    spectrel2::Control control;
    control.NewSettings();
    for (int i = 8; i < argc; ++i) {
        const std::string setting = argv[i];
        const auto equals = setting.find('=');
        if (equals == std::string::npos ||
            !control.SetProperty(setting.substr(0, equals), std::stoll(setting.substr(equals + 1)))) {
            std::fprintf(stderr, "reference_frames: cannot set %s\n", argv[i]);
            return 1;
        }
    }
    control.SetFormat(rate, channels);
    std::ofstream frames(argv[6], std::ios::binary);
    const auto block = static_cast<std::size_t>(control.WindowArraySize() * channels);
    for (std::size_t at = 0; at + block <= samples.size(); at += block) {
        control.Send({samples.data() + at, block});
        control.Tick();
        const spectrel2::Frame frame = control.CaptureFrame(width, height);
        frames.write(reinterpret_cast<const char*>(frame.rgb.data()), static_cast<std::streamsize>(frame.rgb.size()));
    }
    std::vector<uint8_t> settings;
    if (control.SaveSettings(settings) != spectrel2::SettingsStatus::Ok) return 1;
    std::ofstream(argv[7], std::ios::binary)
        .write(reinterpret_cast<const char*>(settings.data()), static_cast<std::streamsize>(settings.size()));
    return frames ? 0 : 1;
}
