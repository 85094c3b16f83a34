/* Preloaded into the program by the end-to-end test: a flush (fsync, fdatasync) of a file
 * whose path contains one of the ':'-separated texts of ORVANE_SLOWSYNC_MATCH first appends
 * that path to the file ORVANE_SLOWSYNC_MARK, then
 * waits ORVANE_SLOWSYNC_MS before it flushes, so that the test can kill the program in the
 * middle of a save. Without the variables it changes nothing. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static void hold(int fd)
{
    const char *match = getenv("ORVANE_SLOWSYNC_MATCH");
    const char *mark = getenv("ORVANE_SLOWSYNC_MARK");
    const char *ms = getenv("ORVANE_SLOWSYNC_MS");
    if (!match || !*match || !mark || !*mark || !ms)
        return;
    char link[64];
    char path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0)
        return;
    path[n] = '\0';
    int found = 0;
    for (const char *part = match; *part && !found;) {
        const char *end = strchr(part, ':');
        const size_t len = end ? (size_t)(end - part) : strlen(part);
        if (len > 0) {
            char text[4096];
            if (len < sizeof text) {
                memcpy(text, part, len);
                text[len] = '\0';
                found = strstr(path, text) != NULL;
            }
        }
        part += len + (end ? 1 : 0);
    }
    if (!found)
        return;
    const int out = open(mark, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (out >= 0) {
        (void)!write(out, path, (size_t)n);
        (void)!write(out, "\n", 1);
        close(out);
    }
    const long wait = atol(ms);
    struct timespec delay = {wait / 1000, (wait % 1000) * 1000000L};
    nanosleep(&delay, NULL);
}

int fsync(int fd)
{
    static int (*real)(int);
    if (!real)
        real = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    hold(fd);
    return real(fd);
}

int fdatasync(int fd)
{
    static int (*real)(int);
    if (!real)
        real = (int (*)(int))dlsym(RTLD_NEXT, "fdatasync");
    hold(fd);
    return real(fd);
}
