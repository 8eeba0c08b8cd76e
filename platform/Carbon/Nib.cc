// Nib services: a nib is a file of GTK's menu markup in the bundle's
// Resources folder. The file is read and checked when the nib is opened,
// by our own parse; a menu is built only when it is asked for, as a
// GMenuModel, so no object and no function a file names is ever made or run.
#include "CarbonApp.h"
#include "NibMenu.h"
#include "NibText.h"

#include <cerrno>

struct OpaqueIBNibRef {
    NibNode root;
};

extern "C" {

OSStatus CreateNibReferenceWithCFBundle(CFBundleRef inBundle, CFStringRef inNibName, IBNibRef *outNibRef) {
    if (outNibRef == nullptr) return paramErr;
    *outNibRef = nullptr;
    if (inBundle == nullptr || inNibName == nullptr) return paramErr;
    std::string name = CarbonText(inNibName);
    // A nib name is a file name in Resources, never a path out of it.
    if (name.empty() || name.find('/') != std::string::npos) return kIBCarbonRuntimeCantFindNibFile;
    OSStatus status = CarbonStart();
    if (status != noErr) return status;

    CFStringRef fileName = CFStringCreateWithCString(nullptr, (name + ".ui").c_str(), kCFStringEncodingUTF8);
    int error = 0;
    CFDataRef data = fileName != nullptr ? _CFBundleCopyResourceFileData(inBundle, fileName, &error) : nullptr;
    if (fileName != nullptr) CFRelease(fileName);
    if (data == nullptr) {
        return error == ENOENT || error == ENOTDIR ? kIBCarbonRuntimeCantFindNibFile : kIBCarbonRuntimeCantReadNibFile;
    }
    std::string_view text(reinterpret_cast<const char *>(CFDataGetBytePtr(data)),
                          static_cast<size_t>(CFDataGetLength(data)));
    auto *nib = new OpaqueIBNibRef;
    std::string problem;
    bool usable = ParseNibText(text, &nib->root, &problem);
    CFRelease(data);
    if (!usable) {
        delete nib;
        return kIBCarbonRuntimeCantReadNibFile;
    }
    *outNibRef = nib;
    return noErr;
}

OSStatus CreateNibReference(CFStringRef inNibName, IBNibRef *outNibRef) {
    if (outNibRef == nullptr) return paramErr;
    *outNibRef = nullptr;
    CFBundleRef bundle = CFBundleGetMainBundle();
    if (bundle == nullptr) return kCarbonNoMainBundleErr;
    return CreateNibReferenceWithCFBundle(bundle, inNibName, outNibRef);
}

OSStatus SetMenuBarFromNib(IBNibRef inNibRef, CFStringRef inName) {
    if (inNibRef == nullptr || inName == nullptr) return paramErr;
    const NibNode *menu = FindNibElement(inNibRef->root, CarbonText(inName));
    if (menu == nullptr) return kIBCarbonRuntimeCantFindObject;
    auto domain = inNibRef->root.attributes.find("domain");
    GMenuModel *menuBar =
        CreateNibMenuModel(*menu, domain != inNibRef->root.attributes.end() ? domain->second.c_str() : nullptr);
    // The application keeps its own reference, so the menu bar outlives the nib.
    CarbonSetMenuBar(menuBar);
    g_object_unref(menuBar);
    return noErr;
}

void DisposeNibReference(IBNibRef inNibRef) { delete inNibRef; }

}  // extern "C"
