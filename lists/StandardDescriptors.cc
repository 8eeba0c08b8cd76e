#include "StandardDescriptors.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

int OpenClosedStandardDescriptors(void) {
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lower descriptors are open by now, so open() gives fd itself.
        // No O_CLOEXEC: the items a launch starts inherit these.
        int opened = open("/dev/null", O_RDWR);
        if (opened < 0) return 0;
        if (opened != fd) {
            int moved = dup2(opened, fd);
            close(opened);
            if (moved != fd) return 0;
        }
    }
    return 1;
}
