/*
** Wide text of the platform interface: zero-terminated UTF-16, one 16-bit
** unit a WideChar, on every build, so that a buffer of 256 or 1024 units
** holds the same text natively as in the 32-bit DLL.
**
** A plug-in sees a unit as wchar_t: 16 bits on Windows, and natively when
** it is built with -fshort-wchar (a plug-in build with a wider wchar_t is
** refused below). The stand-in that carries the interface out natively
** (QEL_BUILDING_HOST, VX_BUILDING_CLIENT) keeps the C library's 32-bit
** wchar_t and sees the same units as char16_t.
*/
#ifndef WIDECHAR_H
#define WIDECHAR_H

#include <wchar.h>

#if !defined(_WIN32) && defined(__cplusplus) && (defined(QEL_BUILDING_HOST) || defined(VX_BUILDING_CLIENT))
typedef char16_t WideChar;
#else
typedef wchar_t WideChar;
# if defined(__SIZEOF_WCHAR_T__) && __SIZEOF_WCHAR_T__ != 2
#  error "wide text is UTF-16: build the plug-ins with a 16-bit wchar_t (-fshort-wchar)"
# endif
#endif

#endif /* WIDECHAR_H */
