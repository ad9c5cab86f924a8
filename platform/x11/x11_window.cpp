#include "platform/x11/x11_window.hpp"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "platform/raster/pixel_ops.hpp"
#include "platform/raster/raster_image.hpp"
#include "platform/raster/raster_surface.hpp"
#include "platform/raster/window_surfaces.hpp"

namespace spectrel2::platform::x11 {

namespace {

// Key and button state in a pointer message's wParam, as the classic window
// system packs it.
namespace key_state {
constexpr WParam LeftButton = 0x0001, RightButton = 0x0002, Shift = 0x0004, Control = 0x0008, MiddleButton = 0x0010;
}  // namespace key_state

constexpr xcb_button_t kLeftButton = 1;

WParam KeyState(uint16_t xState) {
    WParam state = 0;
    if (xState & XCB_KEY_BUT_MASK_SHIFT) state |= key_state::Shift;
    if (xState & XCB_KEY_BUT_MASK_CONTROL) state |= key_state::Control;
    if (xState & XCB_KEY_BUT_MASK_BUTTON_1) state |= key_state::LeftButton;
    // X numbers the middle button 2 and the right button 3.
    if (xState & XCB_KEY_BUT_MASK_BUTTON_2) state |= key_state::MiddleButton;
    if (xState & XCB_KEY_BUT_MASK_BUTTON_3) state |= key_state::RightButton;
    return state;
}

// X geometry: signed 16-bit positions, sides of 1 to 65535 pixels.
int16_t XCoordinate(int32_t v) { return int16_t(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)); }
// X refuses a window with a zero side, so an empty position still gives a 1 × 1 window, while
// BackingSize keeps the image empty and nothing is put on it.
uint16_t XSide(int32_t v) { return uint16_t(std::clamp<int32_t>(v, 1, UINT16_MAX)); }

Size BackingSize(const Rect& position) {
    // Negative sides become 0 and long ones are cut to the image's limit; if the pair is still not
    // a valid image size, the result is 0 × 0.
    const Size size{std::clamp(position.Width(), 0, RasterImage::kMaxSide),
                    std::clamp(position.Height(), 0, RasterImage::kMaxSide)};
    return IsValidImageSize(size.width, size.height) ? size : Size{};
}

}  // namespace

// Puts the backing image on the window: only the rectangle that changed
// since the last put, found against a copy of what the server was given. The
// image is stored column by column; the server takes rows, so the rectangle
// is transposed on its way.
class FramePut {
public:
    FramePut(std::shared_ptr<Display> display, xcb_window_t window, std::shared_ptr<RasterImage> pixels)
        : display_(std::move(display)), window_(window), pixels_(std::move(pixels)) {
        gc_ = xcb_generate_id(Connection());
        xcb_create_gc(Connection(), gc_, window_, 0, nullptr);
        useSharedMemory_ = display_->SharesMemory();
    }
    FramePut(const FramePut&) = delete;
    FramePut& operator=(const FramePut&) = delete;
    ~FramePut() {
        // Has to come first: it may wait for a pending put and it still needs the connection.
        DetachSegment();
        xcb_free_gc(Connection(), gc_);
    }

    bool ThroughSharedMemory() const { return useSharedMemory_; }

    // The window lost what it showed (an exposure): the next put is whole.
    void Forget() { shownValid_ = false; }

    void Put() {
        const int32_t width = pixels_->Width(), height = pixels_->Height();
        if (width == 0 || height == 0) return;
        const std::size_t count = std::size_t(width) * std::size_t(height);
        const std::size_t bytes = count * 4;
        const bool sharedMemory = useSharedMemory_ && EnsureSegment(bytes);
        const std::optional<Rect> changed = TakeChanges(width, height);
        if (!changed) return;
        if (sharedMemory) {
            // The server may still read the last frame from the segment,
            // which keeps that frame outside the rectangle.
            if (putPending_) Synchronise();
            auto* rows = static_cast<uint32_t*>(segment_);
            Transpose(*changed, rows + std::size_t(changed->top) * std::size_t(width) + std::size_t(changed->left),
                      width);
            xcb_shm_put_image(Connection(), window_, gc_, uint16_t(width), uint16_t(height), uint16_t(changed->left),
                              uint16_t(changed->top), uint16_t(changed->Width()), uint16_t(changed->Height()),
                              int16_t(changed->left), int16_t(changed->top), display_->Format().depth,
                              XCB_IMAGE_FORMAT_Z_PIXMAP, 0, segmentId_, 0);
            putPending_ = true;
        } else {
            useSharedMemory_ = false;
            PutInBands(*changed);
        }
        xcb_flush(Connection());
    }

private:
    xcb_connection_t* Connection() const { return display_->Connection(); }

