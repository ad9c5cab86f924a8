/*
 * Two halves are tested here: how an EventSource keeps its sinks in numbered slots and walks them,
 * and how pointer messages become mouse events. LoggingSink writes each call into a log shared by
 * the whole test, so the order of entries shows the order of calls, including when a sink is
 * destroyed. PointerWindow joins the halves: Send walks the message map to OnPointer, which finds
 * the rule for the message and raises events through its own source into a sink named "host". The
 * table at the end compares the events and the points mapped with what each message sequence
 * should give.
 */
#include "input/mouse_event_source.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace spectrel2::input {
namespace {

using platform::MakeRef;
using platform::RefPtr;

// The defaulted equality covers the event's fields too, so one EXPECT_EQ on two logs checks names,
// order and coordinates together.
struct Heard {
    std::string sink;
    MouseEvent event;
    friend bool operator==(const Heard&, const Heard&) = default;
};

// Logs every event it hears, then runs its hook (which may do anything a
// host's sink may do).
class LoggingSink final : public MouseEventSink {
public:
    LoggingSink(std::string name, std::vector<Heard>& log) : name_(std::move(name)), log_(log) {}
    // The "gone" entry marks the moment the last reference is dropped. Because the destructor
    // still writes to the log, the log must outlive the sinks, and so it is declared before the
    // source and the references.
    ~LoggingSink() override { log_.push_back({name_ + " gone", {}}); }

    std::function<void(const MouseEvent&)> hook;

    void OnMouseEvent(const MouseEvent& event) override {
        // Logged before the hook runs, so a hook that throws leaves this entry but no "returned"
        // entry. The missing second entry is how a test recognises a failed sink.
        log_.push_back({name_, event});
        if (hook) hook(event);
        // Still alive here even when the hook disconnected this very sink.
        log_.push_back({name_ + " returned", event});
    }

private:
    std::string name_;
    std::vector<Heard>& log_;
};

std::vector<std::string> Names(const std::vector<Heard>& log) {
    std::vector<std::string> names;
    for (const Heard& h : log) names.push_back(h.sink);
    return names;
}

TEST(SinkSlots, ANewSinkTakesTheFirstEmptySlot) {
    std::vector<Heard> log;
    EventSource source;
    const Connection a = source.Connect(MakeRef<LoggingSink>("a", log));
    const Connection b = source.Connect(MakeRef<LoggingSink>("b", log));
    const Connection c = source.Connect(MakeRef<LoggingSink>("c", log));
    // Connections number the slots from 1 in the order they are first filled.
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, 2u);
    EXPECT_EQ(c, 3u);

    EXPECT_TRUE(source.Disconnect(b));
    // The source holds the last reference to b, so Disconnect destroys the sink at once and the
    // log gains its entry before the next line.
    EXPECT_EQ(Names(log), (std::vector<std::string>{"b gone"}));
    // In turn: a slot already emptied, the value that means no connection, the first number past
    // the three slots, and one far beyond them.
    for (const Connection bad : {b, kNoConnection, Connection{4}, Connection{0xFFFFFFFF}}) {
        EXPECT_FALSE(source.Disconnect(bad)) << bad;
    }
    // A null sink gets no connection and uses up no slot: the next Connect still receives b's old
    // number.
    EXPECT_EQ(source.Connect(nullptr), kNoConnection);
    EXPECT_EQ(source.Connect(MakeRef<LoggingSink>("d", log)), b);
    EXPECT_EQ(source.Connect(MakeRef<LoggingSink>("e", log)), 4u);
    EXPECT_EQ(source.SlotCount(), 4u);

    log.clear();
    source.Raise({MouseEventKind::DoubleClick});
    // The walk follows slot order, not age: d connected after c but sits in slot 2, so it hears
    // the event before c does.
    EXPECT_EQ(Names(log), (std::vector<std::string>{"a", "a returned", "d", "d returned", "c", "c returned", "e",
                                                    "e returned"}));
}

