// Runs a movie of the bridge tests in the host program with an input script,
// on the virtual clock, until the movie traces its end line: the content's
// trace lines, the host's standard error, the exit status and the files it
// wrote that the caller keeps. The run's
// folder lies in the build tree and is removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>

namespace bridgeTest {

struct HostRun {
    int status = -1;
    std::string out;
    std::string err;
    // The files the run wrote that the caller asked for, by name.
    std::map<std::string, std::string> files;
};

inline std::string readWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline HostRun runMovieWithInput(const std::string& movie, const std::string& input, const std::string& endLine,
                                 double seconds = 10, const std::vector<std::string>& keep = {})
{
    HostRun r;
    std::string pattern = std::string(BRIDGE_MOVIES) + "/run-" + movie + "-XXXXXX";
    std::string dir = mkdtemp(pattern.data()) ? pattern : std::string();
    if (dir.empty())
        return r;
    {
        std::ofstream f(dir + "/input.txt");
        f << input;
    }
    std::ostringstream command;
    command << "cd '" << dir << "' && '" << QEL_PATH << "' --headless --seconds " << seconds << " --end-on-trace '"
            << endLine << "' --log-dir logs --input input.txt --trace '" << BRIDGE_MOVIES << "/" << movie
            << ".swf' > out.txt 2> err.txt";
    const int rc = std::system(command.str().c_str());
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.out = readWholeFile(dir + "/out.txt");
    r.err = readWholeFile(dir + "/err.txt");
    for (const std::string& name : keep)
        r.files[name] = readWholeFile(dir + "/" + name);
    std::string cleanup = "rm -rf '" + dir + "'";
    (void)std::system(cleanup.c_str());
    return r;
}

} // namespace bridgeTest
