// loginitems-window: shows every item a login starts, yours to add, remove
// and hide, and why an item will not start.
//
//     loginitems-window
#include "StandardDescriptors.h"
#include "Window.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <libintl.h>
#include <unistd.h>

int main(int argc, char *argv[]) {
    if (OpenClosedStandardDescriptors() == 0) return 1;
    // As root the window would show and edit root's own list, and run a
    // whole toolkit with root's rights; the all-users list is changed
    // through pkexec instead. The variable only lifts this guard for root
    // (the tests run as root); it gives nobody any right.
    const char *allowRoot = std::getenv("LOGINITEMS_WINDOW_ALLOW_ROOT");
    if (geteuid() == 0 && (allowRoot == nullptr || std::strcmp(allowRoot, "1") != 0)) {
        std::fprintf(stderr, "loginitems-window: refusing to run as root: run it as yourself; changes to the "
                             "all-users list ask for authorization through pkexec\n");
        return 1;
    }
    std::setlocale(LC_ALL, "");
    // The catalogs are looked for where they are installed, unless told
    // otherwise (the tests point at the build's own).
    const char *catalogs = std::getenv("LOGINITEMS_WINDOW_LOCALEDIR");
    bindtextdomain("loginitems-window", catalogs != nullptr && *catalogs != '\0' ? catalogs : LOGINITEMS_WINDOW_LOCALEDIR);
    bind_textdomain_codeset("loginitems-window", "UTF-8");
    textdomain("loginitems-window");
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "loginitems-window: cannot open the display\n");
        return 1;
    }
    if (argc > 1) {
        std::fprintf(stderr, "loginitems-window: usage: loginitems-window\n");
        return 2;
    }
    ShowLoginItemsWindow();
    gtk_main();
    return 0;
}
