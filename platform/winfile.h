/*
** The few Windows file functions the plug-ins call (KERNEL32). On Windows
** this is <windows.h> itself. Elsewhere the stand-in's kernel32 library
** offers the same functions with the same meaning, declared here, so that
** one plug-in source serves both builds.
*/
#ifndef WINFILE_H
#define WINFILE_H

#if defined(_WIN32)
# ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
# endif
# ifndef NOMINMAX
#  define NOMINMAX
# endif
# include <windows.h>
#else
# include <stdint.h>

# include "widechar.h"

# ifndef WINFILE_API
#  define WINFILE_API __attribute__((visibility("default")))
# endif
# define WINAPI

typedef void *HANDLE;
typedef uint32_t DWORD;
typedef int BOOL;
typedef const WideChar *LPCWSTR;
typedef struct _SECURITY_ATTRIBUTES SECURITY_ATTRIBUTES;  /* opaque: always null here */

# define INVALID_HANDLE_VALUE    ((HANDLE)(intptr_t)-1)
# define INVALID_FILE_ATTRIBUTES ((DWORD)-1)
# define FILE_ATTRIBUTE_DIRECTORY 0x10u
# define FILE_ATTRIBUTE_NORMAL    0x80u
# define GENERIC_READ             0x80000000u
# define FILE_SHARE_READ          0x1u
# define FILE_SHARE_WRITE         0x2u
# define FILE_SHARE_DELETE        0x4u
# define OPEN_EXISTING            3u
# define FILE_TYPE_UNKNOWN        0u
# define FILE_TYPE_DISK           1u

# ifdef __cplusplus
extern "C" {
# endif

WINFILE_API DWORD WINAPI GetFileAttributesW(LPCWSTR path);
WINFILE_API HANDLE WINAPI CreateFileW(LPCWSTR path, DWORD access, DWORD share, SECURITY_ATTRIBUTES *security,
                                      DWORD disposition, DWORD flags, HANDLE templateFile);
WINFILE_API DWORD WINAPI GetFileType(HANDLE file);
WINFILE_API BOOL WINAPI CloseHandle(HANDLE object);

# ifdef __cplusplus
}
# endif
#endif

#endif /* WINFILE_H */
