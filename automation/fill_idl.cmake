# Fills the property members and the enumerations, written from the property
# table at build time, into the type library's source:
#   cmake -DTEMPLATE=... -DMEMBERS=... -DENUMERATIONS=... -DOUTPUT=... -P fill_idl.cmake
file(READ ${MEMBERS} SPECTREL2_PROPERTY_MEMBERS)
file(READ ${ENUMERATIONS} SPECTREL2_ENUMERATIONS)
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
