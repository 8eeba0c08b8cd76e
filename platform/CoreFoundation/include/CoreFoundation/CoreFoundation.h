/*
 * CoreFoundation-style C interface for Linux: reference-counted property-list
 * values, a preferences service over plist files in the XDG folders, and
 * bundles. Names, constants and argument lists follow the platform's own so
 * that code written for it compiles here unchanged.
 *
 * Ownership: a reference returned by a function with Create or Copy in its
 * name belongs to the caller, who releases it exactly once with CFRelease.
 * References returned by Get functions, and the shared constants, are
 * borrowed and never released.
 *
 * Allocator arguments are accepted for compatibility; NULL (or
 * kCFAllocatorDefault) means the default allocator, which is the only one.
 */
#ifndef LOGINNOTICE_COREFOUNDATION_H
#define LOGINNOTICE_COREFOUNDATION_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Base types ---------------------------------------------------------- */

typedef unsigned char Boolean;
typedef uint8_t UInt8;
typedef uint16_t UInt16;
typedef uint32_t UInt32;
typedef uint64_t UInt64;
typedef int8_t SInt8;
typedef int16_t SInt16;
typedef int32_t SInt32;
typedef int64_t SInt64;
typedef uint16_t UniChar;

typedef long CFIndex;
typedef unsigned long CFTypeID;
typedef unsigned long CFHashCode;
typedef unsigned long CFOptionFlags;
typedef double CFTimeInterval;
typedef CFTimeInterval CFAbsoluteTime; /* seconds since 2001-01-01 00:00:00 UTC */

typedef const void *CFTypeRef;
typedef const struct __CFAllocator *CFAllocatorRef;
typedef const struct __CFString *CFStringRef;
typedef struct __CFString *CFMutableStringRef;
typedef const struct __CFArray *CFArrayRef;
typedef struct __CFArray *CFMutableArrayRef;
typedef const struct __CFDictionary *CFDictionaryRef;
typedef struct __CFDictionary *CFMutableDictionaryRef;
typedef const struct __CFBoolean *CFBooleanRef;
typedef const struct __CFNumber *CFNumberRef;
typedef const struct __CFData *CFDataRef;
typedef const struct __CFDate *CFDateRef;
typedef const struct __CFURL *CFURLRef;
typedef struct __CFBundle *CFBundleRef;
typedef CFTypeRef CFPropertyListRef;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

typedef struct {
    CFIndex location;
    CFIndex length;
} CFRange;

static inline CFRange CFRangeMake(CFIndex location, CFIndex length) {
    CFRange r = {location, length};
    return r;
}

enum { kCFNotFound = -1 };

typedef enum {
    kCFCompareLessThan = -1,
    kCFCompareEqualTo = 0,
    kCFCompareGreaterThan = 1
} CFComparisonResult;

enum { kCFCompareCaseInsensitive = 1 };

extern const CFAllocatorRef kCFAllocatorDefault;

/* ---- Objects -------------------------------------------------------------- */

CFTypeRef CFRetain(CFTypeRef cf);
/* Releasing an object more often than it was retained aborts the process with
   a message: it never touches freed memory. */
void CFRelease(CFTypeRef cf);
CFIndex CFGetRetainCount(CFTypeRef cf);
CFTypeID CFGetTypeID(CFTypeRef cf);
Boolean CFEqual(CFTypeRef cf1, CFTypeRef cf2);
CFHashCode CFHash(CFTypeRef cf);

CFTypeID CFStringGetTypeID(void);
CFTypeID CFArrayGetTypeID(void);
CFTypeID CFDictionaryGetTypeID(void);
CFTypeID CFBooleanGetTypeID(void);
CFTypeID CFNumberGetTypeID(void);
CFTypeID CFDataGetTypeID(void);
CFTypeID CFDateGetTypeID(void);
CFTypeID CFURLGetTypeID(void);
CFTypeID CFBundleGetTypeID(void);

