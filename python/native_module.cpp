// The native half of the Python module spectrel2: the control and the
// render command's pipeline, with the interpreter's lock released while they
// work. The Pythonic surface (attributes, enumerations, exceptions) is made in
// spectrel2/__init__.py from the property catalogue this module hands over.

#include <malloc.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "apps/spectrel2/audio_source.hpp"
#include "apps/spectrel2/control_host.hpp"
#include "apps/spectrel2/frame_stream.hpp"
#include "apps/spectrel2/media_source.hpp"
#include "apps/spectrel2/options.hpp"
#include "apps/spectrel2/output_check.hpp"
#include "apps/png/png_encoding.hpp"
#include "apps/spectrel2/render_job.hpp"
#include "apps/spectrel2/work_pool.hpp"
#include "spectrel2/control.hpp"
#include "spectrel2/properties.hpp"

namespace py = pybind11;

namespace spectrel2::python {
namespace {

// Typed int64_t so that products with the array's dimensions are 64-bit; it serves both as the
// last dimension of a frame and as the byte step from one pixel to the next.
constexpr int64_t kRgbChannels = 3;

// The frame's pixels as a (height, width, 3) array that owns them: no copy.
py::array FrameArray(Frame frame) {
    // An empty buffer counts as a frame that could not be allocated: pybind11 turns std::bad_alloc
    // into Python's MemoryError.
    if (frame.rgb.empty()) throw std::bad_alloc();
    // Moving the vector to the heap keeps its pixel buffer where it is, so the array can point
    // straight at it. Until the capsule exists the unique_ptr owns the vector and frees it if
    // making the capsule throws.
    auto pixels = std::make_unique<std::vector<uint8_t>>(std::move(frame.rgb));
    uint8_t* data = pixels->data();
    py::capsule owner(pixels.get(), [](void* p) { delete static_cast<std::vector<uint8_t>*>(p); });
    // From here the capsule alone deletes the vector, when the last array or view that refers to
    // it goes. Releasing earlier would leak the pixels if the capsule failed, and not releasing
    // would free them twice.
    pixels.release();
    const py::ssize_t width = frame.width, height = frame.height;
    // Rows are tightly packed: for a width of 640 the strides are 1920, 3 and 1 bytes, so the
    // green byte of pixel x = 5 in row y = 2 lies at 2 * 1920 + 5 * 3 + 1 = 3856. Passing the
    // owner as the base is what stops pybind11 from copying the data.
    return py::array_t<uint8_t>({height, width, py::ssize_t{kRgbChannels}},
                                {width * kRgbChannels, py::ssize_t{kRgbChannels}, py::ssize_t{1}}, data, owner);
}

// Builds new dictionaries on each call, so a caller that changes them does not alter the
// catalogue. The string keys are the contract with the Python side: renaming one here breaks its
// reader there.
py::list PropertyCatalogue() {
    py::list rows;
    for (const PropertyInfo& info : Properties()) {
        py::dict row;
        row["name"] = std::string(info.name);
        row["type"] = std::string(PropertyTypeName(info.type));
        // None marks a property that has no enumeration; the others name theirs, and that name is
        // the one to look up in EnumerationCatalogue. The explicit py::object gives both branches
        // of the conditional a common type.
        row["enumeration"] = info.enumeration ? py::object(py::str(std::string(info.enumeration->name))) : py::none();
        row["writable"] = info.writable;
        row["saved"] = info.saved;
        row["default"] = info.defaultValue;
        row["minimum"] = info.minimum;
        row["maximum"] = info.maximum;
        rows.append(row);
    }
    return rows;
}

// Gives a list of (enumeration name, [(member name, value), ...]), with lists instead of
// dictionaries, so members that share a value or a name would all be kept, in the catalogue's
// order.
py::list EnumerationCatalogue() {
    py::list enumerations;
    for (const Enumeration& enumeration : Enumerations()) {
        py::list members;
        for (const EnumerationMember& member : enumeration.members) {
            members.append(py::make_tuple(std::string(member.name), member.value));
        }
        enumerations.append(py::make_tuple(std::string(enumeration.name), members));
    }
    return enumerations;
}

// Settings calls return a status to Python as a bare integer, and this table gives those integers
// their names. A status added to the enumeration needs a row here and a larger array size, or
// Python receives a number it has no name for.
constexpr std::array<std::pair<const char*, SettingsStatus>, 8> kStatuses{{
    {"Ok", SettingsStatus::Ok},
    {"Unreadable", SettingsStatus::Unreadable},
    {"Invalid", SettingsStatus::Invalid},
    {"Unwritable", SettingsStatus::Unwritable},
    {"Unsavable", SettingsStatus::Unsavable},
    {"NotCompound", SettingsStatus::NotCompound},
    {"Unavailable", SettingsStatus::Unavailable},
    {"OutOfMemory", SettingsStatus::OutOfMemory},
}};

using FontTuple = std::tuple<std::string, int64_t, int16_t, int16_t, bool, bool, bool>;

// One control, used from any Python thread but by one at a time: the lock is
// taken with the interpreter's lock released, so a caller waiting for the
// control never holds up the one using it.
class PythonControl {
public:
    // Runs the work on the control and returns its result by value, made while the mutex is still
    // held. Destruction runs backwards: the mutex is unlocked before the interpreter's lock is
    // taken again, so no thread waits for the interpreter while holding the control. The work must
    // not touch Python objects, nor call Locked on the same control, as the mutex is not
    // recursive.
    template <typename Work>
    auto Locked(Work&& work) {
        py::gil_scoped_release released;
        std::lock_guard lock(mutex_);
        return work(control_);
    }

private:
    // The interpreter's lock cannot guard the control, because Locked gives it up before the work
    // starts; this mutex alone keeps two calls from overlapping.
    std::mutex mutex_;
    Control control_;
};

// With c_style and no forcecast, pybind11 copies a strided array into contiguous order and refuses
// one whose type does not convert to int16 without loss, such as floats.
void Send(PythonControl& self, const py::array_t<int16_t, py::array::c_style>& samples) {
    // Counts the elements of all dimensions: an array of shape (4, 2) becomes a block of 8
    // samples, row after row. The argument keeps the array alive for the call, so the block stays
    // valid while the interpreter's lock is released.
    const std::span<const int16_t> block(samples.data(), static_cast<std::size_t>(samples.size()));
    self.Locked([&](Control& c) { c.Send(block); });
}

// Only the capture runs in Locked; the array is made after it returns, since creating Python
// objects needs the interpreter's lock. A capture that yields no pixels surfaces as MemoryError
// from FrameArray.
py::array Capture(PythonControl& self, int32_t width, int32_t height) {
    Frame frame = self.Locked([&](Control& c) { return c.CaptureFrame(width, height); });
    return FrameArray(std::move(frame));
}

py::tuple SaveSettings(PythonControl& self, bool clearDirty) {
    // The control writes into a plain vector because a Python bytes object cannot be made without
    // the interpreter's lock; the copy into one follows once Locked has returned.
    std::vector<uint8_t> bytes;
    const auto status = self.Locked([&](Control& c) {
        return c.SaveSettings(bytes, clearDirty ? AfterSave::ClearDirty : AfterSave::KeepDirty);
    });
    return py::make_tuple(static_cast<int>(status),
                          py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

int LoadSettings(PythonControl& self, const py::buffer& data) {
    // Holds the exporter's buffer until the function returns, so a bytearray, for one, cannot be
    // resized while the control reads it without the interpreter's lock.
    const py::buffer_info info = data.request();
    // The size counts items, not bytes: a buffer of 10 two-byte items is passed on as 20 bytes.
    const std::span<const uint8_t> bytes(static_cast<const uint8_t*>(info.ptr),
                                         static_cast<std::size_t>(info.size * info.itemsize));
    return static_cast<int>(self.Locked([&](Control& c) { return c.LoadSettings(bytes); }));
}

// Arguments are converted to C++ values before each lambda runs and results to Python objects
// after it returns, both with the interpreter's lock held; this is why the work inside Locked can
// use names and paths freely.
void RegisterControl(py::module_& m) {
    py::class_<PythonControl>(m, "NativeControl")
        .def(py::init<>())
        .def("property", [](PythonControl& self, const std::string& name) {
            return self.Locked([&](Control& c) { return c.Property(name); });
        })
        .def("set_property", [](PythonControl& self, const std::string& name, int64_t value) {
            return self.Locked([&](Control& c) { return c.SetProperty(name, value); });
        })
        .def("scale_font", [](PythonControl& self) {
            const ScaleFontInfo f = self.Locked([](Control& c) { return c.ScaleFont(); });
            return FontTuple{f.face, f.size, f.weight, f.charset, f.italic, f.underline, f.strikethrough};
        })
        .def("set_scale_font", [](PythonControl& self, const FontTuple& f) {
            // The tuple carries no field names, so the order here, in FontTuple and in the getter
            // above must stay the same. Swapping two fields of one type, such as italic and
            // underline, would still compile.
            const auto& [face, size, weight, charset, italic, underline, strikethrough] = f;
            const ScaleFontInfo font{face, size, weight, charset, italic, underline, strikethrough};
            self.Locked([&](Control& c) { c.SetScaleFont(font); });
        })
        .def("set_format", [](PythonControl& self, int32_t rate, int32_t channels) {
            self.Locked([&](Control& c) { c.SetFormat(rate, channels); });
        })
        .def("send", &Send)
        .def("tick", [](PythonControl& self) { self.Locked([](Control& c) { c.Tick(); }); })
        .def("animation_pending",
             [](PythonControl& self) { return self.Locked([](Control& c) { return c.AnimationPending(); }); })
        .def("capture", &Capture)
        .def("map_pointer",
             [](PythonControl& self, int32_t width, int32_t height, int32_t x,
                int32_t y) -> std::optional<std::pair<int32_t, int32_t>> {
                 const auto value = self.Locked([&](Control& c) { return c.MapPointer(width, height, x, y); });
                 // A pointer position without a value becomes None in Python, and any other
                 // becomes the pair (x value, y value).
                 if (!value) return std::nullopt;
                 return std::pair{value->xValue, value->yValue};
             })
        .def("new_settings", [](PythonControl& self) { self.Locked([](Control& c) { c.NewSettings(); }); })
        .def("is_dirty", [](PythonControl& self) { return self.Locked([](Control& c) { return c.IsDirty(); }); })
        .def("save_settings", &SaveSettings)
        .def("load_settings", &LoadSettings)
        .def("save_settings_file",
             [](PythonControl& self, const std::string& path, bool clearDirty) {
                 return static_cast<int>(self.Locked([&](Control& c) {
                     return c.SaveSettingsFile(path, clearDirty ? AfterSave::ClearDirty : AfterSave::KeepDirty);
                 }));
             })
        .def("load_settings_file", [](PythonControl& self, const std::string& path) {
            return static_cast<int>(self.Locked([&](Control& c) { return c.LoadSettingsFile(path); }));
        });
}

// Encodes with the interpreter's lock released, on memory the argument keeps alive, and then
// copies the file into a bytes object.
py::bytes Png(const py::array_t<uint8_t, py::array::c_style>& rgb) {
    // The number of dimensions is tested first because asking a flatter array for its third
    // dimension would itself raise, with a less helpful message.
    if (rgb.ndim() != 3 || rgb.shape(2) != kRgbChannels) throw py::value_error("an RGB frame is (height, width, 3)");
    const auto height = static_cast<int32_t>(rgb.shape(0)), width = static_cast<int32_t>(rgb.shape(1));
    std::vector<uint8_t> png;
    bool ok = false;
    {
        py::gil_scoped_release released;
        ok = app::StillPng({rgb.data(), static_cast<std::size_t>(rgb.size())}, width, height,
                           app::RowCompression::Runs, png);
    }
    if (!ok) throw std::bad_alloc();
    return {reinterpret_cast<const char*>(png.data()), png.size()};
}

// What render and frames take: the look as a settings file (bare or
// compound) and the frame size; the rest as the command line gives it.
struct Job {
    // RegisterControl's module initialiser fills these fields by position, so their order must
    // match the braces in the Job constructor binding.
    std::string input;
    std::string settingsFile;
    int32_t width = 0;
    int32_t height = 0;
    // The look's type also picks how the animation's rows are packed.
    int32_t visType = vtFFTNormal;
    std::optional<double> seconds;
    std::optional<int64_t> maxFrames;

    // Sets what a render to files and a frame iterator have in common; Render adds the frame rate
    // and the output paths to its own copy.
    app::Options Options() const {
        app::Options options;
        options.inputs = {input};
        options.control.settingsFile = settingsFile;
        options.control.width = width;
        options.control.height = height;
        options.control.visType = visType;
        options.durationSeconds = seconds;
        options.maxFrames = maxFrames;
        options.quiet = true;
        return options;
    }
};

// A render that cannot start or fails: the message says why.
struct RenderFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Thrown through the render when the progress callback raised; the Python
// error waits in the caller's hands, to be raised once the render is undone.
struct CallbackRaised {};

// The opener returns either a source or a message. The same time limit given here to the decoder
// also stands in the options as the duration, so both must come from the one job.
std::unique_ptr<app::AudioSource> Open(const Job& job) {
    auto opened = app::OpenAudio(job.input, app::DecodeChoice{{}, job.seconds});
    if (auto* error = std::get_if<std::string>(&opened)) throw RenderFailure(*error);
    return std::move(std::get<std::unique_ptr<app::AudioSource>>(opened));
}

// Both Render and FrameIterator call this before opening the input, so a bad look is reported
// without any decoding having started.
void CheckPrepared(const app::Options& options) {
    if (const auto error = app::PrepareSettings(options)) throw RenderFailure(*error);
}

py::dict Render(const Job& job, const app::OutputTargets& targets, std::optional<double> fps, int32_t jobs,
                const py::object& progress) {
    app::Options options = job.Options();
    options.fps = fps;
    options.sequenceDir = targets.sequenceDir;
    options.apngPath = targets.apngPath;
    options.videoPath = targets.videoPath;
    // Declared outside the block below so that the caught Python error outlives the unwinding of
    // the render.
    std::optional<py::error_already_set> raised;
    app::RenderResult result;
    {
        py::gil_scoped_release released;
        try {
            // The command's checks, in its order: the files first, then the look.
            if (auto refusal = app::CheckOutputs(options.inputs, {targets}, {options.control.settingsFile, {}})) {
                throw RenderFailure(*refusal);
            }
            CheckPrepared(options);
            auto source = Open(job);
            // As far as the input announces its length; 0 where it does not (a pipe).
            const int64_t total = app::ExpectedTicks(*source, options);
            constexpr int64_t kSteps = 1000;
            int64_t lastStep = -1;
            const app::TickObserver observer = [&](int64_t done, int64_t frames) {
                // Progress is cut to thousandths: with 6000 ticks expected, ticks 6 to 11 all give
                // step 1 and cause one call. Starting from -1 lets step 0 through. With a total of
                // 0 the divisor is 1, so every new tick is a new step and is reported.
                const int64_t step = done * kSteps / std::max<int64_t>(total, 1);
                if (progress.is_none() || step == lastStep) return;
                lastStep = step;
                // Taken only for a step that is reported; the other ticks return above without
                // waiting for the interpreter.
                py::gil_scoped_acquire acquired;
                try {
                    progress(done, total, frames);
                } catch (py::error_already_set& error) {
                    // Moved out while the interpreter's lock is held. A plain C++ exception then
                    // carries the stop through the render, so no Python error object travels
                    // through code that runs without the lock.
                    raised.emplace(std::move(error));
                    throw CallbackRaised{};
                }
            };
            // A positive number of jobs is taken as given, and zero or less asks for the available
            // cores. A result of 1 reaches the pool as 0, and 4 stays 4.
            const int cores = jobs > 0 ? jobs : app::AvailableCores();
            // Made after the source and the observer and hence destroyed before them, also when
            // the render throws.
            app::WorkerPool pool(cores > 1 ? cores : 0);
            result = app::Render(*source, options, targets, pool, observer);
        } catch (const CallbackRaised&) {
        }
    }
    // Must come before the test of the result: a render stopped by the callback never assigned it,
    // and its default would hide the caller's own exception.
    if (raised) throw std::move(*raised);
    if (!result.ok) throw RenderFailure(result.error);
    py::dict out;
    out["frames"] = result.frames;
    out["ticks"] = result.ticks;
    out["animation_frames"] = result.animationFrames;
    // The cast comes before the division, so 3010 ms gives 3.01 seconds and not 3.
    out["seconds"] = static_cast<double>(result.ticks * app::kTickMs) / app::kMsPerSecond;
    return out;
}

// The frames of a render, one for each next().
class FrameIterator {
public:
    // The checks, the opening and the stream's set-up all run without the interpreter's lock. The
    // exceptions thrown here are plain C++ objects; pybind11 makes Python errors of them only
    // after unwinding has taken the lock back.
    explicit FrameIterator(const Job& job) {
        py::gil_scoped_release released;
        const app::Options options = job.Options();
        CheckPrepared(options);
        source_ = Open(job);
        stream_ = std::make_unique<app::FrameStream>(*source_, options);
        if (!stream_->Ready()) {
            throw py::value_error("cannot render frames of " + std::to_string(job.width) + "x" +
                                  std::to_string(job.height));
        }
    }
    int64_t Frames() const { return stream_->ExpectedFrames(); }
    py::tuple Next() {
        std::optional<app::TimedFrame> next;
        {
            // As in PythonControl, the interpreter's lock goes first and the mutex second. Threads
            // that share one iterator take turns, and each frame goes to just one of them.
            py::gil_scoped_release released;
            std::lock_guard lock(mutex_);
            next = stream_->Next();
        }
        // The stream ends in the same way when it is finished and when it fails, so the failure
        // text decides between a RenderFailure and the normal end of iteration.
        if (!next) {
            if (const std::string failure = stream_->Failure(); !failure.empty()) throw RenderFailure(failure);
            throw py::stop_iteration();
        }
        return py::make_tuple(next->atMs, FrameArray(std::move(next->frame)));
    }

private:
    std::mutex mutex_;
    // The stream works on this source by reference; declared first, the source is destroyed last.
    std::unique_ptr<app::AudioSource> source_;
    std::unique_ptr<app::FrameStream> stream_;
};

// As the render command does for itself: frames of a megabyte or more come
// from the heap and stay there once freed, reusing warm pages instead of
// faulting in fresh mappings for every frame (see apps/spectrel2/main.cpp).
void KeepFrameMemory() {
    // Requests below 32 MiB come from the heap: a 1920 x 1080 RGB frame takes 6220800 bytes and
    // falls well under that. This is also the largest value glibc accepts on 64-bit systems.
    constexpr int kLargestMapThreshold = 32 << 20;
    constexpr int kKeptWhenFreed = 256 << 20;
    // Both settings hold for the whole process, including the interpreter and other extension
    // modules, which is why a caller has to ask for them. Setting either also ends glibc's own
    // adjustment of these thresholds.
    mallopt(M_MMAP_THRESHOLD, kLargestMapThreshold);
    mallopt(M_TRIM_THRESHOLD, kKeptWhenFreed);
}

}  // namespace
}  // namespace spectrel2::python

// The name must equal the extension file's base name, since the interpreter looks for an
// initialiser named after it.
PYBIND11_MODULE(_native, m) {
    using namespace spectrel2;
    using namespace spectrel2::python;
    m.doc() = "The Spectrel2 control and its render pipeline (see the package spectrel2).";
    m.attr("MAX_SIDE") = kMaxCaptureSide;
    m.attr("MAX_PIXELS") = kMaxCapturePixels;
    m.attr("TICK_MS") = app::kTickMs;
    m.def("properties", &PropertyCatalogue, "Every property's row of the catalogue, in the interface's order.");
    m.def("enumerations", &EnumerationCatalogue, "Every enumeration with its members' names and values.");
    m.def("settings_statuses", [] {
        py::list statuses;
        for (const auto& [name, status] : kStatuses) statuses.append(py::make_tuple(name, static_cast<int>(status)));
        return statuses;
    });
    RegisterControl(m);
    // Python sees RenderFailure as RenderError, which handlers for RuntimeError also catch. Errors
    // thrown as py::value_error or std::bad_alloc keep their own Python types.
    py::register_exception<RenderFailure>(m, "RenderError", PyExc_RuntimeError);
    m.def("keep_frame_memory", &KeepFrameMemory,
          "Keeps freed frame memory in this process's heap, as the render command does: faster "
          "renders, at the price of up to 256 MiB kept.");
    m.def("png", &Png, "A PNG file of a (height, width, 3) uint8 frame.");
    py::class_<Job>(m, "Job")
        .def(py::init([](std::string input, std::string settings, int32_t width, int32_t height, int32_t visType,
                         std::optional<double> seconds, std::optional<int64_t> maxFrames) {
                 // No argument has a default, so Python has to pass all seven; None for the
                 // seconds or the frame limit leaves that optional empty.
                 return Job{std::move(input), std::move(settings), width, height, visType, seconds, maxFrames};
             }),
             py::arg("input"), py::arg("settings"), py::arg("width"), py::arg("height"), py::arg("vis_type"),
             py::arg("seconds"), py::arg("max_frames"));
    m.def(
        "render",
        [](const Job& job, std::string frames_dir, std::string apng, std::string video, std::optional<double> fps,
           int32_t jobs, const py::object& progress) {
            return Render(job, {std::move(frames_dir), std::move(apng), std::move(video)}, fps, jobs, progress);
        },
        py::arg("job"), py::arg("frames_dir"), py::arg("apng"), py::arg("video"), py::arg("fps"), py::arg("jobs"),
        py::arg("progress"));
    // The object is its own iterator, so it can be walked once: a second loop over it goes on
    // where the first one stopped.
    py::class_<FrameIterator>(m, "FrameIterator")
        .def(py::init<const Job&>())
        .def("__len__", &FrameIterator::Frames)
        .def("__iter__", [](py::object self) { return self; })
        .def("__next__", &FrameIterator::Next);
}
