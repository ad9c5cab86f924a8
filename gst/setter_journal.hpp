#pragma once

// What a host did to its control's properties, so that a new stream can start
// from a control made the same way. A control's state after its setters
// depends on their order (a new transform size fills the buffers for the type
// set before it), so each setter is kept in the order of its last call, and
// a settings file loaded at the start in its place among them.

#include <cstdint>
#include <string>
#include <vector>

#include "spectrel2/control.hpp"
#include "spectrel2/properties.hpp"

namespace spectrel2::gst {

class SetterJournal {
public:
    void SetProperty(const PropertyInfo& property, int64_t value);
    void SetScaleFont(const ScaleFontInfo& font);
    // The settings file `path` was loaded.
    void LoadedSettings(const std::string& path);
    // Carries out the setters and loads on `control` (a new one) in order; the
    // status of the first load that failed (Ok when none did).
    SettingsStatus Replay(Control& control) const;

private:
    struct Step {
        const PropertyInfo* property = nullptr;  // null: the settings file
        int64_t value = 0;
        ScaleFontInfo font;
        std::string settingsFile;
    };
    void Record(Step step);
    std::vector<Step> steps_;
};

}  // namespace spectrel2::gst