/* Test support, not part of the platform: the number of objects alive now
   (shared constants excluded). */
CFIndex _CFGetLiveObjectCount(void);

/* ---- Strings -------------------------------------------------------------- */

typedef UInt32 CFStringEncoding;
enum {
    kCFStringEncodingMacRoman = 0,
    kCFStringEncodingISOLatin1 = 0x0201,
    kCFStringEncodingASCII = 0x0600,
    kCFStringEncodingUTF8 = 0x08000100,
    kCFStringEncodingUTF16 = 0x0100,
    kCFStringEncodingUTF16BE = 0x10000100,
    kCFStringEncodingUTF16LE = 0x14000100
};

/* A string constant that lives as long as the process; never released. */
CFStringRef __CFStringMakeConstantString(const char *cStr);
#if defined(__GNUC__)
/* Each use looks its text up once and keeps the answer, as a constant from
   the compiler would be: key lookups sit on the hottest paths. */
#define CFSTR(cStr)                                                              \
    (__extension__({                                                             \
        static CFStringRef __cfstr;                                              \
        CFStringRef __cfs = __atomic_load_n(&__cfstr, __ATOMIC_ACQUIRE);         \
        if (__cfs == NULL) {                                                     \
            __cfs = __CFStringMakeConstantString("" cStr "");                    \
            __atomic_store_n(&__cfstr, __cfs, __ATOMIC_RELEASE);                 \
        }                                                                        \
        __cfs;                                                                   \
    }))
#else
#define CFSTR(cStr) __CFStringMakeConstantString("" cStr "")
#endif

/* NULL when the bytes are not valid text in the encoding. Supported
   encodings: ASCII, ISO Latin 1, UTF-8, UTF-16 (with or without byte-order
   mark; big-endian without one), UTF-16BE, UTF-16LE. */
CFStringRef CFStringCreateWithCString(CFAllocatorRef alloc, const char *cStr,
                                      CFStringEncoding encoding);
CFStringRef CFStringCreateWithBytes(CFAllocatorRef alloc, const UInt8 *bytes,
                                    CFIndex numBytes, CFStringEncoding encoding,
                                    Boolean isExternalRepresentation);
CFStringRef CFStringCreateCopy(CFAllocatorRef alloc, CFStringRef theString);
CFMutableStringRef CFStringCreateMutable(CFAllocatorRef alloc, CFIndex maxLength);
CFMutableStringRef CFStringCreateMutableCopy(CFAllocatorRef alloc, CFIndex maxLength,
                                             CFStringRef theString);
void CFStringAppendCString(CFMutableStringRef theString, const char *cStr,
                           CFStringEncoding encoding);
void CFStringAppend(CFMutableStringRef theString, CFStringRef appendedString);

/* Length in UTF-16 code units, as the platform counts. */
CFIndex CFStringGetLength(CFStringRef theString);

/* Converts the whole text into buffer with a terminating zero. True only when
   the text is representable in the encoding and the text plus its zero fit in
   bufferSize bytes; on false the buffer's content is unspecified. */
Boolean CFStringGetCString(CFStringRef theString, char *buffer, CFIndex bufferSize,
                           CFStringEncoding encoding);
/* Converts the characters in range (UTF-16 units) to bytes, NUL characters
   included, with no terminating zero: the way to have a string whole. Only
   kCFStringEncodingUTF8 is supported; lossByte and isExternalRepresentation
   change nothing for it. With a NULL buffer only measures. Converts whole
   characters while they fit in maxBufLen bytes; returns the number of UTF-16
   units converted and, when usedBufLen is not NULL, the bytes written there.
   0 for another encoding or a range outside the string. */
CFIndex CFStringGetBytes(CFStringRef theString, CFRange range, CFStringEncoding encoding,
                         UInt8 lossByte, Boolean isExternalRepresentation, UInt8 *buffer,
                         CFIndex maxBufLen, CFIndex *usedBufLen);
