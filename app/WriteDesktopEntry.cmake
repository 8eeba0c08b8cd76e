# Run at install time: writes the application's desktop entry, named after
# its application id, with the installed command's path in its Exec line,
# quoted as desktop entries require. Desktops read its name and icon for the
# alert's window (GNOME's "is ready" message, taskbars); it stays out of
# menus.
#   in:  ENTRY_TEMPLATE, APP_ID, DATADIR and BINDIR (each relative to the prefix or absolute)
function(under_prefix folder out)
  if(IS_ABSOLUTE "${folder}")
    set(${out} "${folder}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${folder}" PARENT_SCOPE)
  endif()
endfunction()

under_prefix("${BINDIR}" bindir)
set(command "${bindir}/loginnotice")
# Inside the quotes " ` $ \ take a backslash; then every backslash is doubled
# once more for the file's own string escapes, and % is doubled for the
# field codes.
string(REPLACE "\\" "\\\\" command "${command}")
string(REPLACE "\"" "\\\"" command "${command}")
string(REPLACE "`" "\\`" command "${command}")
string(REPLACE "$" "\\$" command "${command}")
string(REPLACE "\\" "\\\\" command "${command}")
string(REPLACE "%" "%%" command "${command}")
set(exec "\"${command}\"")

under_prefix("${DATADIR}/applications" folder)
set(entry "$ENV{DESTDIR}${folder}/${APP_ID}.desktop")
message(STATUS "Installing: ${entry}")
configure_file("${ENTRY_TEMPLATE}" "${entry}" @ONLY)
file(CHMOD "${entry}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${entry}")