TEST(EventSource, SinksMayChangeTheListDuringAnEvent) {
    std::vector<Heard> log;
    EventSource source;
    const auto first = MakeRef<LoggingSink>("first", log);
    const auto second = MakeRef<LoggingSink>("second", log);
    const auto third = MakeRef<LoggingSink>("third", log);
    const Connection firstConnection = source.Connect(first);
    const Connection secondConnection = source.Connect(second);
    const Connection thirdConnection = source.Connect(third);

    // The first fails; the second, held only by its connection, disconnects
    // itself and connects a newcomer (in the slot it just left, already
    // passed, so not this time); the third disconnects the first.
    first->hook = [](const MouseEvent&) { throw std::runtime_error("a host's sink fails"); };
    second->hook = [&](const MouseEvent&) {
        source.Disconnect(secondConnection);
        EXPECT_EQ(source.Connect(MakeRef<LoggingSink>("newcomer", log)), secondConnection);
    };
    third->hook = [&](const MouseEvent&) { source.Disconnect(firstConnection); };
    const MouseEvent move{MouseEventKind::Move, 10, 20, 30, 40};
    // The exception from the first sink must stay inside Raise. If it came out, the test would
    // fail here and the second and third sinks would not be reached.
    source.Raise(move);
    EXPECT_EQ(log, (std::vector<Heard>{{"first", move},
                                       {"second", move},
                                       {"second returned", move},
                                       {"third", move},
                                       {"third returned", move}}));

    log.clear();
    third->hook = nullptr;
    // Slot 1 is now empty and is passed over, while the newcomer in slot 2 hears its first event.
    source.Raise(move);
    EXPECT_EQ(Names(log), (std::vector<std::string>{"newcomer", "newcomer returned", "third", "third returned"}));
    EXPECT_TRUE(source.Disconnect(thirdConnection));
}

TEST(EventSource, ASlotEmptiedOrFilledAheadIsReadWhenItsTurnComes) {
    std::vector<Heard> log;
    EventSource source;
    const auto first = MakeRef<LoggingSink>("first", log);
    ASSERT_EQ(source.Connect(first), 1u);
    const Connection second = source.Connect(MakeRef<LoggingSink>("second", log));
    const Connection third = source.Connect(MakeRef<LoggingSink>("third", log));
    // Emptying slot 3 does not shorten the walk: the slot still counts when Raise begins, so a
    // sink placed there during the event can be reached. The clear below drops the "third gone"
    // entry.
    source.Disconnect(third);
    log.clear();

    // Ahead of the walk the second goes and two newcomers fill the second's
    // and the third's slots; a third newcomer lands beyond the slots counted
    // at the start and waits for the next event.
    first->hook = [&](const MouseEvent&) {
        source.Disconnect(second);
        EXPECT_EQ(source.Connect(MakeRef<LoggingSink>("in second's slot", log)), second);
        EXPECT_EQ(source.Connect(MakeRef<LoggingSink>("in third's slot", log)), third);
        EXPECT_EQ(source.Connect(MakeRef<LoggingSink>("beyond", log)), 4u);
    };
    source.Raise({MouseEventKind::Click, 1, 2});
    // With three slots counted at the start, the walk runs 1, 2, 3 and finds the newcomers in 2
    // and 3, but not "beyond" in slot 4. "second gone" falls between the first sink's two entries
    // because its hook drops the last reference.
    EXPECT_EQ(Names(log), (std::vector<std::string>{"first", "second gone", "first returned", "in second's slot",
                                                    "in second's slot returned", "in third's slot",
                                                    "in third's slot returned"}));
}

// A control's window the way the control declares its pointer entries, with a
// mapping that records what it was asked.
class PointerWindow {
public:
    PointerWindow() { connection_ = source_.Connect(sink_); }

    // The point travels packed into the message parameter, as in a real window message, so the
    // 16-bit packing and unpacking are tested as well.
    platform::MessageValue Send(platform::MessageId id, platform::Point at) {
        return platform::WalkMessageMap<PointerWindow>(*this, kMap, {1, id, 0, platform::LParamFromPoint(at)});
    }
    // 99 differs from the 0 that OnPointer returns, so the result alone tells which of the two
    // took the message.
    platform::MessageValue DefaultWindowProcedure(const platform::WindowMessage&) {
        log.push_back({"default", {}});
        return 99;
    }

    // Declared before the source and the sink, and so destroyed after them: the sink's destructor
    // still appends to this log.
    std::vector<Heard> log;
    std::vector<platform::Point> mapped;

private:
    platform::MessageResult OnPointer(const platform::WindowMessage& message) {
        const PointerRule* rule = FindPointerRule(message.id);
        if (!rule) return platform::kNotHandled;
        // Records each request before answering, so refused points are listed too. The different
        // factors expose swapped axes: (5, 6) becomes (50, 600).
        const auto map = [this](platform::Point at) -> std::optional<SignalValue> {
            mapped.push_back(at);
            if (at.x < 0 && at.y < 0) return std::nullopt;  // stands for a window that cannot measure
            return SignalValue{at.x * 10, at.y * 100};
        };
        RaisePointerEvents(*rule, message, map, source_);
        // The message counts as handled even when the mapping gave nothing and no event was
        // raised.
        return platform::HandledWith(0);
    }

