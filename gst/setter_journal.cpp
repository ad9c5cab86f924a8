/*
 * Keeps a list of setter calls and settings loads and carries them out again on another control.
 * Record holds at most one step per property, and since a load has a null property, a later load
 * likewise replaces an earlier one.
 */
#include "gst/setter_journal.hpp"

#include <algorithm>

namespace spectrel2::gst {

void SetterJournal::Record(Step step) {
    // A setter called again counts where it was called last.
    std::erase_if(steps_, [&](const Step& s) { return s.property == step.property; });
    steps_.push_back(std::move(step));
}

void SetterJournal::SetProperty(const PropertyInfo& property, int64_t value) { Record({&property, value, {}, {}}); }

void SetterJournal::SetScaleFont(const ScaleFontInfo& font) {
    // Without a font property in the catalogue nothing is recorded.
    const PropertyInfo* property = nullptr;
    for (const PropertyInfo& p : Properties())
        if (p.type == PropertyType::Font) property = &p;
    if (property) Record({property, 0, font, {}});
}

void SetterJournal::LoadedSettings(const std::string& path) { Record({nullptr, 0, {}, path}); }

SettingsStatus SetterJournal::Replay(Control& control) const {
    SettingsStatus status = SettingsStatus::Ok;
    for (const Step& step : steps_) {
        if (!step.property) {
            const SettingsStatus loaded = control.LoadSettingsFile(step.settingsFile);
            // A failed load does not end the replay: later steps still run, and the first failure
            // is what is returned.
            if (status == SettingsStatus::Ok) status = loaded;
        } else if (step.property->type == PropertyType::Font) {
            control.SetScaleFont(step.font);
        } else {
            control.SetProperty(step.property->name, step.value);
        }
    }
    return status;
}

}  // namespace spectrel2::gst
