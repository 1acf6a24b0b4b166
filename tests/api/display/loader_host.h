#pragma once
// Runs the host program over a movie in a scratch folder of its own, for the
// Loader tests whose content loads files beside the movie.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace loaderTest {

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

inline void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    writeFile(path, std::string(bytes.begin(), bytes.end()));
}

// A movie compiled from the test movies' sources.
inline std::string bridgeMovie(const std::string& name) { return readFile(std::string(BRIDGE_MOVIES) + "/" + name + ".swf"); }

// A folder under /tmp, removed with the object.
class ScratchFolder {
public:
    ScratchFolder() {
        char tmpl[] = "/tmp/qelloaderXXXXXX";
        const char* made = mkdtemp(tmpl);
        path_ = made ? made : "";
    }
    ~ScratchFolder() {
        if (!path_.empty()) {
            std::string cmd = "rm -rf '" + path_ + "'";
            (void)std::system(cmd.c_str());
        }
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

struct HostRun {
    int rc = -1;
    std::string out, err;
};

// The host program in the folder with these options (quoted as given) and
// the trace on standard output; `environment` is put before the command
// (variable settings such as "NAME='value'").
inline HostRun runHost(const ScratchFolder& dir, const std::string& options, const std::string& environment = "") {
    std::string command = "cd '" + dir.path() + "' && " + environment + " '" + QEL_PATH + "' " + options +
                          " > out.txt 2> err.txt";
    HostRun r;
    r.rc = std::system(command.c_str());
    r.out = readFile(dir.file("out.txt"));
    r.err = readFile(dir.file("err.txt"));
    return r;
}

} // namespace loaderTest