    static constexpr auto kMap = PointerMessageEntries<PointerWindow>(&PointerWindow::OnPointer);
    EventSource source_;
    RefPtr<LoggingSink> sink_ = MakeRef<LoggingSink>("host", log);
    Connection connection_ = kNoConnection;
};

// Keeps the host's events, turns a default-procedure call into an event of kind 0, and drops the
// "host returned" entries, so that one list shows both routes in order.
std::vector<MouseEvent> Events(const std::vector<Heard>& log) {
    std::vector<MouseEvent> events;
    for (const Heard& h : log) {
        if (h.sink == "host") events.push_back(h.event);
        if (h.sink == "default") events.push_back({MouseEventKind{0}});
    }
    return events;
}

TEST(PointerMessages, TheEntriesStandInTheMapsOrder) {
    // A null handler will do, since only the message ranges are read and nothing is dispatched.
    constexpr auto entries = PointerMessageEntries<PointerWindow>(nullptr);
    const std::vector<platform::MessageId> expected = {platform::msg::LeftButtonDoubleClick,
                                                       platform::msg::LeftButtonDown, platform::msg::LeftButtonUp,
                                                       platform::msg::MouseMove};
    ASSERT_EQ(entries.size(), expected.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Equal first and last mean that an entry covers exactly one message.
        EXPECT_EQ(entries[i].first, expected[i]);
        EXPECT_EQ(entries[i].last, expected[i]);
    }
}

TEST(PointerMessages, LeftButtonSequences) {
    namespace msg = platform::msg;
    using K = MouseEventKind;
    struct Step {
        platform::MessageId id;
        platform::Point at;
    };
    struct Case {
        const char* what;
        std::vector<Step> messages;
        std::vector<MouseEvent> events;
        std::vector<platform::Point> mapped;
    };
    // In the first case two messages give three events but two mapped points: the release is
    // mapped once for Up, and the Click after it carries pixels without signal values. In the case
    // without a mapping, Down, Up and Move each ask and raise nothing, so three points are
    // recorded for four messages.
    const std::vector<Case> cases = {
        {"a click",
         {{msg::LeftButtonDown, {5, 6}}, {msg::LeftButtonUp, {5, 6}}},
         {{K::Down, 5, 6, 50, 600}, {K::Up, 5, 6, 50, 600}, {K::Click, 5, 6}},
         {{5, 6}, {5, 6}}},
        {"a double click: the second press is the double-click message, which maps nothing",
         {{msg::LeftButtonDown, {5, 6}},
          {msg::LeftButtonUp, {5, 6}},
          {msg::LeftButtonDoubleClick, {5, 7}},
          {msg::LeftButtonUp, {5, 7}}},
         {{K::Down, 5, 6, 50, 600},
          {K::Up, 5, 6, 50, 600},
          {K::Click, 5, 6},
          {K::DoubleClick},
          {K::Up, 5, 7, 50, 700},
          {K::Click, 5, 7}},
         {{5, 6}, {5, 6}, {5, 7}}},
        {"pressed outside, released over the window",
         {{msg::LeftButtonUp, {1, 2}}},
         {{K::Up, 1, 2, 10, 200}, {K::Click, 1, 2}},
         {{1, 2}}},
        {"moves, with coordinates as signed 16-bit halves",
         {{msg::MouseMove, {-3, 7}}, {msg::MouseMove, {32767, -32768}}},
         {{K::Move, -3, 7, -30, 700}, {K::Move, 32767, -32768, 327670, -3276800}},
         {{-3, 7}, {32767, -32768}}},
        {"without a mapping only the double click is raised",
         {{msg::LeftButtonDown, {-1, -1}},
          {msg::LeftButtonUp, {-1, -1}},
          {msg::LeftButtonDoubleClick, {-1, -1}},
          {msg::MouseMove, {-1, -1}}},
         {{K::DoubleClick}},
         {{-1, -1}, {-1, -1}, {-1, -1}}},
        {"other buttons raise nothing and go to the default procedure",
         {{0x0204, {1, 1}}, {0x0207, {1, 1}}, {0x020A, {1, 1}}},
         {{K{0}}, {K{0}}, {K{0}}},
         {}},
    };
    for (const Case& c : cases) {
        // A fresh window for each case keeps one case's log and mapped points out of the next.
        PointerWindow window;
        for (const Step& step : c.messages) {
            const bool pointer = FindPointerRule(step.id) != nullptr;
            EXPECT_EQ(window.Send(step.id, step.at), pointer ? 0 : 99) << c.what;
        }
        EXPECT_EQ(Events(window.log), c.events) << c.what;
        EXPECT_EQ(window.mapped, c.mapped) << c.what;
    }
}

}  // namespace
}  // namespace spectrel2::input
