/*
 * Fills a buffer with kernel random bytes, first through getrandom and, if that fails, by reading
 * /dev/urandom.
 */
#include "platform/base/Entropy.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

bool fillFromGetrandom(unsigned char* out, size_t length) {
    size_t done = 0;
    while (done < length) {
        const ssize_t n = getrandom(out + done, length - done, 0);
        // A signal may interrupt the call before it gives any bytes, so that case is tried again.
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A call may return fewer bytes than asked for, so the loop continues after them.
        done += size_t(n);
    }
    return true;
}

bool fillFromDevice(unsigned char* out, size_t length) {
    const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < length) {
        const ssize_t n = read(fd, out + done, length - done);
        if (n < 0 && errno == EINTR)
            continue;
        // An end of file also stops the loop; the count check below then reports failure.
        if (n <= 0)
            break;
        done += size_t(n);
    }
    close(fd);
    return done == length;
}

} // namespace

int collectEntropyBytes(void* buffer, size_t length) {
    if (length == 0)
        return 1;
    if (!buffer)
        return 0;
    auto* out = static_cast<unsigned char*>(buffer);
    // The second source starts again at the beginning and overwrites any bytes the first one left.
    if (fillFromGetrandom(out, length) || fillFromDevice(out, length))
        return 1;
    std::memset(out, 0, length);
    return 0;
}