    // The rectangle in which the image differs from what the server was
    // given last (all of it when that is unknown or of another size), with
    // the copy brought up to date; nothing when they are equal.
    std::optional<Rect> TakeChanges(int32_t width, int32_t height) {
        const std::span<const uint32_t> now = pixels_->Pixels();
        if (!shownValid_ || shownSize_ != Size{width, height}) {
            shown_.assign(now.begin(), now.end());
            shownSize_ = {width, height};
            shownValid_ = true;
            return Rect{0, 0, width, height};
        }
        const std::size_t rows = std::size_t(height);
        int32_t left = width, right = 0, top = height, bottom = 0;
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t* a = now.data() + std::size_t(x) * rows;
            const uint32_t* b = shown_.data() + std::size_t(x) * rows;
            if (std::memcmp(a, b, rows * sizeof(uint32_t)) == 0) continue;
            if (left == width) left = x;
            right = x + 1;
            // Only rows outside the rows found so far can widen them.
            int32_t first = 0;
            while (first < top && a[first] == b[first]) ++first;
            top = std::min(top, first);
            int32_t last = height - 1;
            while (last >= bottom && a[last] == b[last]) --last;
            bottom = std::max(bottom, last + 1);
        }
        if (left == width) return std::nullopt;
        std::memcpy(shown_.data() + std::size_t(left) * rows, now.data() + std::size_t(left) * rows,
                    std::size_t(right - left) * rows * sizeof(uint32_t));
        return Rect{left, top, right, bottom};
    }

    // `region` of the image row by row from `out`, rows `rowStride` apart,
    // in the server's byte order.
    void Transpose(const Rect& region, uint32_t* out, int32_t rowStride) const {
        pixels_->ReadRows(region, out, rowStride);
        if (!display_->Format().swapBytes) return;
        for (int32_t y = 0; y < region.Height(); ++y) {
            uint32_t* row = out + std::size_t(y) * std::size_t(rowStride);
            for (int32_t x = 0; x < region.Width(); ++x) row[x] = __builtin_bswap32(row[x]);
        }
    }

    void PutInBands(const Rect& region) {
        const int32_t width = region.Width(), height = region.Height();
        const uint32_t rowBytes = uint32_t(width) * 4;
        const int32_t bandRows = int32_t(std::max<uint32_t>(display_->MaxPutBytes() / rowBytes, 1));
        rows_.resize(std::size_t(width) * std::size_t(height));
        Transpose(region, rows_.data(), width);
        for (int32_t top = 0; top < height; top += bandRows) {
            const int32_t rows = std::min(bandRows, height - top);
            const uint32_t* band = rows_.data() + std::size_t(top) * std::size_t(width);
            xcb_put_image(Connection(), XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_, uint16_t(width), uint16_t(rows),
                          int16_t(region.left), int16_t(region.top + top), 0, display_->Format().depth,
                          rowBytes * uint32_t(rows), reinterpret_cast<const uint8_t*>(band));
        }
    }

    bool EnsureSegment(std::size_t bytes) {
        if (segment_ && segmentBytes_ >= bytes) return true;
        DetachSegment();
        const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (id < 0) return false;
        void* memory = shmat(id, nullptr, 0);
        if (memory == reinterpret_cast<void*>(-1)) {
            shmctl(id, IPC_RMID, nullptr);
            return false;
        }
        segmentId_ = xcb_generate_id(Connection());
        xcb_generic_error_t* error =
            xcb_request_check(Connection(), xcb_shm_attach_checked(Connection(), segmentId_, uint32_t(id), 0));
        // Once both sides are attached, removal only waits for the last detach.
        shmctl(id, IPC_RMID, nullptr);
        if (error) {
            std::free(error);
            shmdt(memory);
            return false;
        }
        segment_ = memory;
        segmentBytes_ = bytes;
        // A new segment holds nothing of the last frame.
        shownValid_ = false;
        return true;
    }

    void DetachSegment() {
        if (!segment_) return;
        // The round trip also clears putPending_, so the first frame in a new segment does not
        // wait for a put from the old one.
        if (putPending_) Synchronise();
        xcb_shm_detach(Connection(), segmentId_);
        shmdt(segment_);
        segment_ = nullptr;
        segmentBytes_ = 0;
    }

    void Synchronise() {
        display_->Synchronise();
        putPending_ = false;
    }

    std::shared_ptr<Display> display_;
    xcb_window_t window_;
    std::shared_ptr<RasterImage> pixels_;
    xcb_gcontext_t gc_ = 0;
    bool useSharedMemory_ = false;
    void* segment_ = nullptr;
    std::size_t segmentBytes_ = 0;
    xcb_shm_seg_t segmentId_ = 0;
    bool putPending_ = false;
    std::vector<uint32_t> rows_;  // the changed rectangle in rows, for core requests
    // What the server was given last, column by column as the image keeps it.
    std::vector<uint32_t> shown_;
    Size shownSize_;
    bool shownValid_ = false;
};

