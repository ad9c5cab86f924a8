# cmake -DNM=... -DLIBRARY=... -DHEADERS=include/spectrel2 -P check_exports.cmake
# Fails when the shared library exports a symbol of ours that its public
# headers do not offer: every exported name in namespace spectrel2 must be a
# member of a class, or a function, that a header declares with SPECTREL2_API.
execute_process(COMMAND ${NM} -D -C --defined-only ${LIBRARY} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot read the symbols of ${LIBRARY}")
endif()

# What the headers offer: "class SPECTREL2_API Name" and
# "SPECTREL2_API type Name(".
set(offered)
file(GLOB headers ${HEADERS}/*.hpp)
foreach(header ${headers})
  file(READ ${header} text)
  string(REGEX MATCHALL "(class|struct) SPECTREL2_API [A-Za-z_0-9]+" classes "${text}")
  string(REGEX MATCHALL "SPECTREL2_API [^;(]* [*&]?[A-Za-z_0-9]+\\(" functions "${text}")
  foreach(match ${classes} ${functions})
    string(REGEX MATCH "[A-Za-z_0-9]+\\(?$" name "${match}")
    string(REPLACE "(" "" name "${name}")
    list(APPEND offered ${name})
  endforeach()
endforeach()
if(NOT offered)
  message(FATAL_ERROR "no SPECTREL2_API declaration in ${HEADERS}")
endif()
list(JOIN offered "|" offered_names)

string(REPLACE "\n" ";" lines "${dump}")
set(internal)
set(count 0)
foreach(line ${lines})
  if(NOT line MATCHES "spectrel2::")
    continue()
  endif()
  # A standard library instantiation over our public types is theirs to
  # export; one over an internal type is not.
  string(REGEX REPLACE "^[0-9a-f]* [A-Za-z] " "" symbol "${line}")
  string(REGEX REPLACE "^(non-virtual thunk to |typeinfo name for |typeinfo for |vtable for |VTT for |guard variable for )" "" name "${symbol}")
  if(name MATCHES "^spectrel2::(${offered_names})(::|\\(|$)" AND NOT name MATCHES "::Impl(::|$)")
    math(EXPR count "${count} + 1")
  elseif(name MATCHES "^std::" AND NOT name MATCHES "spectrel2::[a-z_]+::|spectrel2::[A-Za-z_0-9]+::Impl")
    continue()
  else()
    list(APPEND internal "${symbol}")
  endif()
endforeach()
if(internal)
  list(JOIN internal "\n  " shown)
  message(FATAL_ERROR "${LIBRARY} exports symbols its public headers do not offer:\n  ${shown}")
endif()
message(STATUS "${count} exported symbols, all of the public API (${offered_names})")
