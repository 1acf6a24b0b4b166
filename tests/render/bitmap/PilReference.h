#pragma once
// PIL (Debian's python3-pil) as the independent decoder image codec tests
// compare against: runs a python script with a scratch folder.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <stdlib.h>

namespace qeltest {

// Debian's interpreter, where the python3-pil package installs PIL.
constexpr const char* kPython = "/usr/bin/python3";

inline std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// The scratch folders made in this process, removed when it ends.
struct PilScratchFolders {
    std::vector<std::string> paths;
    ~PilScratchFolders() {
        std::error_code ignored;
        for (const std::string& p : paths)
            std::filesystem::remove_all(p, ignored);
    }
};
inline PilScratchFolders& pilScratchFolders() {
    static PilScratchFolders folders;
    return folders;
}

// A new scratch folder, or empty with the reason in problem when PIL is
// missing. It goes when the test process ends.
inline std::string pilScratch(std::string& problem) {
    // Built by appending: g++ 12 misreads the bounds of a temporary string
    // joined with a literal (a false -Warray-bounds).
    std::string command = kPython;
    command += " -c 'import PIL' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        problem = "these tests compare against PIL, which ";
        problem += kPython;
        problem += " cannot import: install the Debian package python3-pil (scripts/install-deps does)";
        return {};
    }
    char tmpl[] = "/tmp/qel-pil-XXXXXX";
    if (!mkdtemp(tmpl)) {
        problem = "cannot make a temporary folder";
        return {};
    }
    pilScratchFolders().paths.push_back(tmpl);
    return tmpl;
}

// Runs script with the folder as its argument; false with a reason.
inline bool runPil(const std::string& dir, const char* script, std::string& problem) {
    std::ofstream(dir + "/script.py") << script;
    std::string command = kPython;
    command += " " + dir + "/script.py " + dir;
    if (std::system(command.c_str()) != 0) {
        problem = "the PIL script of these tests failed";
        return false;
    }
    return true;
}

} // namespace qeltest
