# Installation and the packages: the "deploy" ZIP (the plug-ins for the
# user's host), the "simkit" ZIP (hostsim with the stand-in libraries, the
# demo and the guide), on Windows the MSI of the deploy files, and SHA256SUMS
# beside them. CPack installs each component into a staging folder; then
# packaging/packages.cmake makes every package from those folders so that the
# same commit gives the same bytes on any machine at any time.
set(VB_PLUGINS vaultbridge)
if(TARGET propstamp)
  list(APPEND VB_PLUGINS propstamp)
endif()
set(VB_STANDIN simworld cadhost cadtools vaultcli vaultgen vaultwin vlkapi)
# Every library the deploy ZIP and the MSI carry: signed by tools/sign.sh,
# installed by the MSI. A library built for deployment is added here.
set(VB_DEPLOY_TARGETS ${VB_PLUGINS})

# The text files of the ZIPs are copied into the build tree with the line
# ends of the packages' system: CRLF for Windows, LF elsewhere. The stand-in
# and hostsim read either in resource files, session scripts, expected
# transcripts (hostsim drops a line's trailing CR before comparing) and
# vault.json. The copies are made when CMake runs; an edit of a source
# re-runs it.
if(WIN32)
  set(VB_TEXT_EOL "\r\n")
else()
  set(VB_TEXT_EOL "\n")
endif()
set(VB_TEXT_DIR ${CMAKE_BINARY_DIR}/package-texts)
function(vb_package_text source name out)
  file(READ ${source} text)
  vb_write_package_text("${text}" ${source} ${name} result)
  set(${out} ${result} PARENT_SCOPE)
endfunction()
function(vb_write_package_text text source name out)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "${VB_TEXT_EOL}" text "${text}")
  file(WRITE ${VB_TEXT_DIR}/${name}.new "${text}")
  file(COPY_FILE ${VB_TEXT_DIR}/${name}.new ${VB_TEXT_DIR}/${name} ONLY_IF_DIFFERENT)
  file(REMOVE ${VB_TEXT_DIR}/${name}.new)
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  set(${out} ${VB_TEXT_DIR}/${name} PARENT_SCOPE)
endfunction()

# The deploy files by name (a library's file is its target's name).
set(VB_DEPLOY_LIBRARIES)
foreach(t ${VB_DEPLOY_TARGETS})
  list(APPEND VB_DEPLOY_LIBRARIES ${t}${CMAKE_SHARED_LIBRARY_SUFFIX})
endforeach()
set(VB_DEPLOY_FILES ${VB_DEPLOY_LIBRARIES})
foreach(p ${VB_PLUGINS})
  vb_package_text(${CMAKE_SOURCE_DIR}/${p}/${p}.rsc ${p}.rsc rsc)
  list(APPEND VB_PLUGIN_RSC ${rsc})
  list(APPEND VB_DEPLOY_FILES ${p}.rsc)
endforeach()
foreach(component deploy simkit)
  install(TARGETS ${VB_DEPLOY_TARGETS} RUNTIME DESTINATION . COMPONENT ${component}
                                       LIBRARY DESTINATION . COMPONENT ${component})
  install(FILES ${VB_PLUGIN_RSC} DESTINATION . COMPONENT ${component})
endforeach()
# The recording builds, in the deploy ZIP's folder recording/ under the
# plug-ins' own file names: an administrator swaps one in for a day to record
# a field case (docs/recording.md). The MSI and the kit carry the plain
# plug-ins only.
set(VB_RECORDING_TARGETS)
set(VB_RECORDING_LIBRARIES)
foreach(p ${VB_PLUGINS})
  if(TARGET ${p}_recording)
    list(APPEND VB_RECORDING_TARGETS ${p}_recording)
    list(APPEND VB_RECORDING_LIBRARIES recording/${p}${CMAKE_SHARED_LIBRARY_SUFFIX})
  endif()
endforeach()
install(TARGETS ${VB_RECORDING_TARGETS} RUNTIME DESTINATION recording COMPONENT deploy
                                        LIBRARY DESTINATION recording COMPONENT deploy)