std::unique_ptr<X11Window> X11Window::Create(std::shared_ptr<Display> display, uint32_t parent,
                                             const Rect& position, const WindowClass& windowClass) {
    if (!display) return nullptr;
    // The connection pointer and the screen reference are taken before display is moved from. They
    // stay valid because the new window holds the display.
    xcb_connection_t* connection = display->Connection();
    const xcb_screen_t& screen = display->Screen();
    const xcb_window_t window = xcb_generate_id(connection);
    // Our own visual and colour map: the parent's may differ (a toolkit's
    // window with an alpha channel). No background, so the server never
    // clears what the next frame paints anyway.
    const uint32_t mask = XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP;
    // The server reads the values in the order of the mask's bits, lowest first: background,
    // border, events, colour map. The border pixel is given because its default, a copy of the
    // parent's border, is an error when the depths differ.
    const uint32_t values[] = {
        XCB_BACK_PIXMAP_NONE, 0,
        XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_BUTTON_PRESS |
            XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION,
        screen.default_colormap};
    // Checked, so that a parent id that does not exist gives null here instead of an object around
    // a window that was never made.
    xcb_generic_error_t* error = xcb_request_check(
        connection, xcb_create_window_checked(connection, display->Format().depth, window, parent,
                                              XCoordinate(position.left), XCoordinate(position.top),
                                              XSide(position.Width()), XSide(position.Height()), 0,
                                              XCB_WINDOW_CLASS_INPUT_OUTPUT, screen.root_visual, mask, values));
    if (error) {
        std::free(error);
        return nullptr;
    }
    auto created = std::make_unique<X11Window>(Key{}, std::move(display), window, position, windowClass);
    // Mapped only after the constructor has registered the window, so the first exposure finds its
    // target.
    xcb_map_window(connection, window);
    xcb_flush(connection);
    return created;
}

X11Window::X11Window(Key, std::shared_ptr<Display> display, uint32_t window, const Rect& position,
                     const WindowClass& windowClass)
    : display_(std::move(display)),
      window_(window),
      position_(position),
      clip_(position),
      class_(windowClass),
      pixels_(std::make_shared<RasterImage>(BackingSize(position).width, BackingSize(position).height)),
      put_(std::make_shared<FramePut>(display_, window_, pixels_)),
      surfaces_(WindowSurfaces::Create(pixels_, kPixelsPerInch, [put = std::weak_ptr<FramePut>(put_)] {
          if (const auto target = put.lock()) target->Put();
      })) {
    display_->Register(window_, *this);
}

X11Window::~X11Window() {
    // Comes first so that no further event is routed to this object.
    display_->Unregister(window_);
    // Frees the graphics context and the segment while the window still exists, and turns the
    // leases of surviving surfaces into no-ops.
    put_.reset();
    xcb_destroy_window(display_->Connection(), window_);
    xcb_flush(display_->Connection());
}

bool X11Window::PutsThroughSharedMemory() const { return put_->ThroughSharedMemory(); }

void X11Window::SetPosition(const Rect& position, const Rect& clip) {
    // Stored before the early return, because the clip can change while the position stays. The
    // clip is not sent to the server; it only limits the region given to surfaces.
    clip_ = clip;
    if (position == position_) return;
    position_ = position;
    const uint16_t mask = XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                          XCB_CONFIG_WINDOW_HEIGHT;
    // Negative coordinates are sign-extended to 32 bits: -5 is sent as 0xFFFFFFFB. Going straight
    // from 16 unsigned bits would give 65531.
    const uint32_t values[] = {uint32_t(int32_t(XCoordinate(position.left))),
                               uint32_t(int32_t(XCoordinate(position.top))), XSide(position.Width()),
                               XSide(position.Height())};
    xcb_configure_window(display_->Connection(), window_, mask, values);
    xcb_flush(display_->Connection());
    // HandleEvent takes one off for a ConfigureNotify and ignores that event, since position_ was
    // already set here.
    ++pendingConfigures_;
    ResizeBacking();
}

