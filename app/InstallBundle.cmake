# Run at install time: installs the bundle and the command that starts it,
# <bindir>/loginnotice, a relative link to the bundle's executable (the
# bundle is found from the executable's real path).
#
# The bundle goes to the library folder chosen when configuring. A prefix of
# /usr given only now (cmake --install --prefix /usr) gets Debian's multiarch
# folder, the one a configure with that prefix, and the Debian package, use:
# otherwise one system would hold the bundle in two places depending on how
# it was installed.
#   in:  BUNDLE (the bundle in the build tree), EXECUTABLE (the built
#        program), RESOURCES (paths under Contents/Resources), LIBDIR and
#        BINDIR (each relative to the prefix or absolute), CONFIGURED_PREFIX,
#        MULTIARCH (empty where the system has no multiarch folders)
function(under_prefix folder out)
  if(IS_ABSOLUTE "${folder}")
    set(${out} "${folder}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${folder}" PARENT_SCOPE)
  endif()
endfunction()

if(LIBDIR STREQUAL "lib" AND MULTIARCH
   AND CMAKE_INSTALL_PREFIX MATCHES "^/usr/?$" AND NOT CONFIGURED_PREFIX MATCHES "^/usr/?$")
  set(LIBDIR "lib/${MULTIARCH}")
endif()
under_prefix("${LIBDIR}/loginnotice/LoginNotice.app" app)
under_prefix("${BINDIR}" bin)

# file(INSTALL) puts $DESTDIR in front and records each file in the manifest.
file(INSTALL "${EXECUTABLE}" DESTINATION "${app}/Contents/MacOS"
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(INSTALL "${BUNDLE}/Contents/Info.plist" DESTINATION "${app}/Contents")
foreach(resource IN LISTS RESOURCES)
  get_filename_component(folder "${resource}" DIRECTORY)
  file(INSTALL "${BUNDLE}/Contents/Resources/${resource}" DESTINATION "${app}/Contents/Resources/${folder}")
endforeach()

get_filename_component(name "${EXECUTABLE}" NAME)
file(RELATIVE_PATH target "${bin}" "${app}/Contents/MacOS/${name}")
set(link "$ENV{DESTDIR}${bin}/loginnotice")
file(MAKE_DIRECTORY "$ENV{DESTDIR}${bin}")
message(STATUS "Installing: ${link}")
file(CREATE_LINK "${target}" "${link}" SYMBOLIC)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${link}")
