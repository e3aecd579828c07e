/* Linkage of the world core's exports (the simworld library), shared by its
** headers: the operations' (simworld_ops.h, here) and the control
** interface's (host/simworld.h) above them. */
#ifndef SIMWORLD_API_H
#define SIMWORLD_API_H

#ifndef SIMW_API
# if defined(_WIN32) && defined(SIMW_BUILDING)
#  define SIMW_API __declspec(dllexport)
# elif defined(_WIN32)
#  define SIMW_API __declspec(dllimport)
# else
#  define SIMW_API __attribute__((visibility("default")))
# endif
#endif

#endif
