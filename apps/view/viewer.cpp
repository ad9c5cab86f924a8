/*
 * Shows sound as it is heard, or as it is recorded, in an X window. RunView parses the arguments
 * and hands the options to Run, which opens a Feed for the sound, a TopLevel for the window and a
 * Control that draws inside it. One loop on the calling thread then moves blocks of samples from
 * the feed to the control, sleeps in poll on the two X connections, and turns keys and resizes
 * into calls on the control. Playing and recording go on in threads behind the feed, so a slow
 * picture does not hold up the sound.
 */
#include "apps/view/viewer.hpp"

#include <poll.h>
#include <signal.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <variant>

#include "apps/spectrel2/audio_source.hpp"
#include "apps/spectrel2/control_host.hpp"
#include "apps/spectrel2/media_source.hpp"
#include "apps/view/sound.hpp"
#include "apps/view/view_options.hpp"
#include "apps/png/png_file.hpp"
#include "spectrel2/control.hpp"

namespace spectrel2::view {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kExitOk = 0, kExitFailure = 1, kExitUsage = 2;
// A new block every refresh period, as the render command sends them.
constexpr auto kBlockPeriod = 30ms;
// A block this close to its time goes in when the control's tick wakes the
// loop anyway: one wake-up per period for both.
constexpr auto kBlockSlack = 15ms;
// Cycle uses these as its modulus, so the keys keep each setting between 0 and its count minus 1.
constexpr int32_t kTypeCount = 6, kWindowCount = 5, kBorderCount = 4;
// The n and N keys move by a factor of 4 between these limits: 64, 256, 1024, 4096, 16384. From
// 2048 the clamp shows: n gives 8192, then 16384, and N from there gives 4096.
constexpr int32_t kSmallestTransform = 64, kLargestTransform = 16384;
constexpr int32_t kRangeStep = 10;  // percent

// The viewer's own top-level window on its own connection: the keys, the
// size and the close button are its business; the control lives inside.
class TopLevel {
public:
    // xcb_connect returns a connection object even when it fails, so the error is asked for
    // separately and the object is released in that case too. On success the new TopLevel owns the
    // connection.
    static std::unique_ptr<TopLevel> Open(int32_t width, int32_t height, const std::string& title) {
        int screenNumber = 0;
        xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(connection)) {
            xcb_disconnect(connection);
            return nullptr;
        }
        return std::make_unique<TopLevel>(Key{}, connection, screenNumber, width, height, title);
    }
    // make_unique needs a public constructor; since only TopLevel can create a Key, Open stays the
    // only way in.
    struct Key {
    private:
        friend class TopLevel;
        explicit Key() = default;
    };
    TopLevel(Key, xcb_connection_t* connection, int screenNumber, int32_t width, int32_t height,
             const std::string& title)
        : connection_(connection) {
        auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
        // The DISPLAY setting may name a screen other than the first; the iterator is walked to
        // the one xcb_connect reported.
        for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
        const xcb_screen_t& screen = *screens.data;
        window_ = xcb_generate_id(connection_);
        // X reads the values in the order of the mask's bits, lowest first, so the background
        // pixel must stand before the event mask.
        const uint32_t values[] = {screen.black_pixel,
                                   XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen.root, 0, 0, uint16_t(width),
                          uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen.root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
        const xcb_atom_t protocols = Atom("WM_PROTOCOLS");
        deleteWindow_ = Atom("WM_DELETE_WINDOW");
        // With this protocol announced, the window manager sends a message when the close button
        // is pressed, which Take reports as closed. Without it the manager would typically cut the
        // connection instead.
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, protocols, XCB_ATOM_ATOM, 32, 1,
                            &deleteWindow_);
        SetTitle(title);
        LoadKeyboard();
        xcb_map_window(connection_, window_);
        // xcb only queues requests: unflushed, the map request could sit in the buffer while the
        // loop sleeps.
        xcb_flush(connection_);
    }
    ~TopLevel() { xcb_disconnect(connection_); }
    TopLevel(const TopLevel&) = delete;
    TopLevel& operator=(const TopLevel&) = delete;

