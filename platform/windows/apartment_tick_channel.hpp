#pragma once

// The refresh thread's channel to a COM object on Windows. On the control's
// thread one interface of the object is marshalled into a stream; the
// refresh thread enters a single-threaded apartment of its own, unmarshals a
// proxy from the stream and ticks through it, so each tick runs on the
// control's thread (carried by the interface's registered marshaller) while
// the refresh thread waits.

#include <unknwn.h>

#include <memory>

#include "platform/tick_channel.hpp"

namespace spectrel2::windows {

// One tick through the proxy of the marshalled interface (the proxy is that
// interface, seen as IUnknown); the call's status.
using ProxyTick = HRESULT (*)(IUnknown& proxy);

// Control thread. A channel through interface `iid` of `object` whose ticks
// call `tick` on the proxy; null when the interface cannot be marshalled.
[[nodiscard]] std::unique_ptr<platform::TickChannel> MarshalTickChannel(IUnknown& object, REFIID iid,
                                                                        ProxyTick tick);

}  // namespace spectrel2::windows
