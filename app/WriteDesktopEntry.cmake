# Run at install time: writes the application's desktop entry, named after
# its application id, with the installed command's path in its Exec line.
# Desktops read its name and icon for the alert's window (GNOME's "is
# ready" message, taskbars); it stays out of menus.
#   in:  ENTRY_TEMPLATE, APP_ID, DATADIR and BINDIR (each relative to the prefix or absolute)
include("${CMAKE_CURRENT_LIST_DIR}/../cmake/DesktopEntryFiles.cmake")

under_prefix("${BINDIR}" bindir)
exec_word("${bindir}/loginnotice" exec)
under_prefix("${DATADIR}/applications" folder)
write_desktop_entry("${ENTRY_TEMPLATE}" "${folder}/${APP_ID}.desktop")
