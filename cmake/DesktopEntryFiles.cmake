# Install-time helpers shared by the scripts that write desktop entries
# naming an installed command (the autostart entry, the application's own).

# folder as given when absolute, else under the install prefix.
function(under_prefix folder out)
  if(IS_ABSOLUTE "${folder}")
    set(${out} "${folder}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${folder}" PARENT_SCOPE)
  endif()
endfunction()

# path as a desktop entry's string value (TryExec=, say): the file's own
# escapes only, no quoting.
function(string_value path out)
  string(REPLACE "\\" "\\\\" path "${path}")
  string(REPLACE "\n" "\\n" path "${path}")
  string(REPLACE "\t" "\\t" path "${path}")
  string(REPLACE "\r" "\\r" path "${path}")
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

# path as one quoted word of an Exec line, so that a prefix with spaces or
# quotes still names the command.
function(exec_word path out)
  # Inside the quotes " ` $ \ take a backslash; then the word takes the
  # file's own string escapes, and % is doubled for the field codes.
  string(REGEX REPLACE "([\"`$\\])" "\\\\\\1" path "${path}")
  string_value("${path}" path)
  string(REPLACE "%" "%%" path "${path}")
  set(${out} "\"${path}\"" PARENT_SCOPE)
endfunction()

# Writes template (its @exec@ and other variables filled in) to entry under
# DESTDIR, readable by all, and records it in the install manifest.
macro(write_desktop_entry template entry)
  set(_entry "$ENV{DESTDIR}${entry}")
  message(STATUS "Installing: ${_entry}")
  configure_file("${template}" "${_entry}" @ONLY)
  file(CHMOD "${_entry}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${_entry}")
endmacro()
