// An open file descriptor with one owner, closed when the owner goes: a
// plan keeps the files it checked open until they are used.
#ifndef LOGINNOTICE_LAUNCHPLAN_FILEDESCRIPTOR_H
#define LOGINNOTICE_LAUNCHPLAN_FILEDESCRIPTOR_H

#include <unistd.h>

class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { Reset(); }
    FileDescriptor(FileDescriptor &&other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FileDescriptor &operator=(FileDescriptor &&other) noexcept {
        if (this != &other) {
            Reset();
            fd_ = other.fd_;
            other.fd_ = -1;
        }
        return *this;
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Not retried after EINTR: the descriptor may already be gone and its
    // number reused by another thread.
    void Reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

#endif