/* A pointer into the string's own storage when it is already held in the
   encoding (UTF-8 and, for pure-ASCII text, ASCII); else NULL. Borrowed. */
const char *CFStringGetCStringPtr(CFStringRef theString, CFStringEncoding encoding);
CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding);
CFComparisonResult CFStringCompare(CFStringRef theString1, CFStringRef theString2,
                                   CFOptionFlags compareOptions);

/* ---- Booleans ------------------------------------------------------------- */

/* Single shared values: compare by identity. */
extern const CFBooleanRef kCFBooleanTrue;
extern const CFBooleanRef kCFBooleanFalse;
Boolean CFBooleanGetValue(CFBooleanRef boolean);

/* ---- Numbers -------------------------------------------------------------- */

typedef CFIndex CFNumberType;
enum {
    kCFNumberSInt8Type = 1,
    kCFNumberSInt16Type = 2,
    kCFNumberSInt32Type = 3,
    kCFNumberSInt64Type = 4,
    kCFNumberFloat32Type = 5,
    kCFNumberFloat64Type = 6,
    kCFNumberCharType = 7,
    kCFNumberShortType = 8,
    kCFNumberIntType = 9,
    kCFNumberLongType = 10,
    kCFNumberLongLongType = 11,
    kCFNumberFloatType = 12,
    kCFNumberDoubleType = 13,
    kCFNumberCFIndexType = 14
};

CFNumberRef CFNumberCreate(CFAllocatorRef alloc, CFNumberType theType, const void *valuePtr);
Boolean CFNumberIsFloatType(CFNumberRef number);
/* True when the value fits the requested type without loss. */
Boolean CFNumberGetValue(CFNumberRef number, CFNumberType theType, void *valuePtr);

/* ---- Data and dates ------------------------------------------------------- */

CFDataRef CFDataCreate(CFAllocatorRef alloc, const UInt8 *bytes, CFIndex length);
CFIndex CFDataGetLength(CFDataRef theData);
const UInt8 *CFDataGetBytePtr(CFDataRef theData);

CFDateRef CFDateCreate(CFAllocatorRef alloc, CFAbsoluteTime at);
CFAbsoluteTime CFDateGetAbsoluteTime(CFDateRef theDate);

/* ---- Arrays --------------------------------------------------------------- */

typedef const void *(*CFArrayRetainCallBack)(CFAllocatorRef allocator, const void *value);
typedef void (*CFArrayReleaseCallBack)(CFAllocatorRef allocator, const void *value);
typedef CFStringRef (*CFArrayCopyDescriptionCallBack)(const void *value);
typedef Boolean (*CFArrayEqualCallBack)(const void *value1, const void *value2);
typedef struct {
    CFIndex version;
    CFArrayRetainCallBack retain;
    CFArrayReleaseCallBack release;
    CFArrayCopyDescriptionCallBack copyDescription;
    CFArrayEqualCallBack equal;
} CFArrayCallBacks;

/* Elements are retained and released; NULL callbacks mean elements are
   neither retained nor released. */
extern const CFArrayCallBacks kCFTypeArrayCallBacks;

CFArrayRef CFArrayCreate(CFAllocatorRef alloc, const void **values, CFIndex numValues,
                         const CFArrayCallBacks *callBacks);
CFArrayRef CFArrayCreateCopy(CFAllocatorRef alloc, CFArrayRef theArray);
/* capacity 0 means no limit. */
CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef alloc, CFIndex capacity,
                                       const CFArrayCallBacks *callBacks);
CFMutableArrayRef CFArrayCreateMutableCopy(CFAllocatorRef alloc, CFIndex capacity,
                                           CFArrayRef theArray);
