#pragma once

// The refresh thread's channel to the component on Windows. On the control's
// thread an ISpectrel2 reaching the object is marshalled into a stream; the
// refresh thread enters a single-threaded apartment of its own, unmarshals a
// proxy from the stream and calls `_OnTimer` through it, so each tick runs on
// the control's thread (carried by the registered type library's marshaller)
// while the refresh thread waits.
//
// What is marshalled is the object's tick relay: an ISpectrel2 of its own
// identity that passes every call on to the object while the object lives.
// The proxy holds the relay, and through it the module, but not the object:
// a host that lets go of an active control still destroys it, which stops the
// refresh thread (the stop keeps dispatching, so a tick in flight completes).

#include <memory>

#include "platform/tick_channel.hpp"
#include "platform/windows/com_support.hpp"
#include "platform/windows/component_interfaces.hpp"

namespace spectrel2::windows {

// Control thread. The object's relay; null when memory runs out. The object
// detaches it before it goes.
[[nodiscard]] ComPtr<ISpectrel2> MakeTickRelay(ISpectrel2& object);
// Control thread. `relay` is one from MakeTickRelay; after this it passes no
// call on.
void DetachTickRelay(ISpectrel2& relay);

// Control thread. A channel through `relay` (one from MakeTickRelay); null
// when its interface cannot be marshalled.
[[nodiscard]] std::unique_ptr<platform::TickChannel> MarshalTickChannel(ISpectrel2& relay);

}  // namespace spectrel2::windows
