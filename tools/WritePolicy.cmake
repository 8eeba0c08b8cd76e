# Run at install time: writes the polkit action that lets pkexec run the
# installed command for an administrator; pkexec finds the action by the
# command's path, so it is written once the prefix is known.
#   in:  POLICY_TEMPLATE, DATADIR and BINDIR (each relative to the prefix or absolute)
include("${CMAKE_CURRENT_LIST_DIR}/../cmake/DesktopEntryFiles.cmake")

under_prefix("${BINDIR}" bindir)
set(execpath "${bindir}/loginitems")
string(REPLACE "&" "&amp;" execpath "${execpath}")
string(REPLACE "<" "&lt;" execpath "${execpath}")
string(REPLACE ">" "&gt;" execpath "${execpath}")
under_prefix("${DATADIR}/polkit-1/actions" folder)
write_desktop_entry("${POLICY_TEMPLATE}" "${folder}/org.loginnotice.loginitems.policy")