CFIndex CFArrayGetCount(CFArrayRef theArray);
/* Borrowed element; the index must be in range (aborts otherwise). */
const void *CFArrayGetValueAtIndex(CFArrayRef theArray, CFIndex idx);
void CFArrayAppendValue(CFMutableArrayRef theArray, const void *value);
void CFArrayInsertValueAtIndex(CFMutableArrayRef theArray, CFIndex idx, const void *value);
void CFArraySetValueAtIndex(CFMutableArrayRef theArray, CFIndex idx, const void *value);
/* Later elements move down by one. */
void CFArrayRemoveValueAtIndex(CFMutableArrayRef theArray, CFIndex idx);
void CFArrayRemoveAllValues(CFMutableArrayRef theArray);

/* ---- Dictionaries --------------------------------------------------------- */

/* The same kinds of callback as an array's, and a hash for keys. */
typedef CFArrayRetainCallBack CFDictionaryRetainCallBack;
typedef CFArrayReleaseCallBack CFDictionaryReleaseCallBack;
typedef CFArrayCopyDescriptionCallBack CFDictionaryCopyDescriptionCallBack;
typedef CFArrayEqualCallBack CFDictionaryEqualCallBack;
typedef CFHashCode (*CFDictionaryHashCallBack)(const void *value);
typedef struct {
    CFIndex version;
    CFDictionaryRetainCallBack retain;
    CFDictionaryReleaseCallBack release;
    CFDictionaryCopyDescriptionCallBack copyDescription;
    CFDictionaryEqualCallBack equal;
    CFDictionaryHashCallBack hash;
} CFDictionaryKeyCallBacks;
typedef struct {
    CFIndex version;
    CFDictionaryRetainCallBack retain;
    CFDictionaryReleaseCallBack release;
    CFDictionaryCopyDescriptionCallBack copyDescription;
    CFDictionaryEqualCallBack equal;
} CFDictionaryValueCallBacks;

/* Keys and values are retained and compared with CFEqual. With NULL
   callbacks they are neither retained nor released and keys compare by
   identity. */
extern const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks;
extern const CFDictionaryKeyCallBacks kCFCopyStringDictionaryKeyCallBacks;
extern const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks;

/* Dictionaries keep their pairs in the order they were added, so a file
   written back keeps the order it was read in. */
CFDictionaryRef CFDictionaryCreate(CFAllocatorRef alloc, const void **keys, const void **values,
                                   CFIndex numValues,
                                   const CFDictionaryKeyCallBacks *keyCallBacks,
                                   const CFDictionaryValueCallBacks *valueCallBacks);
CFDictionaryRef CFDictionaryCreateCopy(CFAllocatorRef alloc, CFDictionaryRef theDict);
CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef alloc, CFIndex capacity,
                                                 const CFDictionaryKeyCallBacks *keyCallBacks,
                                                 const CFDictionaryValueCallBacks *valueCallBacks);
CFMutableDictionaryRef CFDictionaryCreateMutableCopy(CFAllocatorRef alloc, CFIndex capacity,
                                                     CFDictionaryRef theDict);
CFIndex CFDictionaryGetCount(CFDictionaryRef theDict);
Boolean CFDictionaryContainsKey(CFDictionaryRef theDict, const void *key);
/* Borrowed value, or NULL when the key is absent. */
const void *CFDictionaryGetValue(CFDictionaryRef theDict, const void *key);
Boolean CFDictionaryGetValueIfPresent(CFDictionaryRef theDict, const void *key, const void **value);
/* Keys and values in insertion order; either array may be NULL. Borrowed. */
void CFDictionaryGetKeysAndValues(CFDictionaryRef theDict, const void **keys, const void **values);
/* Adds the pair only when the key is absent. */
void CFDictionaryAddValue(CFMutableDictionaryRef theDict, const void *key, const void *value);
/* Adds the pair or replaces the value of an existing key. */
void CFDictionarySetValue(CFMutableDictionaryRef theDict, const void *key, const void *value);
/* Replaces the value only when the key is present. */
void CFDictionaryReplaceValue(CFMutableDictionaryRef theDict, const void *key, const void *value);
void CFDictionaryRemoveValue(CFMutableDictionaryRef theDict, const void *key);

