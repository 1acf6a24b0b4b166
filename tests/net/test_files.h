#pragma once
// Whole files read and written by the tests that run qel on bundles and
// movies.
#include <fstream>
#include <sstream>
#include <string>

namespace qelnettest {

inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void put(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
}

} // namespace qelnettest
