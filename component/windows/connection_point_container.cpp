/*
 * Hands a host the control's two connection points, together through an enumerator or one at a
 * time by interface identifier. Both points are members of the control and store a reference to
 * this container.
 */
#include "component/windows/connection_point_container.hpp"

#include "component/windows/com_support.hpp"
#include "component/windows/component_interfaces.hpp"

namespace spectrel2::windows {

ControlConnectionPoints::ControlConnectionPoints()
    : events_(*this, DIID__ISpectrel2Events), propertyNotices_(*this, IID_IPropertyNotifySink) {}

STDMETHODIMP ControlConnectionPoints::EnumConnectionPoints(IEnumConnectionPoints** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return Guarded([&] {
        return EnumerateConnectionPoints(
            {ComPtr<IConnectionPoint>(&events_), ComPtr<IConnectionPoint>(&propertyNotices_)}, out);
    });
}

STDMETHODIMP ControlConnectionPoints::FindConnectionPoint(REFIID iid, IConnectionPoint** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // The match is exact: IID_IDispatch finds nothing here, though the events travel over a
    // dispatch interface.
    for (ConnectionPoint* point : {&events_, &propertyNotices_}) {
        if (IsEqualIID(iid, point->Interface())) {
            point->AddRef();
            *out = point;
            return S_OK;
        }
    }
    // The caller's pointer is already null at this point.
    return CONNECT_E_NOCONNECTION;
}

}  // namespace spectrel2::windows
