#pragma once

// The ordered slot list a connection point keeps of its connected sinks.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace spectrel2::input {

// What a host is given for a connected sink: its slot's index + 1; 0 is none.
using Connection = uint32_t;
inline constexpr Connection kNoConnection = 0;

// Each slot is empty or holds one counted reference (a SinkRef: a copyable
// smart pointer, null when empty) to a sink. A new sink takes the first empty
// slot, else a new one at the end; a disconnected sink leaves its slot empty.
// Slots are never removed, so a connection names its slot for good.
template <class SinkRef>
class SinkSlots {
public:
    // kNoConnection for a null sink.
    [[nodiscard]] Connection Connect(SinkRef sink) {
        if (!sink) return kNoConnection;
        std::size_t slot = 0;
        while (slot < slots_.size() && slots_[slot]) ++slot;
        if (slot == slots_.size()) {
            slots_.push_back(std::move(sink));
        } else {
            slots_[slot] = std::move(sink);
        }
        return static_cast<Connection>(slot + 1);
    }

    // False when `connection` names no connected sink.
    bool Disconnect(Connection connection) {
        if (connection == kNoConnection || connection > slots_.size() || !slots_[connection - 1]) return false;
        // Moved out first: the sink may go with its last reference, and what
        // its destruction does must find the slot already empty.
        SinkRef gone = std::move(slots_[connection - 1]);
        slots_[connection - 1] = SinkRef();
        return true;
    }

    // Calls `call(sink)` for each sink in slot order. The number of slots is
    // read once, so a sink connected meanwhile in a new slot is not called
    // this time; each slot is read when its turn comes, so a slot emptied
    // meanwhile is skipped. Every call gets a reference of its own to its
    // sink: the sink may disconnect itself, or others, or connect new ones.
    template <class Call>
    void ForEachSink(Call&& call) const {
        const std::size_t count = slots_.size();
        for (std::size_t slot = 0; slot < count; ++slot) {
            const SinkRef sink = slots_[slot];
            if (sink) call(sink);
        }
    }

    std::size_t SlotCount() const { return slots_.size(); }

    // The connected sinks with their connections, in slot order: a copy, as
    // an enumerator of the connections hands out.
    struct Connected {
        Connection connection = kNoConnection;
        SinkRef sink;
    };
    std::vector<Connected> Snapshot() const {
        std::vector<Connected> connected;
        for (std::size_t slot = 0; slot < slots_.size(); ++slot) {
            if (slots_[slot]) connected.push_back({static_cast<Connection>(slot + 1), slots_[slot]});
        }
        return connected;
    }

private:
    std::vector<SinkRef> slots_;
};

}  // namespace spectrel2::input
