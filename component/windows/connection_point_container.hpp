#pragma once

// The control's two connection points and their container
// (IConnectionPointContainer): the events of _ISpectrel2Events and the
// property-change notices of IPropertyNotifySink.

#include <ocidl.h>

#include "component/windows/connection_points.hpp"

namespace spectrel2::windows {

// The interface of the control object that holds its connection points. The
// object answers IUnknown for it; the points count their references on it.
class ControlConnectionPoints : public IConnectionPointContainer {
public:
    // IConnectionPointContainer.
    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** out) override;
    STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** out) override;

protected:
    ControlConnectionPoints();
    ~ControlConnectionPoints() = default;

    ConnectionPoint& Events() { return events_; }

private:
    ConnectionPoint events_;
    ConnectionPoint propertyNotices_;
};

}  // namespace spectrel2::windows