/* ---- Preferences ---------------------------------------------------------- */

/* Distinct opaque scope values, compared by identity. */
extern const CFStringRef kCFPreferencesAnyApplication;
extern const CFStringRef kCFPreferencesCurrentApplication;
extern const CFStringRef kCFPreferencesAnyHost;
extern const CFStringRef kCFPreferencesCurrentHost;
extern const CFStringRef kCFPreferencesAnyUser;
extern const CFStringRef kCFPreferencesCurrentUser;

/* A new reference to the value stored under key, or NULL when none is stored,
   the scope is not one of the four scope values, or the domain file cannot be
   read. The view is the file as it is now plus this process's values that
   are set and not yet synchronized. */
CFPropertyListRef CFPreferencesCopyValue(CFStringRef key, CFStringRef applicationID,
                                         CFStringRef userName, CFStringRef hostName);
/* Sets (value non-NULL) or removes (NULL) key in this process's view; the
   service keeps its own reference. Nothing is written until synchronized. */
void CFPreferencesSetValue(CFStringRef key, CFPropertyListRef value, CFStringRef applicationID,
                           CFStringRef userName, CFStringRef hostName);
/* Writes the keys this process changed for (domain, user, host) to the domain
   file, under a lock shared by every process, replacing the file atomically.
   False on any failure; the file is then left as it was and the set values
   stay pending and visible. A pending value whose key another process has
   changed since this one read it would undo that change: taking the lock
   (here or in _CFPreferencesLockDomain) drops it, and the next synchronize
   returns false, once, with _CFPreferencesCopyWriteProblem saying so. */
Boolean CFPreferencesSynchronize(CFStringRef applicationID, CFStringRef userName,
                                 CFStringRef hostName);

/* Private: holds the domain's lock (the one every process's synchronize
   takes) until the matching unlock, so that a read, a change built on it and
   its synchronize are one step no other writer can come between. Re-entrant
   within a process: each lock needs its unlock, and a synchronize in between
   uses the lock held. While it is held, reads see the file as it is now.
   False when the lock cannot be had within the lock timeout (10 s) or its
   file cannot be opened; _CFPreferencesCopyWriteProblem then says why. */
Boolean _CFPreferencesLockDomain(CFStringRef applicationID, CFStringRef userName, CFStringRef hostName);
void _CFPreferencesUnlockDomain(CFStringRef applicationID, CFStringRef userName, CFStringRef hostName);
/* Private: why the domain's last lock or synchronize in this process failed,
   as a short phrase to release ("it is locked by another process (pid
   1234)", or the failed call's error text such as "Permission denied");
   NULL when it succeeded, or failed for a reason other than the file system
   (a file that cannot be parsed, a value that cannot be stored). */
CFStringRef _CFPreferencesCopyWriteProblem(CFStringRef applicationID, CFStringRef userName,
                                           CFStringRef hostName);

/* Private, not part of the platform: from now on, in this process, a
   synchronize makes every check a real one makes (the file can be read,
   the values stored, the folder written) but writes nothing and leaves the
   values pending, so the process reads what the file would hold; locks
   are not taken, since taking one makes the folder and the lock's file. */
void _CFPreferencesSetDryRun(Boolean dryRun);

/* Test support, not part of the platform: how long a lock or synchronize
   waits for another process's lock, in milliseconds (negative: the default,
   10,000). */
void _CFPreferencesSetLockTimeout(int milliseconds);
/* Private, not part of the platform: why the domain file of (applicationID,
   userName, hostName) gives no values, as a new short phrase to release
   ("it is damaged", "it is past the limit of 64 MiB", "it is a symbolic
   link, which is not followed", "Permission denied", ...), or NULL when the
   file was read, is absent, or the scope is not one of the four. */
CFStringRef _CFPreferencesCopyReadProblem(CFStringRef applicationID, CFStringRef userName,
                                          CFStringRef hostName);

