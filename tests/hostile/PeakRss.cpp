// PeakRss OUT COMMAND ARGS...: runs the command, writes the peak resident
// memory of its process (kilobytes, as the kernel counts it at its end) into
// OUT, and ends with the command's status (128 + the signal when one ended it).
#include "tests/support/ToolUsage.h"
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (int status = qeltest::checkToolArguments(argc, argv, argc >= 3, "PeakRss OUT COMMAND [ARGS...]", 1);
        status >= 0)
        return status;
    pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        return 2;
    }
    if (child == 0) {
        execvp(argv[2], argv + 2);
        std::perror(argv[2]);
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (wait4(child, &status, 0, &usage) != child) {
        std::perror("wait4");
        return 2;
    }
    if (FILE* out = std::fopen(argv[1], "w")) {
        std::fprintf(out, "%ld\n", usage.ru_maxrss);
        std::fclose(out);
    }
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}
