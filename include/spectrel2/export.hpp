#pragma once

// What the shared library offers its hosts. It is built with every symbol
// hidden; the public declarations of this folder, and nothing else, carry
// SPECTREL2_API, so a host cannot link against the layers inside by accident
// and those layers change without changing the library's interface. On
// Windows the module offers its four entry points only (its .def file): there
// the mark is empty.

// SPECTREL2_INTERNAL marks what a public class keeps inside (its
// implementation's type), which would otherwise take the class's visibility.

#if defined(__GNUC__) && !defined(_WIN32)
#define SPECTREL2_API __attribute__((visibility("default")))
#define SPECTREL2_INTERNAL __attribute__((visibility("hidden")))
#else
#define SPECTREL2_API
#define SPECTREL2_INTERNAL
#endif