/* Test support, not part of the platform: drop every cached parse and every
   pending value of this process, and any domain lock it holds. */
void _CFPreferencesResetForTesting(void);
/* Test support: how many times a domain file has been parsed. */
CFIndex _CFPreferencesGetParseCount(void);

/* Private: who must own the folders from "/" down to the domain file, and
   the file itself, for the service to read it (a list whose every entry
   starts at login is worth only as much as whoever can change it):
   0 anyone (the default), 1 root or the effective user, 2 root alone; none
   of them writable by group or others, but for a root-owned sticky folder
   (/tmp). The check is made on the very folders and file that are read, so
   nothing can be swapped in between; a file or folder that fails it gives
   no values, and its reason is the read problem. */
void _CFPreferencesSetTrustRule(CFStringRef applicationID, CFStringRef userName, CFStringRef hostName,
                                int rule);
/* Private: the reason the domain's trust rule refused its folders or file
   ("/etc/xdg is writable by others", "/x/f is owned by uid 5, not root",
   "cannot check /x (Permission denied)"), as a new string; NULL when no rule
   is set or it refused nothing. */
CFStringRef _CFPreferencesCopyTrustProblem(CFStringRef applicationID, CFStringRef userName,
                                           CFStringRef hostName);
/* Private: the same check for the file at an absolute path, now; NULL when
   it passes or nothing is there yet. */
CFStringRef _CFPreferencesCopyPathTrustProblem(CFStringRef filePath, int rule);
/* Private: the absolute folder at folderPath, reached by the same walk from
   "/" under rule (1 or 2; links followed only when their owner and the
   folder holding them pass), as a new O_PATH descriptor to close; every
   later step made relative to it acts on the folder that was checked. -1
   with *outProblem a new phrase to release ("/srv/apps is owned by uid
   1003, not root", "/x does not exist") when it fails. */
int _CFPreferencesOpenTrustedFolder(CFStringRef folderPath, int rule, CFStringRef *outProblem);
/* Private: the path of the domain file of (applicationID, userName,
   hostName), as a new string; NULL when the scope is not one of the four. */
CFStringRef _CFPreferencesCopyDomainFilePath(CFStringRef applicationID, CFStringRef userName,
                                             CFStringRef hostName);
/* Private: for kCFPreferencesAnyUser, the entries of XDG_CONFIG_DIRS passed
   over before the folder the domain file is in, each with why, as a new
   string ("/home/u/.config/kdedefaults (/home/u is owned by uid 1002, not
   root)", several joined by "; "): every user's preferences are in the
   first entry that is root's and that no one else can change, else in
   /etc/xdg. NULL when none was passed over or the scope is not one of the
   four. */
CFStringRef _CFPreferencesCopyPassedOverFolders(CFStringRef applicationID, CFStringRef userName,
                                                CFStringRef hostName);

/* ---- URLs and bundles ----------------------------------------------------- */

typedef CFIndex CFURLPathStyle;
enum { kCFURLPOSIXPathStyle = 0 };

/* NULL for an empty path or a style other than POSIX. Trailing '/' are
   dropped ("/" stays), so the path copied back never ends in '/'. */
CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef alloc, CFStringRef filePath,
                                       CFURLPathStyle pathStyle, Boolean isDirectory);
CFStringRef CFURLCopyFileSystemPath(CFURLRef anURL, CFURLPathStyle pathStyle);
Boolean CFURLHasDirectoryPath(CFURLRef anURL);

/* The running program's bundle (borrowed): the first bundle X met on the
   path the program was started by (its argv[0] when it was started from a
   descriptor and that names this same program), followed link by link, that lies as
   X/Contents/MacOS/<name> with an X/Contents/Info.plist (a bundle whose
   executable links to a shared program is its own bundle); else, from the
   executable's real path, the nearest enclosing "*.app" folder whose
   Contents holds the executable, or the executable's own folder. NULL only
   when the executable cannot be found. */
