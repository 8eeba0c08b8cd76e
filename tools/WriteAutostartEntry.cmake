# Run at install time: writes the autostart entry with the installed
# command's path in its Exec line. It is written straight into its folder: a
# copy in the build tree would be shared by installs to different prefixes.
#   in:  ENTRY_TEMPLATE, SYSCONFDIR and BINDIR (each relative to the prefix or absolute)
include("${CMAKE_CURRENT_LIST_DIR}/../cmake/DesktopEntryFiles.cmake")

under_prefix("${BINDIR}" bindir)
exec_word("${bindir}/loginitems" command)
set(exec "${command} launch")
# Once the package is removed but not purged the entry stays (a conffile);
# TryExec makes desktops skip it rather than fail to start a missing command.
string_value("${bindir}/loginitems" tryexec)

# As for the rest of the system, the prefix /usr keeps its settings in /etc.
if(NOT IS_ABSOLUTE "${SYSCONFDIR}" AND CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(SYSCONFDIR "/${SYSCONFDIR}")
endif()
under_prefix("${SYSCONFDIR}/xdg/autostart" folder)
write_desktop_entry("${ENTRY_TEMPLATE}" "${folder}/loginitems-launch.desktop")
