// A stand-in for the preferences service's file operations that passes every
// call to the real one, counts the calls, and on request fails the n-th call
// of one kind, stops the process once a step of a write is done, or lets the
// domain lock be taken without locking anything. One at a time per process.
#ifndef LOGINNOTICE_TESTS_FAULTYFILEOPS_H
#define LOGINNOTICE_TESTS_FAULTYFILEOPS_H

#include "PrefsFixture.h"

#include <string>
#include <vector>

// One per call of the service's table.
enum class FileOp {
    kOpen, kRead, kWrite, kFsync, kClose, kFlock, kFstat, kFchmod, kFchown,
    kOpenat, kMkdirat, kRenameat, kUnlinkat, kFstatat, kReadlinkat, kGetdents
};

inline constexpr FileOp kAllFileOps[] = {
    FileOp::kOpen,   FileOp::kRead,    FileOp::kWrite,    FileOp::kFsync,    FileOp::kClose,   FileOp::kFlock,
    FileOp::kFstat,  FileOp::kFchmod,  FileOp::kFchown,   FileOp::kOpenat,   FileOp::kMkdirat, FileOp::kRenameat,
    FileOp::kUnlinkat, FileOp::kFstatat, FileOp::kReadlinkat, FileOp::kGetdents};

const char *FileOpName(FileOp op);

// The steps of replacing a domain file, in the order they happen.
enum class WriteStep {
    kLocked,        // the domain's lock is held
    kTempCreated,   // the new file exists, empty
    kHalfWritten,   // half of its bytes are written
    kWritten,       // all of them
    kSynced,        // and synced
    kRenamed,       // it has taken the old file's place
    kFolderSynced,  // the folder is synced
};

inline constexpr WriteStep kAllWriteSteps[] = {WriteStep::kLocked,      WriteStep::kTempCreated, WriteStep::kHalfWritten,
                                               WriteStep::kWritten,     WriteStep::kSynced,      WriteStep::kRenamed,
                                               WriteStep::kFolderSynced};

const char *WriteStepName(WriteStep step);

class FaultyFileOps {
public:
    FaultyFileOps();   // installs itself as the service's table
    ~FaultyFileOps();  // puts the real table back
    FaultyFileOps(const FaultyFileOps &) = delete;
    FaultyFileOps &operator=(const FaultyFileOps &) = delete;

    // The n-th call (from 1) of op fails with error. A failed close still
    // closes the descriptor, as the kernel does.
    void FailNth(FileOp op, int n, int error);
    // _exit(status) as soon as step is done (kHalfWritten: half the bytes of
    // the first write to the new file are written, the rest never are).
    void StopAt(WriteStep step, int status);
    // flock reports success without locking, as if there were no lock.
    // Writers then work at once, so a writer's sweep of temporaries (safe
    // only under the lock) must spare the others' new files: unlinking a
    // temporary this process did not make fails.
    void SkipLocking();
    // Each write writes at most max bytes, as a pipe or a full disk may.
    void ShortWrites(size_t max);
    // Called whenever a step is done, before any stop.
    void OnStep(void (*hook)(WriteStep step));

    int Calls(FileOp op) const;
    bool Failed() const;  // whether the n-th call was reached and failed
};


// The temporary files the service may leave in folder: ".<name>.<random>.tmp".
std::vector<std::string> TempFiles(const std::string &folder);

#endif
