# The component's identity, written once: the type library, the registration
# script and the code all take these values from here.
set(SPECTREL2_LIBID "4109EB12-DC5A-4976-ACC2-7A38EDC7E20C")
set(SPECTREL2_IID_ISPECTREL2 "CA5E2A3D-B2FE-41DB-866E-028D4EC69C8A")
set(SPECTREL2_DIID_EVENTS "3A13DF04-584F-4957-8954-881766241D39")
set(SPECTREL2_CLSID "DC7FBA75-F7EC-449E-ABBB-73D1026AC88C")
set(SPECTREL2_TYPELIB_VERSION "2.0")
set(SPECTREL2_PROGID "OmbrixSpectrel2.Spectrel2")
set(SPECTREL2_PROGID_VERSIONED "OmbrixSpectrel2.Spectrel2.2")
set(SPECTREL2_CLASS_NAME "OmbrixSpectrel2 Class")
# File and product version of the module.
set(SPECTREL2_MODULE_VERSION "2.2.4.0")