    xcb_window_t Id() const { return window_; }
    int Descriptor() const { return xcb_get_file_descriptor(connection_); }
    void SetTitle(const std::string& title) {
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            uint32_t(title.size()), title.data());
        xcb_flush(connection_);
    }

    struct Events {
        std::vector<uint32_t> keys;  // keysyms, in order
        std::optional<std::pair<int32_t, int32_t>> size;
        bool closed = false;  // by its close button
        bool lost = false;    // the connection to the X server broke
    };
    // Empties the event queue without waiting. Keys are all kept, in order, but of several sizes
    // only the last survives, so a drag of the window's edge costs one resize per pass.
    Events Take() {
        Events events;
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            // The top bit marks an event sent by another client, as the window manager's close
            // message is: 33 arrives as 161, and the mask brings it back to 33,
            // XCB_CLIENT_MESSAGE.
            switch (event->response_type & 0x7F) {
            case XCB_KEY_PRESS: {
                const auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
                events.keys.push_back(KeySym(key->detail, key->state & XCB_MOD_MASK_SHIFT));
                break;
            }
            case XCB_CONFIGURE_NOTIFY: {
                const auto* c = reinterpret_cast<xcb_configure_notify_event_t*>(event);
                events.size = {c->width, c->height};
                break;
            }
            case XCB_CLIENT_MESSAGE: {
                const auto* m = reinterpret_cast<xcb_client_message_event_t*>(event);
                if (m->data.data32[0] == deleteWindow_) events.closed = true;
                break;
            }
            default:
                break;
            }
            // Each event xcb returns is allocated with malloc and belongs to the caller.
            std::free(event);
        }
        // A null event means either an empty queue or a broken connection; only this question
        // tells them apart.
        if (xcb_connection_has_error(connection_)) events.lost = true;
        return events;
    }

private:
    // Waits for the server's answer. The 0 asks it to create the atom if the name is new; no reply
    // gives XCB_NONE.
    xcb_atom_t Atom(const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
        std::free(reply);
        return atom;
    }

    // The core keyboard map: per key code, its symbols without and with shift.
    void LoadKeyboard() {
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        firstKey_ = setup->min_keycode;
        const uint8_t count = uint8_t(setup->max_keycode - setup->min_keycode + 1);
        xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
            connection_, xcb_get_keyboard_mapping(connection_, firstKey_, count), nullptr);
        // Without a reply the table stays empty and KeySym returns 0 for every key: the window
        // still works, by its close button alone.
        if (!reply) return;
        perKey_ = reply->keysyms_per_keycode;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
        symbols_.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(reply));
        std::free(reply);
    }
    uint32_t KeySym(xcb_keycode_t code, bool shifted) const {
        // The table is flat, perKey_ entries for each code. With a first code of 8 and 7 symbols
        // per key, code 24 starts at 16 * 7 = 112: its plain symbol is there and its shifted one
        // at 113. A code below the first wraps to a huge index here and is turned away on the next
        // line.
        const std::size_t at = std::size_t(code - firstKey_) * perKey_;
        if (code < firstKey_ || at >= symbols_.size()) return 0;
        const uint32_t plain = symbols_[at];
        const uint32_t withShift = perKey_ > 1 && at + 1 < symbols_.size() ? symbols_[at + 1] : 0;
        if (!shifted) return plain;
        // A letter without a shifted symbol of its own is its capital.
        if (withShift == 0 && plain >= 'a' && plain <= 'z') return plain - 'a' + 'A';
        // A key with no shifted symbol keeps its plain one, so Escape still quits with shift held.
        return withShift ? withShift : plain;
    }

    xcb_connection_t* connection_;
    xcb_window_t window_ = 0;
    xcb_atom_t deleteWindow_ = XCB_NONE;
    xcb_keycode_t firstKey_ = 0;
    uint8_t perKey_ = 0;
    std::vector<xcb_keysym_t> symbols_;
};

// The keysym for Escape. Printable Latin-1 characters have keysyms equal to their character codes,
// which is why the other keys can be written as character literals.
constexpr uint32_t kEscape = 0xFF1B;

// Adding count before the step keeps the sum from going negative when stepping back: with 6
// values, 0 and -1 give (0 + 6 - 1) % 6 = 5, and 5 and +1 give 12 % 6 = 0.
int32_t Cycle(int32_t value, int32_t count, int32_t step) { return ((value % count) + count + step) % count; }

