#pragma once

// The control's saved property set through the platform's persistence
// interfaces: a host's stream (IPersistStreamInit), the stream "Contents" of a
// host's storage (IPersistStorage), and the property pages a designer shows
// (ISpecifyPropertyPages). The set itself is the portable one; the font
// records are written and read by the platform's standard font object.

#include <ocidl.h>
#include <olectl.h>

#include "control/spectrel2.hpp"

namespace spectrel2::windows {

// The interfaces of the control object that save and load it. The object
// answers IUnknown for them and names the control they save.
class ControlPersistence : public IPersistStreamInit, public IPersistStorage, public ISpecifyPropertyPages {
public:
    // IPersist, for both persistence interfaces: the control's class.
    STDMETHODIMP GetClassID(CLSID* out) override;
    // IPersistStreamInit, and IsDirty for IPersistStorage too.
    STDMETHODIMP IsDirty() override;
    STDMETHODIMP Load(IStream* stream) override;
    STDMETHODIMP Save(IStream* stream, BOOL clearDirty) override;
    STDMETHODIMP GetSizeMax(ULARGE_INTEGER* size) override;
    STDMETHODIMP InitNew() override;
    // IPersistStorage: the set in the storage's stream "Contents".
    STDMETHODIMP InitNew(IStorage* storage) override;
    STDMETHODIMP Load(IStorage* storage) override;
    STDMETHODIMP Save(IStorage* storage, BOOL sameAsLoad) override;
    STDMETHODIMP SaveCompleted(IStorage* storage) override;
    STDMETHODIMP HandsOffStorage() override;
    // ISpecifyPropertyPages: the stock colour page, then the stock font page.
    STDMETHODIMP GetPages(CAUUID* pages) override;

protected:
    ~ControlPersistence() = default;
    virtual Spectrel2& PersistedControl() = 0;
};

}  // namespace spectrel2::windows