# With the plug-ins' resource files, so that the folder is a whole plug-in
# folder of its own (hostsim --version --plugins recording checks it).
install(FILES ${VB_PLUGIN_RSC} DESTINATION recording COMPONENT deploy)
# hostprobe, in the deploy ZIP's folder probe/ and in the kit beside the
# plug-ins: an administrator loads it once to learn how the host answers
# ("Learning how your host answers" in INSTALL.txt). The MSI does not install it.
set(VB_PROBE_LIBRARIES)
if(TARGET hostprobe)
  vb_package_text(${CMAKE_SOURCE_DIR}/hostprobe/hostprobe.rsc hostprobe.rsc probe_rsc)
  install(TARGETS hostprobe RUNTIME DESTINATION probe COMPONENT deploy LIBRARY DESTINATION probe COMPONENT deploy)
  install(TARGETS hostprobe RUNTIME DESTINATION . COMPONENT simkit LIBRARY DESTINATION . COMPONENT simkit)
  install(FILES ${probe_rsc} DESTINATION probe COMPONENT deploy)
  install(FILES ${probe_rsc} DESTINATION . COMPONENT simkit)
  set(VB_PROBE_LIBRARIES probe/hostprobe${CMAKE_SHARED_LIBRARY_SUFFIX})
endif()
vb_package_text(${CMAKE_SOURCE_DIR}/packaging/INSTALL.txt INSTALL.txt install_txt)
install(FILES ${install_txt} DESTINATION . COMPONENT deploy)

install(TARGETS hostsim ${VB_STANDIN} RUNTIME DESTINATION . COMPONENT simkit LIBRARY DESTINATION . COMPONENT simkit)
# The kit's own programs and libraries beside the plug-ins, signed by
# tools/sign.sh with them: the checker runs where only signed code may.
set(VB_KIT_BINARIES hostsim${CMAKE_EXECUTABLE_SUFFIX})
foreach(t ${VB_STANDIN})
  list(APPEND VB_KIT_BINARIES ${t}${CMAKE_SHARED_LIBRARY_SUFFIX})
