# Both modules registered side by side, as on a 64-bit machine, then each
# removed in turn: the one that remains is still created by its program
# identifier and ticked through the marshaller. Ends as it began, with only
# the 32-bit module registered.
#   cmake -DWINE32=... -DWINE64=... -DMODULE32=... -DMODULE64=...
#         -DSURVIVOR32=... -DSURVIVOR64=... -P both_views.cmake
set(regsvr32 "C:\\windows\\syswow64\\regsvr32.exe")
set(regsvr64 "C:\\windows\\system32\\regsvr32.exe")

function(step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what}: failed (${status})\n${output}")
  endif()
  message(STATUS "${what}: done")
endfunction()

step("registering the 32-bit module" ${WINE32} ${regsvr32} /s ${MODULE32})
step("registering the 64-bit module" ${WINE64} ${regsvr64} /s ${MODULE64})
step("removing the 64-bit module" ${WINE64} ${regsvr64} /u /s ${MODULE64})
step("the 32-bit module, created and ticked" ${WINE32} ${SURVIVOR32})

step("registering the 64-bit module again" ${WINE64} ${regsvr64} /s ${MODULE64})
step("removing the 32-bit module" ${WINE32} ${regsvr32} /u /s ${MODULE32})
step("the 64-bit module, created and ticked" ${WINE64} ${SURVIVOR64})

step("registering the 32-bit module again" ${WINE32} ${regsvr32} /s ${MODULE32})
step("removing the 64-bit module at the end" ${WINE64} ${regsvr64} /u /s ${MODULE64})
step("the 32-bit module, created and ticked" ${WINE32} ${SURVIVOR32})
