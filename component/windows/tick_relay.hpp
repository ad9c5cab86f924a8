#pragma once

// What the refresh thread ticks on Windows: the object's tick relay, an
// ISpectrel2 of its own identity that passes every call on to the object
// while the object lives. The relay is marshalled to the refresh thread's
// apartment and `_OnTimer` is called through its proxy there.
//
// The proxy holds the relay, and through it the module, but not the object:
// a host that lets go of an active control still destroys it, which stops the
// refresh thread (the stop keeps dispatching, so a tick in flight completes).

#include <memory>

#include "component/windows/com_support.hpp"
#include "component/windows/component_interfaces.hpp"
#include "platform/tick_channel.hpp"

namespace spectrel2::windows {

// Control thread. The object's relay; null when memory runs out. The object
// detaches it before it goes.
[[nodiscard]] ComPtr<ISpectrel2> MakeTickRelay(ISpectrel2& object);
// Control thread. `relay` is one from MakeTickRelay; after this it passes no
// call on.
void DetachTickRelay(ISpectrel2& relay);

// Control thread. A channel that ticks through `relay` (one from
// MakeTickRelay) from the refresh thread's apartment; null when its interface
// cannot be marshalled.
[[nodiscard]] std::unique_ptr<platform::TickChannel> MarshalTickRelay(ISpectrel2& relay);

}  // namespace spectrel2::windows