endforeach()
vb_package_text(${CMAKE_SOURCE_DIR}/packaging/KIT.txt KIT.txt kit_txt)
# The kit's guide is docs/hostsim.md written for the kit: what is only for
# the source tree (between the lines <!-- source tree --> and <!-- end source
# tree -->) is left out, what is only for the kit (between <!-- kit and -->)
# is shown, and commands and paths are the kit's own.
function(vb_kit_guide source name out)
  file(READ ${source} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  set(begin "<!-- source tree -->\n")
  set(end "<!-- end source tree -->\n")
  string(LENGTH "${end}" end_length)
  while(TRUE)
    string(FIND "${text}" "${begin}" a)
    if(a EQUAL -1)
      break()
    endif()
    string(SUBSTRING "${text}" ${a} -1 rest)
    string(FIND "${rest}" "${end}" b)
    if(b EQUAL -1)
      message(FATAL_ERROR "${source}: a <!-- source tree --> block without its end")
    endif()
    string(SUBSTRING "${text}" 0 ${a} head)
    math(EXPR b "${b} + ${end_length}")
    string(SUBSTRING "${rest}" ${b} -1 rest)
    set(text "${head}${rest}")
  endwhile()
  string(REPLACE "<!-- kit\n" "" text "${text}")
  string(REPLACE "\n-->\n" "\n" text "${text}")
  # The guide test's marks of the recipes are no text for a reader.
  string(REGEX REPLACE "<!-- (session|transcript|files|run|protocol)[^\n]* -->\n" "" text "${text}")
  # FROM TO pairs, in this order; / stands for a backslash in TO (a list
  # cannot hold a backslash at the end of an item).
  set(kit_dir "C:/Tools/hostsim-kit-${PROJECT_VERSION}-win32")
  set(rules
    "build/native/bin/hostsim" "hostsim.exe"
    "build/win32/bin/hostsim.exe" "hostsim.exe"
    "    $ hostsim.exe" "    ${kit_dir}>hostsim.exe"
    "    $ cat " "    ${kit_dir}>type "
    "        # on Windows, or under Wine" ""
    "exchanges/" "exchanges/"
    "examples/demo/" "demo/"
    "hostsim-root/C/Work/input.ips" "hostsim-root/C/Work/input.ips"
    "`hostsim-root/`" "`hostsim-root/`"
    "Z:\\work\\build\\win32\\bin" "${kit_dir}"
    "/home/me/src/build/native/bin/vaultbridg.so: cannot open shared object file: No such file or directory"
      "${kit_dir}/vaultbridg.dll: The specified module could not be found. (error 126)"
    "`tests/golden/" "hostsim's own test session `"
    " tests/golden\n" " exchanges/\n")
  list(LENGTH rules n)
  math(EXPR last "${n} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET rules ${i} from)
    list(GET rules ${j} to)
    string(REPLACE "/" "\\" to "${to}")
    string(REPLACE "${from}" "${to}" text "${text}")
  endforeach()
  vb_write_package_text("${text}" ${source} ${name} result)
  set(${out} ${result} PARENT_SCOPE)
endfunction()
vb_kit_guide(${CMAKE_SOURCE_DIR}/docs/hostsim.md hostsim.txt guide_txt)
install(FILES ${kit_txt} ${guide_txt} DESTINATION . COMPONENT simkit)
set(VB_KIT_DEMO)
foreach(f vault.json demo.session demo.expected)
  vb_package_text(${CMAKE_SOURCE_DIR}/examples/demo/${f} demo/${f} demo_text)
  list(APPEND VB_KIT_DEMO ${demo_text})
endforeach()
install(FILES ${VB_KIT_DEMO} DESTINATION demo COMPONENT simkit)
# The vault's stored files are documents, not texts to read: byte for byte.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/demo/files DESTINATION demo COMPONENT simkit)

if(WIN32)
  set(VB_PACKAGE_SYSTEM win32)
else()
  set(VB_PACKAGE_SYSTEM linux)
endif()

# The MSI's description: its components are made here from the deploy files,
# each with a GUID of its own that stays the same from version to version
# (derived from the fixed UpgradeCode and the file's name); the version, the
# ProductCode and the package code are given when the package is made.
set(VB_MSI_UPGRADE_CODE 6A3E0C2E-4B7F-4F1C-9E8B-2D5A1F3C7B90)
set(VB_MSI_WXS)
if(WIN32)
  set(VB_MSI_COMPONENTS "")
  set(VB_MSI_COMPONENT_REFS "")
  foreach(file ${VB_DEPLOY_FILES})
    string(UUID guid NAMESPACE ${VB_MSI_UPGRADE_CODE} NAME "component ${file}" TYPE SHA1 UPPER)
    string(APPEND VB_MSI_COMPONENTS
      "          <Component Id=\"${file}\" Guid=\"${guid}\">\n"
      "            <File Id=\"${file}\" Name=\"${file}\" Source=\"${file}\" KeyPath=\"yes\"/>\n"
      "          </Component>\n")
    string(APPEND VB_MSI_COMPONENT_REFS "      <ComponentRef Id=\"${file}\"/>\n")
  endforeach()
  string(UUID VB_MSI_DIR_GUID NAMESPACE ${VB_MSI_UPGRADE_CODE} NAME "component PLUGINDIR" TYPE SHA1 UPPER)
  string(UUID VB_MSI_KEEP_GUID NAMESPACE ${VB_MSI_UPGRADE_CODE} NAME "component PLUGINDIR kept" TYPE SHA1 UPPER)
  string(UUID VB_MSI_OWN_GUID NAMESPACE ${VB_MSI_UPGRADE_CODE} NAME "component PLUGINDIR owned" TYPE SHA1 UPPER)
  set(VB_MSI_WXS ${CMAKE_BINARY_DIR}/package-texts/plugins.wxs)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/plugins.wxs.in ${VB_MSI_WXS} @ONLY)
endif()

set(CPACK_PACKAGE_NAME vaultbridge)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR ZIP)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL deploy simkit)
set(CPACK_ARCHIVE_DEPLOY_FILE_NAME vaultbridge-propstamp-${PROJECT_VERSION}-${VB_PACKAGE_SYSTEM})
set(CPACK_ARCHIVE_SIMKIT_FILE_NAME hostsim-kit-${PROJECT_VERSION}-${VB_PACKAGE_SYSTEM})
# CPack stages in a folder of its own; packages/ holds the packages and their
# SHA256SUMS alone.
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/cpack)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/packaging/packages.cmake)
# What packaging/packages.cmake is told.
set(CPACK_VB_SOURCE_DIR ${CMAKE_SOURCE_DIR})
set(CPACK_VB_PACKAGES_DIR ${CMAKE_BINARY_DIR}/packages)
set(CPACK_VB_MSI_WXS ${VB_MSI_WXS})
set(CPACK_VB_MSI_UPGRADE_CODE ${VB_MSI_UPGRADE_CODE})
set(CPACK_VB_MSI_NAME vaultbridge-propstamp-${PROJECT_VERSION})
set(CPACK_VB_DEPLOY_LIBRARIES ${VB_DEPLOY_LIBRARIES})
set(CPACK_VB_RECORDING_LIBRARIES ${VB_RECORDING_LIBRARIES})
set(CPACK_VB_KIT_BINARIES ${VB_KIT_BINARIES})
set(CPACK_VB_PROBE_LIBRARIES ${VB_PROBE_LIBRARIES})
include(CPack)

