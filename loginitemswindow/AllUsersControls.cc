/*
 * Builds the controls for the all-users list and turns their clicks and switches into arguments
 * for StartAllUsersCommand. Changes go through Run, and OnChanged passes each outcome to the
 * window's report callback. That callback, the parent window and the source of the listed paths
 * are file-level variables set by AllUsersAddButtons, so it must be called before a change is
 * started from here.
 */
#include "AllUsersControls.h"

#include "AllUsersCommand.h"
#include "AppChooser.h"
#include "Controls.h"
#include "OneTimeNotice.h"

#include <libintl.h>

#include <vector>

#define _(text) gettext(text)

namespace {

// One set for the whole process: a second call of AllUsersAddButtons replaces them for the buttons
// made earlier too.
GtkWindow *gParent;
AllUsersReport gReport;
std::set<std::string> (*gListed)();

// A refused change is reported as an error, just as a failed one is; only kDone gives an
// information message, whose text may be empty.
void OnChanged(AllUsersResult result, const std::string &message) {
    gReport(result == AllUsersResult::kDone ? GTK_MESSAGE_INFO : GTK_MESSAGE_ERROR, message);
}

void Run(const std::vector<std::string> &arguments) { StartAllUsersCommand(arguments, OnChanged); }

// A one-time notice in the all-users list would show at every login of
// every user; shown once to each user is what is usually meant.
bool AskEachUser(const std::string &path) {
    GtkWidget *dialog = gtk_message_dialog_new(gParent, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE,
                                               _("%s is a one-time notice"), path.c_str());
    // The translated text is passed as an argument to "%s", so a percent sign in it is not read as
    // a format.
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                             _("Show it once to each user, or at every login of every user?"));
    gtk_dialog_add_buttons(GTK_DIALOG(dialog), _("At _Every Login"), GTK_RESPONSE_NO, _("_Once to Each User"),
                           GTK_RESPONSE_YES, nullptr);
    // Return picks once to each user, the usual meaning.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_YES);
    bool eachUser = gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_YES;
    gtk_widget_destroy(dialog);
    return eachUser;
}

// The question is asked only for a one-time notice; for other paths the && stops early and the
// plain add is run.
void Add(const std::string &path) { Run(AllUsersAddArguments(path, IsOneTimeNotice(path) && AskEachUser(path))); }

void ChooseFile() {
    std::string path;
    if (ChooseLocalPath(gParent, _("Add a Program for All Users"), nullptr, &path)) Add(path);
}

void ChooseInstalled() {
    std::string entry;
    // gListed is called at each click, so the chooser leaves out what is listed now and not what
    // was listed when the buttons were made.
    if (ChooseApplication(gParent, gListed(), &entry)) Add(entry);
}

}  // namespace

GtkWidget *AllUsersAddButtons(GtkWindow *parent, AllUsersReport report, std::set<std::string> (*listed)()) {
    gParent = parent;
    gListed = listed;
    gReport = report;
    GtkWidget *buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    g_object_set(buttons, "margin-bottom", 6, nullptr);
    gtk_box_pack_start(GTK_BOX(buttons), DialogButton(_("Add P_rogram for All Users…"),
                                                _("Add a program for all users"), ChooseFile), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(buttons), DialogButton(_("Add Applica_tion for All Users…"),
                                                _("Add an installed application for all users"), ChooseInstalled),
                       FALSE, FALSE, 0);
    return buttons;
}

void SetAllUsersHide(const ShownItem &item, bool hide) { Run(AllUsersHideArguments(item.path, hide)); }

void SetAllUsersTurnedOff(const ShownItem &item, bool off) { Run(AllUsersTurnOffArguments(item.path, off)); }

GtkWidget *AllUsersRemoveButton(const ShownItem &item) {
    GtkWidget *remove = gtk_button_new_from_icon_name("list-remove-symbolic", GTK_ICON_SIZE_BUTTON);
    gtk_widget_set_valign(remove, GTK_ALIGN_CENTER);
    gchar *name = g_strdup_printf(_("Remove %s for all users"), item.name.c_str());
    NameAccessibly(remove, name);
    gtk_widget_set_tooltip_text(remove, name);
    g_free(name);
    // The handler gets its own copy of the path, since item may be gone by the time of the click.
    // The closure's destroy function frees that copy when the button goes away.
    g_signal_connect_data(remove, "clicked", G_CALLBACK(+[](GtkButton *, gpointer path) {
        Run(AllUsersRemoveArguments(static_cast<const char *>(path)));
    }), g_strdup(item.path.c_str()), [](gpointer path, GClosure *) { g_free(path); }, GConnectFlags(0));
    return remove;
}