CFBundleRef CFBundleGetMainBundle(void);
/* The bundle in the folder at bundleURL; NULL when it is not a folder. An
   "X.app" folder with Contents/ keeps Contents/Info.plist and
   Contents/Resources/; any other folder holds its Info.plist and resources
   itself. */
CFBundleRef CFBundleCreate(CFAllocatorRef allocator, CFURLRef bundleURL);
CFURLRef CFBundleCopyBundleURL(CFBundleRef bundle);
CFURLRef CFBundleCopyResourcesDirectoryURL(CFBundleRef bundle);
/* A value of the bundle's Info.plist (borrowed), or NULL. */
CFTypeRef CFBundleGetValueForInfoDictionaryKey(CFBundleRef bundle, CFStringRef key);
/* CFBundleIdentifier from Info.plist (borrowed), or NULL. */
CFStringRef CFBundleGetIdentifier(CFBundleRef bundle);
/* Private, not part of the platform: why the bundle's Info.plist, which is
   there, gives no values, as a new short phrase to release ("it is not a
   regular file", "it is larger than 16 MiB", "it cannot be read (ERROR)",
   "it is damaged", "it is past the limit of 512 nested containers", "it
   does not hold a dictionary", ...), or NULL when it was read or there is
   none. */
CFStringRef _CFBundleCopyInfoProblem(CFBundleRef bundle);
/* An owned text for key from tableName (NULL: "Localizable") in the user's
   language; value, or else key itself, when there is none.
   The table is <tableName>.strings in the Resources folder's <language>.lproj
   for the user's language (LANGUAGE, then LC_ALL, LC_MESSAGES, LANG), else in
   the development region's .lproj (CFBundleDevelopmentRegion, "en" when
   Info.plist has none), else in Resources itself: the first of these that
   has the key gives its text. A malformed table gives the pairs ahead of
   its fault. */
CFStringRef CFBundleCopyLocalizedString(CFBundleRef bundle, CFStringRef key, CFStringRef value,
                                        CFStringRef tableName);
/* Private, not part of the platform: what is wrong with the bundle's
   strings files (the *.strings in Resources and in each <language>.lproj),
   as a new array of new phrases, each naming the file: "PATH: it cannot be
   read (ERROR)", "PATH: line N: REASON" for a syntax error or bytes it
   cannot decode, "PATH: no text for "KEY"" for each of requiredKeys (an
   array of strings, or NULL) missing from a language's Localizable.strings,
   a language folder without one, a development region without a
   language folder, and "PATH: the "KEY" for 'LANGUAGE' is N bytes, past
   the limit of M bytes" for each key of byteLimits (a dictionary of
   strings to CFNumbers, or NULL) whose text is longer in UTF-8. Empty when
   there is nothing wrong. */
CFArrayRef _CFBundleCopyStringsProblems(CFBundleRef bundle, CFArrayRef requiredKeys, CFDictionaryRef byteLimits);
/* Private, not part of the platform: the bytes of the file fileName (a file
   name, not a path) in the bundle's resources folder, read as the bundle's
   own files are: opened without waiting, a regular file of at most 16 MiB.
   A new CFData, or NULL with *error (when not NULL) an errno value: ENOENT
   when there is no such file, EINVAL when it is not a regular file or
   fileName is not a file name, EFBIG when it is past the limit, otherwise
   the failed call's. */
CFDataRef _CFBundleCopyResourceFileData(CFBundleRef bundle, CFStringRef fileName, int *error);
/* Private, not part of the platform: the rest of the open file fd, read
   whole but never past limit bytes, as the bundle's files and the domain
   files are read: a file may grow while it is read, and its size may say 0
   (as under /proc); reads a signal cut short are retried. A new CFData, or
   NULL with *error (when not NULL) an errno value: EFBIG past the limit,
   otherwise the failed call's. */
CFDataRef _CFDataCreateWithFileContents(int fd, CFIndex limit, int *error);

#ifdef __cplusplus
}
#endif

#endif
