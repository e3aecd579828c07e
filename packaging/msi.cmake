# Builds the MSI of the plug-ins with wixl, the same bytes for the same files
# and version:
#   cmake -DVB_MSI_WXS=plugins.wxs -DVB_MSI_STAGE=DIR -DVB_MSI_VERSION=X.Y.Z
#         -DVB_MSI_UPGRADE_CODE=GUID -DVB_MSI_OUT=FILE.msi [-DVB_EPOCH=SECONDS]
#         -P packaging/msi.cmake
# or include()d with those variables set (packaging/packages.cmake does).
# VB_MSI_STAGE holds the files the description names; their times are set to
# VB_EPOCH (default: 2000-01-01), the time the cabinet records.
#
# The ProductCode follows from the version, so each version is a product of
# its own under the one UpgradeCode. wixl writes a random package code and the
# current time into the summary information; both are replaced: the two times
# by VB_EPOCH, the package code by one made from all the other bytes of the
# package (another package gets another code, the same package the same).
foreach(v VB_MSI_WXS VB_MSI_STAGE VB_MSI_VERSION VB_MSI_UPGRADE_CODE VB_MSI_OUT)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "msi.cmake: ${v} is not given")
  endif()
endforeach()
if(NOT DEFINED VB_EPOCH)
  set(VB_EPOCH 946684800)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/run.cmake)

string(UUID product NAMESPACE ${VB_MSI_UPGRADE_CODE} NAME "product ${VB_MSI_VERSION}" TYPE SHA1 UPPER)
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${VB_MSI_STAGE} ${VB_MSI_STAGE}/*)
list(SORT files)

vb_run(find ${VB_MSI_STAGE} -exec touch -h -d @${VB_EPOCH} {} +)
file(REMOVE ${VB_MSI_OUT})
string(TIMESTAMP started "%s" UTC)
# The cabinet keeps each file's time as a local time: UTC, wherever it is made.
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC0
                  wixl -a x86 -D Version=${VB_MSI_VERSION} -D "ProductCode={${product}}" -o ${VB_MSI_OUT} ${VB_MSI_WXS}
                WORKING_DIRECTORY ${VB_MSI_STAGE} RESULT_VARIABLE rc ERROR_VARIABLE err)
string(TIMESTAMP ended "%s" UTC)
if(NOT rc EQUAL 0 OR NOT EXISTS ${VB_MSI_OUT} OR err MATCHES "WARNING|CRITICAL")
  file(REMOVE ${VB_MSI_OUT})
  message(FATAL_ERROR "wixl failed (${rc}) on ${VB_MSI_WXS}:\n${err}")
endif()

# What wixl cannot say: each DLL's file version (the package's, as its
# version resource holds it), so Windows Installer replaces a DLL by its
# version rather than by its contents' hash, and PLUGINDIR among the
# properties that reach an installation run for the whole machine.
execute_process(COMMAND msibuild ${VB_MSI_OUT} -q "UPDATE `Property` SET `Value`='PLUGINDIR;REMEMBERED_PLUGINDIR;WIX_DOWNGRADE_DETECTED;WIX_UPGRADE_DETECTED' WHERE `Property`='SecureCustomProperties'"
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "msibuild could not set SecureCustomProperties in ${VB_MSI_OUT}")
endif()
# What else wixl cannot say (plugins.wxs.in says why): the searches, before
# anything is installed, for the folder PLUGINDIR names and for the default
# one (a DrLocator row whose signature is no file's finds a folder, and sets
# its property to the folder's path), and the conditions and permanence of
# the folder's two owners.
set(queries
  "CREATE TABLE `DrLocator` (`Signature_` CHAR(72) NOT NULL, `Parent` CHAR(72), `Path` CHAR(255), `Depth` SHORT PRIMARY KEY `Signature_`, `Parent`, `Path`)"
  "INSERT INTO `DrLocator` (`Signature_`, `Path`, `Depth`) VALUES ('GivenPluginDir', '[PLUGINDIR]', 0)"
  "INSERT INTO `DrLocator` (`Signature_`, `Path`, `Depth`) VALUES ('DefaultPluginDir', '[ProgramFilesFolder]vaultbridge-propstamp', 0)"
  "INSERT INTO `AppSearch` (`Property`, `Signature_`) VALUES ('GIVEN_PLUGINDIR_FOUND', 'GivenPluginDir')"
  "INSERT INTO `AppSearch` (`Property`, `Signature_`) VALUES ('DEFAULT_PLUGINDIR_FOUND', 'DefaultPluginDir')"
  # (16: msidbComponentAttributesPermanent)
  "UPDATE `Component` SET `Attributes`=16, `Condition`='KEEP_PLUGINDIR' WHERE `Component`='KeepPluginDir'"
  "UPDATE `Component` SET `Condition`='NOT KEEP_PLUGINDIR' WHERE `Component`='OwnPluginDir'")
foreach(q ${queries})
  vb_run(msibuild ${VB_MSI_OUT} -q "${q}")
endforeach()
foreach(f ${files})
  if(f MATCHES "^[^/]+\\.dll$")
    vb_run(msibuild ${VB_MSI_OUT} -q "UPDATE `File` SET `Version`='${VB_MSI_VERSION}.0' WHERE `File`='${f}'"
                                  -q "DELETE FROM `MsiFileHash` WHERE `File_`='${f}'")
  endif()
endforeach()

vb_run(msiinfo suminfo ${VB_MSI_OUT})
if(NOT vb_run_out MATCHES "Revision number \\(UUID\\): ({[0-9A-Fa-f-]+})")
  message(FATAL_ERROR "msiinfo shows no package code of ${VB_MSI_OUT}:\n${vb_run_out}")
endif()
set(random ${CMAKE_MATCH_1})
# A FILETIME counts 100 ns from 1601; the summary holds both times as
# VT_FILETIMEs (type 0x40) within the seconds wixl ran.
math(EXPR low "(${started} - 2 + 11644473600) * 10000000")
math(EXPR high "(${ended} + 2 + 11644473600) * 10000000")
math(EXPR fixed "(${VB_EPOCH} + 11644473600) * 10000000")
set(placeholder "{00000000-0000-0000-0000-000000000000}")
vb_run(perl ${CMAKE_CURRENT_LIST_DIR}/msi-summary.pl ${VB_MSI_OUT} ${random} ${placeholder} ${low} ${high} ${fixed})
file(SHA256 ${VB_MSI_OUT} content)
string(UUID package NAMESPACE ${VB_MSI_UPGRADE_CODE} NAME "package ${content}" TYPE SHA1 UPPER)
vb_run(perl ${CMAKE_CURRENT_LIST_DIR}/msi-summary.pl ${VB_MSI_OUT} ${placeholder} "{${package}}")
vb_run(msiinfo suminfo ${VB_MSI_OUT})
if(NOT vb_run_out MATCHES "Revision number \\(UUID\\): {${package}}")
  message(FATAL_ERROR "${VB_MSI_OUT}: the package code was not replaced:\n${vb_run_out}")
endif()
