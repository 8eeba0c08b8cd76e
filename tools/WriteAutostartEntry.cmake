# Run at install time: writes the autostart entry with the installed
# command's path in its Exec line, quoted as desktop entries require, so
# that a prefix with spaces or quotes still names the command. It is written
# straight into its folder: a copy in the build tree would be shared by
# installs to different prefixes.
#   in:  ENTRY_TEMPLATE, SYSCONFDIR and BINDIR (each relative to the prefix or absolute)
function(under_prefix folder out)
  if(IS_ABSOLUTE "${folder}")
    set(${out} "${folder}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${folder}" PARENT_SCOPE)
  endif()
endfunction()

under_prefix("${BINDIR}" bindir)
set(command "${bindir}/loginitems")
# Inside the quotes " ` $ \ take a backslash; then every backslash is doubled
# once more for the file's own string escapes, and % is doubled for the
# field codes.
string(REPLACE "\\" "\\\\" command "${command}")
string(REPLACE "\"" "\\\"" command "${command}")
string(REPLACE "`" "\\`" command "${command}")
string(REPLACE "$" "\\$" command "${command}")
string(REPLACE "\\" "\\\\" command "${command}")
string(REPLACE "%" "%%" command "${command}")
set(exec "\"${command}\" launch")

# As for the rest of the system, the prefix /usr keeps its settings in /etc.
if(NOT IS_ABSOLUTE "${SYSCONFDIR}" AND CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(SYSCONFDIR "/${SYSCONFDIR}")
endif()
under_prefix("${SYSCONFDIR}/xdg/autostart" folder)
set(entry "$ENV{DESTDIR}${folder}/loginitems-launch.desktop")
message(STATUS "Installing: ${entry}")
configure_file("${ENTRY_TEMPLATE}" "${entry}" @ONLY)
file(CHMOD "${entry}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${entry}")
