# CPack's post-build step (cmake/package.cmake): makes every package from the
# components' staging folders, the same bytes for the same commit on any
# machine at any time, and writes SHA256SUMS beside them.
#
# - Each ZIP holds one top-level folder named after the package. Its entries
#   are the files alone, in byte order of their paths, each with the time
#   SOURCE_DATE_EPOCH or else the commit's time (a tree outside git:
#   2000-01-01), stored as UTC, its mode as installed, and nothing of the
#   user or the machine that made it (zip -X).
# - On Windows, the MSI of the deploy files (packaging/msi.cmake).
# - With VB_SIGN_CERT in the environment (tools/sign.sh), every library and
#   program is signed before it is packed: the deploy libraries (in both ZIPs
#   and the MSI) with the recording builds and the probe, the kit's hostsim,
#   stand-in libraries and probe, and the MSI after it is made
#   (packaging/sign-files.sh).
#
# CPack gives CPACK_TEMPORARY_DIRECTORY (a folder a component), the ZIPs it
# made there (CPACK_PACKAGE_FILES, written over here and then copied by CPack
# into CPACK_PACKAGE_DIRECTORY, its staging folder) and the CPACK_VB_
# variables. The packages and SHA256SUMS go to CPACK_VB_PACKAGES_DIR
# (cpack -D CPACK_VB_PACKAGES_DIR=DIR for another), and nothing else.
include(${CMAKE_CURRENT_LIST_DIR}/run.cmake)

if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(VB_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  execute_process(COMMAND git -C ${CPACK_VB_SOURCE_DIR} log -1 --format=%ct
                  RESULT_VARIABLE rc OUTPUT_VARIABLE VB_EPOCH ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0 OR NOT VB_EPOCH MATCHES "^[0-9]+$")
    set(VB_EPOCH 946684800)
  endif()
endif()
if(NOT VB_EPOCH MATCHES "^[0-9]+$" OR VB_EPOCH LESS 315532800)
  message(FATAL_ERROR "SOURCE_DATE_EPOCH '${VB_EPOCH}': not a time a ZIP can hold (1980 or later, in seconds)")
endif()

set(work ${CPACK_TOPLEVEL_DIRECTORY}/vb-packages)
file(REMOVE_RECURSE ${work})
set(deploy ${CPACK_ARCHIVE_DEPLOY_FILE_NAME})
set(kit ${CPACK_ARCHIVE_SIMKIT_FILE_NAME})
file(COPY ${CPACK_TEMPORARY_DIRECTORY}/deploy/ DESTINATION ${work}/${deploy})
file(COPY ${CPACK_TEMPORARY_DIRECTORY}/simkit/ DESTINATION ${work}/${kit})

# sign-files.sh says why it failed in one line, which is all that is shown.
function(vb_sign)
  execute_process(COMMAND bash ${CPACK_VB_SOURCE_DIR}/packaging/sign-files.sh ${ARGN} RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    string(STRIP "${err}" err)
    message(FATAL_ERROR "${err}")
  endif()
endfunction()

set(signing FALSE)
if(DEFINED ENV{VB_SIGN_CERT} AND NOT "$ENV{VB_SIGN_CERT}" STREQUAL "")
  set(signing TRUE)
  set(libraries)
  foreach(l ${CPACK_VB_DEPLOY_LIBRARIES} ${CPACK_VB_RECORDING_LIBRARIES} ${CPACK_VB_PROBE_LIBRARIES})
    list(APPEND libraries ${work}/${deploy}/${l})
  endforeach()
  foreach(b ${CPACK_VB_KIT_BINARIES})
    list(APPEND libraries ${work}/${kit}/${b})
  endforeach()
  vb_sign(${libraries})
  foreach(l ${CPACK_VB_DEPLOY_LIBRARIES})
    file(COPY_FILE ${work}/${deploy}/${l} ${work}/${kit}/${l})
  endforeach()
  # The probe: in the deploy ZIP's probe/, in the kit beside the plug-ins.
  foreach(l ${CPACK_VB_PROBE_LIBRARIES})
    get_filename_component(name ${l} NAME)
    file(COPY_FILE ${work}/${deploy}/${l} ${work}/${kit}/${name})
  endforeach()
endif()

vb_run(find ${work} -exec touch -h -d @${VB_EPOCH} {} +)
set(made)
foreach(name ${deploy} ${kit})
  set(zip ${CPACK_TOPLEVEL_DIRECTORY}/${name}.zip)
  if(NOT zip IN_LIST CPACK_PACKAGE_FILES)
    message(FATAL_ERROR "CPack made no ${zip} (it made ${CPACK_PACKAGE_FILES})")
  endif()
  file(GLOB_RECURSE entries LIST_DIRECTORIES false RELATIVE ${work} ${work}/${name}/*)
  list(SORT entries)
  list(JOIN entries "\n" listing)
  file(WRITE ${work}/${name}.list "${listing}\n")
  file(REMOVE ${zip})
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC0 zip -X -D -9 -q ${zip} -@
                  WORKING_DIRECTORY ${work} INPUT_FILE ${work}/${name}.list RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "zip failed (${rc}) for ${zip}")
  endif()
  list(APPEND made ${zip})
endforeach()

if(CPACK_VB_MSI_WXS)
  set(VB_MSI_WXS ${CPACK_VB_MSI_WXS})
  set(VB_MSI_STAGE ${work}/${deploy})
  set(VB_MSI_VERSION ${CPACK_PACKAGE_VERSION})
  set(VB_MSI_UPGRADE_CODE ${CPACK_VB_MSI_UPGRADE_CODE})
  set(VB_MSI_OUT ${work}/${CPACK_VB_MSI_NAME}.msi)
  include(${CMAKE_CURRENT_LIST_DIR}/msi.cmake)
  if(signing)
    vb_sign(${VB_MSI_OUT})
  endif()
  list(APPEND made ${VB_MSI_OUT})
endif()

# The packages, and SHA256SUMS in sha256sum's format, which `sha256sum -c`
# reads; on Windows, compare with what `certutil -hashfile FILE SHA256` or
# PowerShell's Get-FileHash prints. The previous packages there (those its
# SHA256SUMS names) make way for them.
set(out ${CPACK_VB_PACKAGES_DIR})
if(EXISTS ${out}/SHA256SUMS)
  file(STRINGS ${out}/SHA256SUMS previous)
  foreach(line ${previous})
    if(line MATCHES "^[0-9a-f]+  ([^/]+)$")
      file(REMOVE ${out}/${CMAKE_MATCH_1})
    endif()
  endforeach()
endif()
file(MAKE_DIRECTORY ${out})
set(sums "")
set(delivered)
foreach(f ${made})  # the deploy ZIP, the kit, the MSI
  file(SHA256 ${f} sum)
  get_filename_component(n ${f} NAME)
  file(COPY_FILE ${f} ${out}/${n})
  string(APPEND sums "${sum}  ${n}\n")
  list(APPEND delivered ${out}/${n})
endforeach()
file(WRITE ${out}/SHA256SUMS "${sums}")
message(STATUS "packages: ${delivered}, and SHA256SUMS in ${out}")
