#pragma once

// The system's API headers for our Windows back ends. Include this instead of
// <windows.h>, first: the API's narrow/wide macros would otherwise rename our
// own members that share a name with its functions (CreateFont, DrawText).

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#undef CreateFont
#undef DrawText