void X11Window::ResizeBacking() {
    // Valid by construction; when memory runs out the old pixels stay.
    (void)pixels_->Resize(BackingSize(position_));
}

// The clipped part of the window in its own coordinates. A position of (100, 50, 300, 250) with a
// clip of (120, 0, 260, 400) overlaps in (120, 50, 260, 250), which becomes (20, 0, 160, 200).
Rect X11Window::VisibleRegion() const {
    const Rect visible = raster::Intersect(position_, clip_);
    return {visible.left - position_.left, visible.top - position_.top, visible.right - position_.left,
            visible.bottom - position_.top};
}

std::unique_ptr<Surface> X11Window::AcquireSurface() {
    return surfaces_->Acquire(VisibleRegion());
}

bool X11Window::ReadPixels(Size& size, std::vector<uint32_t>& pixels) const {
    // Copies the columns out as rows, the order callers get, and takes the size from the image,
    // not from position_, because a failed resize can leave the two different.
    pixels = pixels_->RowOrderPixels();
    size = {pixels_->Width(), pixels_->Height()};
    return true;
}

void X11Window::PostMessagesTo(std::weak_ptr<MessageQueue> queue, WindowHandle handle) {
    queue_ = std::move(queue);
    handle_ = handle;
}

void X11Window::Post(MessageId id, WParam wParam, LParam lParam) const {
    // Before PostMessagesTo, or once the queue is gone, messages are silently dropped.
    if (const auto queue = queue_.lock()) queue->Post({handle_, id, wParam, lParam});
}

bool X11Window::InClientArea(Point at) const {
    // The right and bottom edges are outside: in a window 100 wide, x = 99 is in and x = 100 is
    // out.
    return at.x >= 0 && at.y >= 0 && at.x < position_.Width() && at.y < position_.Height();
}

void X11Window::HandleEvent(const xcb_generic_event_t& event) {
    switch (event.response_type & 0x7F) {
    case XCB_EXPOSE:
        // The server keeps no copy of what was exposed: the next put is whole.
        put_->Forget();
        // One paint for a run of exposures: each frame paints the whole window.
        if (reinterpret_cast<const xcb_expose_event_t&>(event).count == 0) Post(msg::Paint, 0, 0);
        return;
    case XCB_CONFIGURE_NOTIFY: {
        const auto& configure = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
        if (pendingConfigures_ > 0) {
            --pendingConfigures_;
            return;
        }
        // Someone else (the host's toolkit) moved or sized the window.
        const Rect now{configure.x, configure.y, configure.x + configure.width, configure.y + configure.height};
        const bool moved = now.left != position_.left || now.top != position_.top;
        const bool sized = now.Width() != position_.Width() || now.Height() != position_.Height();
        position_ = now;
        clip_ = now;
        if (sized) ResizeBacking();
        if (moved) Post(msg::Move, 0, LParamFromPoint({now.left, now.top}));
        return;
    }
    case XCB_BUTTON_PRESS: {
        const auto& press = reinterpret_cast<const xcb_button_press_event_t&>(event);
        // Every press in the control's window first asks whether it activates
        // the control, as the classic window system asks a child window.
        Post(msg::MouseActivate, 0, 0);
        if (press.detail != kLeftButton) {
            doubleClicks_.Reset();
            return;
        }
        const Point at{press.event_x, press.event_y};
        const bool isDouble = class_.doubleClicks == DoubleClicks::Wanted &&
                              doubleClicks_.Press(at, press.time) == PressKind::Double;
        Post(isDouble ? msg::LeftButtonDoubleClick : msg::LeftButtonDown, KeyState(press.state) | key_state::LeftButton,
             LParamFromPoint(at));
        return;
    }
    case XCB_BUTTON_RELEASE: {
        const auto& release = reinterpret_cast<const xcb_button_release_event_t&>(event);
        const Point at{release.event_x, release.event_y};
        if (release.detail != kLeftButton || !InClientArea(at)) return;
        Post(msg::LeftButtonUp, KeyState(release.state) & ~key_state::LeftButton, LParamFromPoint(at));
        return;
    }
    case XCB_MOTION_NOTIFY: {
        const auto& motion = reinterpret_cast<const xcb_motion_notify_event_t&>(event);
        const Point at{motion.event_x, motion.event_y};
        if (!InClientArea(at)) return;
        Post(msg::MouseMove, KeyState(motion.state), LParamFromPoint(at));
        return;
    }
    default:
        return;
    }
}

}  // namespace spectrel2::platform::x11
