// LocalConnection blocks are shared by every process of the user: each run
// of this binary (ctest starts one per test, several at once) gets blocks of
// its own, which the movies it runs in child processes share.
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

const bool kScoped = [] {
    std::string scope = "qeltest" + std::to_string(getpid());
    return setenv("QEL_LC_SCOPE", scope.c_str(), 1) == 0;
}();

} // namespace
