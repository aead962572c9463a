# Makes the Windows installer from a Windows build: installs the build into a staging folder
# (the zip's layout, programs stripped), has wixl make the MSI of packaging/installer.wxs.in as
# the build configured it, then adds the Environment table, which wixl does not write, with
# msibuild:
#   cmake -DBUILD_DIR=<build-windows> -DWXS=<configured .wxs> -DARCH=x86|x64
#         -DVERSION=<product version> -DMSI=<out.msi> -P make-msi.cmake
#
# The table holds one row, the standard form of a folder on the system PATH: the name
# "=-*PATH" (set at install, removed at uninstall, the system's variable) and the value
# "[~];<folder>", which appends the folder to the PATH as it stands, and at uninstall takes
# away that folder alone. The actions that write and remove it are scheduled where Windows
# Installer's standard sequence has them.
#
# An upgrade removes the earlier version after the new one is installed (RemoveExistingProducts
# after InstallFinalize, not before InstallInitialize as wixl puts it): the components keep
# their codes from version to version, so the earlier version's removal leaves them, and the
# PATH entry, in place. Removed first, the entry went and came back at the end of PATH, and
# wine's Windows Installer left an empty entry behind it, where wine's cmd stops looking.
foreach(tool wixl msibuild)
  find_program(tool_path_${tool} ${tool})
  if(NOT tool_path_${tool})
    message(FATAL_ERROR "no ${tool} (Debian: wixl, msitools)")
  endif()
endforeach()

get_filename_component(msi_dir ${MSI} DIRECTORY)
get_filename_component(msi_name ${MSI} NAME_WE)
set(staging ${msi_dir}/${msi_name}-staging)
file(REMOVE_RECURSE ${staging})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${staging} --strip
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
# wixl finds the files by names relative to its working folder.
execute_process(COMMAND ${tool_path_wixl} -a ${ARCH} -D SourceDir=${msi_name}-staging
                        -D Version=${VERSION} -o ${MSI} ${WXS}
                WORKING_DIRECTORY ${msi_dir} COMMAND_ERROR_IS_FATAL ANY)
execute_process(
  COMMAND ${tool_path_msibuild} ${MSI}
    -q "CREATE TABLE `Environment` (`Environment` CHAR(72) NOT NULL, `Name` CHAR(255) NOT NULL LOCALIZABLE, `Value` CHAR(255) LOCALIZABLE, `Component_` CHAR(72) NOT NULL PRIMARY KEY `Environment`)"
    -q "INSERT INTO `Environment` (`Environment`, `Name`, `Value`, `Component_`) VALUES ('PathEntry', '=-*PATH', '[~];[INSTALLDIR]bin', 'Programs')"
    -q "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('RemoveEnvironmentStrings', 3300)"
    -q "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('WriteEnvironmentStrings', 5200)"
    -q "UPDATE `InstallExecuteSequence` SET `Sequence` = 6700 WHERE `Action` = 'RemoveExistingProducts'"
  COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE ${staging})
