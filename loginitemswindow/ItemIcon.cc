#include "ItemIcon.h"

namespace {

const char *Fallback(ItemSource source) {
    return source == ItemSource::kAutostart ? "system-run" : "application-x-executable";
}

GtkWidget *Named(const char *name, int size) {
    GtkWidget *image = gtk_image_new_from_icon_name(name, GTK_ICON_SIZE_DND);
    gtk_image_set_pixel_size(GTK_IMAGE(image), size);
    return image;
}

}  // namespace

GtkWidget *ItemIconNew(const std::string &icon, ItemSource source, int size, int scale) {
    if (icon.empty()) return Named(Fallback(source), size);
    if (icon[0] != '/') {
        // A name the theme does not have would draw as a broken image.
        return Named(gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), icon.c_str()) ? icon.c_str()
                                                                                           : Fallback(source),
                     size);
    }
    // Read at the device's pixels and drawn at the scale, not read at the
    // window's size and stretched (blurred) by the scale.
    scale = scale > 0 ? scale : 1;
    GdkPixbuf *pixbuf = gdk_pixbuf_new_from_file_at_size(icon.c_str(), size * scale, size * scale, nullptr);
    if (pixbuf == nullptr) return Named(Fallback(source), size);
    cairo_surface_t *surface = gdk_cairo_surface_create_from_pixbuf(pixbuf, scale, nullptr);
    g_object_unref(pixbuf);
    GtkWidget *image = gtk_image_new_from_surface(surface);
    cairo_surface_destroy(surface);
    return image;
}
