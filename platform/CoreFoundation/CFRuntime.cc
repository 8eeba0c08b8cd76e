/*
 * Implements reference counting and misuse checks for the object model. Nearly all calls that take
 * a reference pass it through CFCheckedObject first, which aborts on a bad pointer, and then work
 * on the object it returns. An object starts with a count of one; the release that takes it to
 * zero runs Finalize, then frees the memory or, in zombie builds, marks it dead. A global counter
 * follows objects that are neither immortal nor fully released.
 */
#include "CFRuntime.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr uint32_t kLiveMagic = 0xCF0B1EC7;
constexpr uint32_t kDeadMagic = 0xDEADCF00;

std::atomic<long> gLiveObjects{0};

}  // namespace

CFObject::CFObject(CFTypeID t) : magic(kLiveMagic), type(t) {
    gLiveObjects.fetch_add(1, std::memory_order_relaxed);
}

CFObject::~CFObject() { magic = kDeadMagic; }

void CFFatal(const char *what, const void *object) {
    std::fprintf(stderr, "CoreFoundation: %s (object %p)\n", what, object);
    std::fflush(stderr);
    std::abort();
}

const CFObject *CFCheckedObject(CFTypeRef cf, CFTypeID type, const char *caller) {
    if (cf == nullptr) {
        std::fprintf(stderr, "CoreFoundation: %s called with NULL\n", caller);
        std::abort();
    }
    auto *object = static_cast<const CFObject *>(cf);
    // The dead mark is tested before the general mismatch so that a released object gets its own
    // message.
    if (object->magic == kDeadMagic) CFFatal("use of a released object (over-release?)", cf);
    if (object->magic != kLiveMagic) CFFatal("not a CoreFoundation object", cf);
    if (type != kCFRuntimeNotATypeID && object->type != type) {
        std::fprintf(stderr, "CoreFoundation: %s given an object of the wrong type (%p)\n", caller, cf);
        std::abort();
    }
    return object;
}

// The flag test makes a second call harmless: the object leaves the live count once, not twice.
void CFMakeImmortal(CFObject *object) {
    if (!object->immortal) {
        object->immortal = true;
        gLiveObjects.fetch_sub(1, std::memory_order_relaxed);
    }
}

void CFMarkImmutable(CFTypeRef cf) {
    const_cast<CFObject *>(CFCheckedObject(cf, kCFRuntimeNotATypeID, "CFMarkImmutable"))->mutableObject = false;
}

// Takes over the caller's reference: on failure it is released here, on success the same reference
// goes back.
CFTypeRef CFMakeImmutableOrRelease(CFTypeRef built, bool whole) {
    if (!whole) {
        CFRelease(built);
        return nullptr;
    }
    CFMarkImmutable(built);
    return built;
}

bool CFIsMutable(CFTypeRef cf) {
    return CFCheckedObject(cf, kCFRuntimeNotATypeID, "CFIsMutable")->mutableObject;
}

extern "C" {

CFTypeRef CFRetain(CFTypeRef cf) {
    auto *object = const_cast<CFObject *>(CFCheckedObject(cf, kCFRuntimeNotATypeID, "CFRetain"));
    if (!object->immortal) object->retainCount.fetch_add(1, std::memory_order_relaxed);
    return cf;
}

void CFRelease(CFTypeRef cf) {
    auto *object = const_cast<CFObject *>(CFCheckedObject(cf, kCFRuntimeNotATypeID, "CFRelease"));
    if (object->immortal) return;
    // fetch_sub returns the old count, so 2 leaves 1 and returns, 1 leaves 0 and finalizes, and 0
    // leaves -1 and aborts. The acquire-release order lets the last releaser see other threads'
    // earlier writes before Finalize runs.
    long left = object->retainCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left > 0) return;
    if (left < 0) CFFatal("over-release", cf);
    object->Finalize();
    gLiveObjects.fetch_sub(1, std::memory_order_relaxed);
#ifdef LOGINNOTICE_CF_ZOMBIES
    // Keep the memory so a later release or use finds the dead magic word
    // and aborts, instead of touching memory reused by someone else.
    object->magic = kDeadMagic;
#else
    delete object;
#endif
}

CFIndex CFGetRetainCount(CFTypeRef cf) {
    auto *object = CFCheckedObject(cf, kCFRuntimeNotATypeID, "CFGetRetainCount");
    return object->immortal ? 0x7fffffff : object->retainCount.load(std::memory_order_relaxed);
}

CFTypeID CFGetTypeID(CFTypeRef cf) { return CFCheckedObject(cf, kCFRuntimeNotATypeID, "CFGetTypeID")->type; }

Boolean CFEqual(CFTypeRef cf1, CFTypeRef cf2) {
    auto *a = CFCheckedObject(cf1, kCFRuntimeNotATypeID, "CFEqual");
    auto *b = CFCheckedObject(cf2, kCFRuntimeNotATypeID, "CFEqual");
    if (a == b) return true;
    // Types must match first, because Equal overrides cast their argument without checking it.
    return a->type == b->type && a->Equal(b);
}

CFHashCode CFHash(CFTypeRef cf) { return CFCheckedObject(cf, kCFRuntimeNotATypeID, "CFHash")->Hash(); }

CFIndex _CFGetLiveObjectCount(void) { return gLiveObjects.load(std::memory_order_relaxed); }

const CFAllocatorRef kCFAllocatorDefault = nullptr;

}  // extern "C"
