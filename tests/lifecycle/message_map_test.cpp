/*
 * Checks how a message map routes window messages. A test control joins the framework's entries
 * with its own in one table, and a walk over it calls the matching handlers until one reports the
 * message handled; otherwise the message ends in DefaultWindowProcedure. Handlers and the default
 * append to one log, so a case compares the order of calls as well as the value returned.
 */
#include "platform/message_map.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace spectrel2::platform {
namespace {

// A control the way a real one declares its map: the framework's entries,
// then its own, in one table.
class MapControl : public FrameworkMessageHandlers {
public:
    std::vector<std::string> log;

    MessageValue Handle(MessageId id, WParam wParam = 0, LParam lParam = 0) {
        return WalkMessageMap<MapControl>(*this, kMap, {1, id, wParam, lParam});
    }
    MessageValue DefaultWindowProcedure(const WindowMessage& m) override {
        log.push_back("default " + std::to_string(m.id));
        // Differs from the 0 that the control's handlers return, so a result of 77 shows that the
        // walk fell through to the default.
        return 77;
    }

private:
    void PaintWindow() override { log.push_back("paint"); }
    void FocusChanged(Focus focus) override { log.push_back(focus == Focus::Gained ? "focus" : "unfocus"); }
    void MouseActivated() override { log.push_back("activate"); }

    MessageResult OnMove(const WindowMessage& m) {
        const Point at = PointFromLParam(m.lParam);
        log.push_back("move " + std::to_string(at.x) + "," + std::to_string(at.y));
        // The returned 77 is dropped: this call shows only in the log, and the message still
        // counts as handled with 0.
        DefaultWindowProcedure(m);
        return HandledWith(0);
    }
    MessageResult OnEraseBackground(const WindowMessage&) {
        log.push_back("erase");
        return HandledWith(0);
    }
    MessageResult OnSetFocusToo(const WindowMessage&) {
        log.push_back("control focus");
        // Sends the walk on, so the default still runs and its 77 becomes the result.
        return kNotHandled;
    }
    MessageResult OnMouseActivateToo(const WindowMessage&) {
        log.push_back("control activate");
        return HandledWith(0);
    }

    // Order matters, as the walk goes from front to back: the framework's SetFocus entry logs
    // "focus" before the control's own logs "control focus".
    static constexpr auto kMap = JoinMessageMaps(FrameworkMessageEntries<MapControl>(),
                                                 std::array{
                                                     OnMessage<MapControl>(msg::Move, &MapControl::OnMove),
                                                     OnMessage<MapControl>(msg::SetFocus, &MapControl::OnSetFocusToo),
                                                     OnMessage<MapControl>(msg::MouseActivate, &MapControl::OnMouseActivateToo),
                                                     OnMessage<MapControl>(msg::EraseBackground,
                                                                           &MapControl::OnEraseBackground),
                                                 });
};

struct MapCase {
    const char* name;
    MessageId id;
    LParam lParam;
    MessageValue result;
    std::vector<std::string> log;
};

// The numbers in the log are the ids the default receives. Reflected messages arrive there without
// their offset, so ReflectionOffset + Command is logged as 273, while User + 5 stays 1029.
TEST(MessageMap, FrameworkEntriesComeFirstAndTheWalkStopsAtTheFirstHandler) {
    const std::vector<MapCase> cases = {
        {"paint is handled by the framework", msg::Paint, 0, 0, {"paint"}},
        {"set focus lets the walk go on", msg::SetFocus, 0, 77, {"focus", "control focus", "default 7"}},
        {"kill focus lets the walk go on", msg::KillFocus, 0, 77, {"unfocus", "default 8"}},
        {"mouse activation reaches the control", msg::MouseActivate, 0, 0, {"activate", "control activate"}},
        {"move passes on to the default and is handled", msg::Move, LParamFromPoint({10, -20}), 0,
         {"move 10,-20", "default 3"}},
        {"erase background erases nothing", msg::EraseBackground, 0, 0, {"erase"}},
        {"a reflected command goes to the default as a command", msg::ReflectionOffset + msg::Command, 0, 77,
         {"default 273"}},
        {"a reflected colour message likewise", msg::ReflectionOffset + msg::ColourFirst + 3, 0, 77,
         {"default 309"}},
        {"an unmapped message goes to the default", msg::User + 5, 0, 77, {"default 1029"}},
    };
    for (const MapCase& c : cases) {
        MapControl control;
        EXPECT_EQ(control.Handle(c.id, 0, c.lParam), c.result) << c.name;
        EXPECT_EQ(control.log, c.log) << c.name;
    }
}

TEST(MessageMap, PointsTravelAsSignedSixteenBitHalves) {
    // The low half is x and the high half is y: 0x000A is 10 and 0x0014 is 20.
    EXPECT_EQ(PointFromLParam(0x0014000A), (Point{10, 20}));
    // Each half is sign-extended by itself: 0xFFFF gives -1 and 0x8000 gives -32768.
    EXPECT_EQ(PointFromLParam(0x8000FFFF), (Point{-1, -32768}));
    EXPECT_EQ(PointFromLParam(static_cast<LParam>(0x7FFF8001)), (Point{-32767, 32767}));
    EXPECT_EQ(PointFromLParam(LParamFromPoint({-5, 300})), (Point{-5, 300}));
}

}  // namespace
}  // namespace spectrel2::platform
