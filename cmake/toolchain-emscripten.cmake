# Build of the portable code for WebAssembly with Debian's emscripten: the
# raster back end, the built-in font, no threads, no compound files. Use with
# SPECTREL2_PORTABLE_ONLY=ON; the web module and its tests come from web/.
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

# emscripten's JavaScript optimiser loads acorn from Debian's Node modules.
set(spectrel2_emscripten_env ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
set(CMAKE_C_COMPILER_LAUNCHER ${spectrel2_emscripten_env})
set(CMAKE_CXX_COMPILER_LAUNCHER ${spectrel2_emscripten_env})
set(CMAKE_CXX_LINKER_LAUNCHER ${spectrel2_emscripten_env})

# WebAssembly's 128-bit vectors for the vector code of the analysis and the
# rasteriser; and the few C++20 library pieces that its libc++ lacks.
set(CMAKE_CXX_FLAGS_INIT "-msimd128 -include ${CMAKE_CURRENT_LIST_DIR}/emscripten/libcxx_compat.hpp")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-msimd128")
