# Run at install time: writes the autostart entry with the installed
# command's path in its Exec line, quoted as desktop entries require, so
# that a prefix with spaces or quotes still names the command.
#   in:  ENTRY_TEMPLATE, ENTRY_OUTPUT, BINDIR (relative to the prefix or absolute)
if(IS_ABSOLUTE "${BINDIR}")
  set(command "${BINDIR}/loginitems")
else()
  set(command "${CMAKE_INSTALL_PREFIX}/${BINDIR}/loginitems")
endif()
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
configure_file("${ENTRY_TEMPLATE}" "${ENTRY_OUTPUT}" @ONLY)
