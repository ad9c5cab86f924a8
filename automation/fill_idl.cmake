# Fills the property block, written from the property table at build time,
# into the type library's source: cmake -DTEMPLATE=... -DMEMBERS=... -DOUTPUT=... -P fill_idl.cmake
file(READ ${MEMBERS} SPECTREL2_PROPERTY_MEMBERS)
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
