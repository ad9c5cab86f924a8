// The saved property set's loader on arbitrary bytes: whatever loads must
// leave a control whose set saves, loads back and saves to the same bytes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz_support.hpp"
#include "spectrel2/control.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    spectrel2::Control control;
    control.NewSettings();
    const spectrel2::SettingsStatus loaded = control.LoadSettings(std::span(data, size));
    const int32_t n = control.WindowArraySize();
    SPECTREL2_FUZZ_CHECK(n == 64 || n == 256 || n == 1024 || n == 4096 || n == 16384);
    SPECTREL2_FUZZ_CHECK(control.IsDirty() == (loaded != spectrel2::SettingsStatus::Ok));

    std::vector<uint8_t> saved;
    if (control.SaveSettings(saved) != spectrel2::SettingsStatus::Ok) return 0;
    SPECTREL2_FUZZ_CHECK(control.SettingsSize() == saved.size());
    spectrel2::Control copy;
    SPECTREL2_FUZZ_CHECK(copy.LoadSettings(saved) == spectrel2::SettingsStatus::Ok);
    std::vector<uint8_t> again;
    SPECTREL2_FUZZ_CHECK(copy.SaveSettings(again) == spectrel2::SettingsStatus::Ok);
    SPECTREL2_FUZZ_CHECK(again == saved);
    return 0;
}
