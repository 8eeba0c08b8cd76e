/*
 * Finds a display name and an icon for a login item's path. LookUpItem first sets the last path
 * component and no icon, then lets one helper improve on them: LookUpBundle for a folder,
 * LookUpDesktopEntry for a path ending in .desktop. The helpers write an output only once they
 * have read a value for it, so a failure at one step leaves what was set before.
 */
#include "ItemLook.h"

#include "CFText.h"
#include "PathText.h"

#include <glib.h>
#include <sys/stat.h>

namespace {

// Desktop entries and Info.plist files are small; a bigger file is not
// read for a name.
constexpr gsize kLongestFile = 1 << 20;

bool LoadSmallFile(const std::string &path, GKeyFile *keys) {
    struct stat st;
    // stat follows links, so a link to a regular file is accepted. The type is checked before
    // opening, since reading a FIFO could block the window. A file of exactly 1048576 bytes is
    // still read.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<gsize>(st.st_size) > kLongestFile) {
        return false;
    }
    return g_key_file_load_from_file(keys, path.c_str(), G_KEY_FILE_NONE, nullptr);
}

void LookUpDesktopEntry(const std::string &path, std::string *name, std::string *icon) {
    GKeyFile *keys = g_key_file_new();
    if (LoadSmallFile(path, keys)) {
        gchar *text = g_key_file_get_locale_string(keys, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_NAME,
                                                   nullptr, nullptr);
        // An empty Name keeps the file name set by LookUpItem.
        if (text != nullptr && text[0] != '\0') *name = text;
        g_free(text);
        text = g_key_file_get_locale_string(keys, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_ICON, nullptr,
                                            nullptr);
        if (text != nullptr) *icon = text;
        g_free(text);
    }
    g_key_file_free(keys);
}

std::string InfoText(CFBundleRef bundle, CFStringRef key) {
    // The value is borrowed from the bundle and must not be released here.
    CFTypeRef value = CFBundleGetValueForInfoDictionaryKey(bundle, key);
    std::string text;
    if (value == nullptr || CFGetTypeID(value) != CFStringGetTypeID() ||
        !StringToUtf8(static_cast<CFStringRef>(value), &text)) {
        return "";
    }
    return text;
}

void LookUpBundle(const std::string &path, std::string *name, std::string *icon) {
    CFOwned folder(CFStringCreateWithCString(nullptr, path.c_str(), kCFStringEncodingUTF8));
    if (!folder) return;
    CFOwned url(CFURLCreateWithFileSystemPath(nullptr, static_cast<CFStringRef>(folder.get()), kCFURLPOSIXPathStyle,
                                              true));
    if (!url) return;
    CFOwned bundle(CFBundleCreate(nullptr, static_cast<CFURLRef>(url.get())));
    if (!bundle) return;
    CFBundleRef ref = static_cast<CFBundleRef>(const_cast<void *>(bundle.get()));
    std::string shown = InfoText(ref, CFSTR("CFBundleDisplayName"));
    if (shown.empty()) shown = InfoText(ref, CFSTR("CFBundleName"));
    if (!shown.empty()) *name = shown;
    std::string file = InfoText(ref, CFSTR("CFBundleIconFile"));
    // A plain file name in Resources, in a form GTK reads (not .icns).
    if (file.empty() || file.find('/') != std::string::npos || file == "..") return;
    for (const char *suffix : {"", ".png", ".svg"}) {
        std::string image = path + "/Contents/Resources/" + file + suffix;
        struct stat st;
        // With the empty suffix only a name already ending in .png or .svg is tried. For "app" the
        // tries are app.png, then app.svg; for "app.png" the name as it stands comes first.
        if ((file.ends_with(".png") || file.ends_with(".svg") || suffix[0] != '\0') &&
            ::stat(image.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            *icon = image;
            return;
        }
    }
}

}  // namespace

void LookUpItem(const std::string &path, std::string *name, std::string *icon) {
    *name = LastPathComponent(path);
    icon->clear();
    struct stat st;
    if (path.empty() || path[0] != '/' || ::stat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        LookUpBundle(path, name, icon);
    } else if (path.ends_with(".desktop")) {
        LookUpDesktopEntry(path, name, icon);
    }
}