// What each key does to the control, one row per key.
struct KeyAction {
    uint32_t key;
    void (*apply)(Control&);
};
// Upper and lower case are separate rows because KeySym has already applied shift. The r key stops
// one step above the grid's minimum: with a minimum of 0, a maximum of 20 goes to 10 and stays
// there, so the range never closes by this key.
constexpr std::array kKeys{
    KeyAction{'v', [](Control& c) { c.SetVisType(Cycle(c.VisType(), kTypeCount, 1)); }},
    KeyAction{'V', [](Control& c) { c.SetVisType(Cycle(c.VisType(), kTypeCount, -1)); }},
    KeyAction{'w', [](Control& c) { c.SetWindowFFTType(Cycle(c.WindowFFTType(), kWindowCount, 1)); }},
    KeyAction{'n', [](Control& c) { c.SetWindowArraySize(std::min(c.WindowArraySize() * 4, kLargestTransform)); }},
    KeyAction{'N', [](Control& c) { c.SetWindowArraySize(std::max(c.WindowArraySize() / 4, kSmallestTransform)); }},
    KeyAction{'g', [](Control& c) { c.SetGridVisible(!c.GridVisible()); }},
    KeyAction{'x', [](Control& c) { c.SetScaleXVisible(!c.ScaleXVisible()); }},
    KeyAction{'y', [](Control& c) { c.SetScaleYVisible(!c.ScaleYVisible()); }},
    KeyAction{'b', [](Control& c) { c.SetBorderStyle(Cycle(c.BorderStyle(), kBorderCount, 1)); }},
    KeyAction{'r', [](Control& c) { c.SetGridYMax(std::max(c.GridYMax() - kRangeStep, c.GridYMin() + kRangeStep)); }},
    KeyAction{'R', [](Control& c) { c.SetGridYMax(c.GridYMax() + kRangeStep); }},
};

// Writes the control's current frame as the next free viewNNN.png in `dir`.
std::optional<std::string> WriteSnapshot(Control& control, int32_t width, int32_t height, const std::string& dir) {
    const Frame frame = control.CaptureFrame(width, height);
    // No picture to save; the caller reports the missing path.
    if (frame.rgb.empty()) return std::nullopt;
    std::vector<uint32_t> pixels(std::size_t(frame.width) * std::size_t(frame.height));
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        // Packs three bytes into 0x00RRGGBB: 255, 128, 0 becomes 0xFF8000.
        pixels[i] = uint32_t(frame.rgb[3 * i]) << 16 | uint32_t(frame.rgb[3 * i + 1]) << 8 | frame.rgb[3 * i + 2];
    }
    std::error_code ignored;
    // The overload with an error code does not throw, so a directory that cannot be made does not
    // end the viewer.
    std::filesystem::create_directories(dir, ignored);
    // Takes the lowest free number, so a gap left by a deleted file is filled again. %03d is a
    // minimum width: view001.png, and later view1000.png. With all 9999 taken nothing is written.
    for (int n = 1; n < 10000; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "view%03d.png", n);
        const std::string path = (std::filesystem::path(dir) / name).string();
        if (std::filesystem::exists(path)) continue;
        if (!app::WritePng(path, frame.width, frame.height, pixels)) return std::nullopt;
        return path;
    }
    return std::nullopt;
}

// Run treats the two ends differently: Ended leaves with success, ServerLost with a message and a
// failure code.
enum class FeedState { Running, Ended, ServerLost };

// Where the blocks come from: the file as it is heard, or the latest input.
class Feed {
public:
    virtual ~Feed() = default;
    virtual int32_t Rate() const = 0;
    virtual int32_t Channels() const = 0;
    // The block to show now, and whether the sound goes on.
    virtual FeedState Block(std::span<int16_t> out) = 0;
};

// Playback owns the source it plays and reads it on its own thread, so the picture reads through a
// second source, at the frame playback says is being heard.
class FileFeed final : public Feed {
public:
    FileFeed(std::unique_ptr<Playback> playback, std::unique_ptr<app::AudioSource> reader)
        : playback_(std::move(playback)), reader_(std::move(reader)) {}
    int32_t Rate() const override { return reader_->Rate(); }
    int32_t Channels() const override { return reader_->Channels(); }
    FeedState Block(std::span<int16_t> out) override {
        // The block that starts at the frame being heard.
        reader_->Read(playback_->HeardFrame(), out);
        // The loss is asked for first because Playback also sets its finished flag after a
        // failure; the other order would report a lost server as a normal end.
        if (playback_->ServerLost()) return FeedState::ServerLost;
        return playback_->Finished() ? FeedState::Ended : FeedState::Running;
    }

private:
    std::unique_ptr<Playback> playback_;
    std::unique_ptr<app::AudioSource> reader_;
};

