/* Linkage of the world core's exports (simworld: sim/model, sim/ops and
** sim/host), shared by its C headers. */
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