// Live input has no end of its own, so this feed never reports Ended.
class CaptureFeed final : public Feed {
public:
    explicit CaptureFeed(std::unique_ptr<Capture> capture) : capture_(std::move(capture)) {}
    int32_t Rate() const override { return capture_->Format().rate; }
    int32_t Channels() const override { return capture_->Format().channels; }
    FeedState Block(std::span<int16_t> out) override {
        return capture_->Latest(out) ? FeedState::Running : FeedState::ServerLost;
    }

private:
    std::unique_ptr<Capture> capture_;
};

std::variant<std::unique_ptr<Feed>, std::string> OpenFeed(const ViewOptions& options) {
    if (options.capture) {
        // Live input is recorded in SoundFormat's defaults, 44100 frames a second in 2 channels.
        auto capture = Capture::Start(*options.capture, SoundFormat{}, "spectrel2 view");
        if (auto* error = std::get_if<std::string>(&capture)) return *error;
        return std::make_unique<CaptureFeed>(std::move(std::get<0>(capture)));
    }
    // One reader for the sound, one for the picture, each on its own thread
    // and at its own place in the one decoding.
    const app::DecodeChoice channels{options.channels, std::nullopt};
    auto forSound = app::OpenAudio(options.file, channels);
    if (auto* error = std::get_if<std::string>(&forSound)) return *error;
    // The picture's reader must be taken before the next line moves the source into Playback,
    // which leaves forSound holding a null pointer.
    std::unique_ptr<app::AudioSource> forPicture = std::get<0>(forSound)->Share();
    auto playback = Playback::Start(std::move(std::get<0>(forSound)), "spectrel2 view: " + options.file);
    if (auto* error = std::get_if<std::string>(&playback)) return *error;
    return std::make_unique<FileFeed>(std::move(std::get<0>(playback)), std::move(forPicture));
}

std::string Title(const ViewOptions& options) {
    // An empty capture name means the default output's monitor, hence the wording.
    const std::string what = options.capture ? (options.capture->empty() ? "what plays" : *options.capture)
                                             : std::filesystem::path(options.file).filename().string();
    return "spectrel2 view: " + what;
}

// The feed opens first, so a bad file or an absent sound server is reported without a window
// flashing up. A file is therefore already playing while the window is made.
int Run(const ViewOptions& options) {
    auto feed = OpenFeed(options);
    if (auto* error = std::get_if<std::string>(&feed)) {
        std::fprintf(stderr, "spectrel2 view: %s\n", error->c_str());
        return kExitFailure;
    }
    Feed& source = *std::get<0>(feed);
    int32_t width = options.control.width, height = options.control.height;
    auto top = TopLevel::Open(width, height, Title(options));
    if (!top) {
        std::fprintf(stderr, "spectrel2 view: no X display (is DISPLAY set?)\n");
        return kExitFailure;
    }
    // Declared after the top-level window and so destroyed before it: the control lives inside
    // that window.
    Control control;
    app::ApplySettings(control, options.control);
    control.SetFormat(source.Rate(), source.Channels());
    if (!control.ActivateInWindow({top->Id(), {}}, {0, 0, width, height})) {
        std::fprintf(stderr, "spectrel2 view: the control cannot be shown in the window\n");
        return kExitFailure;
    }
    // The signal under the pointer, in the title.
    const std::string title = Title(options);
    control.ConnectMouseEvents([&top, &control, &title](const MouseEvent& e) {
        if (e.kind != MouseEventKind::Move) return;
        const char* unit = control.VisType() == vtAnalog ? "sample %d, %d dB" : "%d Hz, %d dB";
        char reading[64];
        std::snprintf(reading, sizeof reading, unit, e.xValue, e.yValue);
        // Built from the fixed base title each time, so readings replace one another instead of
        // piling up.
        top->SetTitle(title + " (" + reading + ")");
    });
    std::vector<int16_t> block, lastSent;
    const char* lost = nullptr;  // the server that went away mid-run
    const auto start = Clock::now();
    // Due at once: the first pass sends a block before it ever sleeps.
    auto nextBlock = start;
    for (;;) {
        const auto now = Clock::now();
        if (options.seconds && now - start >= std::chrono::duration<double>(*options.seconds)) break;
        if (now + kBlockSlack >= nextBlock) {
            // Sized anew each time, since the n and N keys change the transform: 2048 frames in 2
            // channels take 4096 samples.
            block.resize(std::size_t(control.WindowArraySize()) * std::size_t(source.Channels()));
            const FeedState state = source.Block(block);
            if (state == FeedState::Ended) break;
            if (state == FeedState::ServerLost) {
                lost = "the sound server";
                break;
            }
            // A block like the last one sent changes nothing the control
            // shows: silence or a paused source leave the picture at rest.
            if (block != lastSent) {
                control.Send(block);
                lastSent = block;
            }
            // Stepping from the due time, not from now, keeps the average rate: a block due at 100
            // ms but sent at 90 is followed by one due at 130. After a stall until 200 ms the next
            // is due at 200, so missed blocks are dropped, not sent in a burst.
            nextBlock = std::max(nextBlock + kBlockPeriod, now);
        }
        // Sleep until the next block is late or either connection has news
        // (the ticks come every period).
        std::array<pollfd, 2> ready{{{top->Descriptor(), POLLIN, 0}, {control.MessageDescriptor(), POLLIN, 0}}};
        // Rounded up, because a remainder cut to 0 ms would make the loop spin until the time
        // came. The clamp below matters too: poll takes a negative timeout as waiting for ever.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(nextBlock + kBlockSlack - Clock::now()).count();
        poll(ready.data(), ready.size(), int(std::clamp<int64_t>(wait, 0, 1000)));
        // Both connections are served whatever poll returned. Take comes second because setting
        // the title flushes its connection, and xcb may then move events into its own queue, where
        // poll cannot see them.
        control.DispatchPendingMessages();
        TopLevel::Events events = top->Take();
        if (events.lost) {
            lost = "the X server";
            break;
        }
        if (events.closed) break;
        // The X server reports moves with the same event as resizes; only a changed size reaches
        // the control.
        if (events.size && (events.size->first != width || events.size->second != height)) {
            std::tie(width, height) = *events.size;
            control.SetPlacement({0, 0, width, height});
        }
        // A flag rather than an immediate exit, so the other keys of the same batch still count: s
        // and q pressed together save the snapshot and quit.
        bool quit = false;
        for (const uint32_t key : events.keys) {
            if (key == 'q' || key == kEscape) quit = true;
            if (key == 's') {
                const auto written = WriteSnapshot(control, width, height, options.snapshotDir);
                std::printf("%s\n", written ? written->c_str() : "spectrel2 view: the snapshot was not written");
                std::fflush(stdout);
            }
            for (const KeyAction& action : kKeys) {
                if (action.key != key) continue;
                action.apply(control);
                // The analysis may have changed: the next block goes in whatever it holds.
                lastSent.clear();
            }
        }
        if (quit) break;
    }
    control.Deactivate();
    if (lost) {
        std::fprintf(stderr, "spectrel2 view: %s went away\n", lost);
        return kExitFailure;
    }
    return kExitOk;
}

}  // namespace

// Help, version and usage errors are answered before any sound server or display is touched. The
// result is the process's exit code: 0 for a normal end, 1 for a failure while running, 2 for a
// bad command line.
int RunView(const std::string& program, const std::vector<std::string>& args) {
    const ViewParse parsed = ParseViewCommandLine(args);
    switch (parsed.outcome) {
    case app::ParseOutcome::ShowHelp:
        std::fputs(ViewHelpText(program).c_str(), stdout);
        return kExitOk;
    case app::ParseOutcome::ShowVersion:
        std::fputs(app::VersionText().c_str(), stdout);
        return kExitOk;
    case app::ParseOutcome::UsageError:
        std::fprintf(stderr, "%s view: %s\nTry '%s view --help'.\n", program.c_str(), parsed.error.c_str(),
                     program.c_str());
        return kExitUsage;
    case app::ParseOutcome::Run:
        break;
    }
    // A server that goes away while a request is on its way would otherwise
    // end the viewer by SIGPIPE, before it can say which server it was: the
    // write fails instead, and the connection reports the loss.
    signal(SIGPIPE, SIG_IGN);
    return Run(parsed.options);
}

}  // namespace spectrel2::view
