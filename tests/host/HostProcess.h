// Runs the host program as a process and collects what it wrote.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "SwfWriter.h"

namespace qelhost::test {

// A program's output as lines.
inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    // A closing newline adds no empty line, while a last line without one still counts. A carriage
    // return stays in the line.
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The lines that begin with one of the prefixes, in order.
inline std::vector<std::string> linesWith(const std::string& text, std::initializer_list<const char*> prefixes) {
    std::vector<std::string> out;
    for (const auto& l : lines(text))
        for (const char* p : prefixes)
            if (l.rfind(p, 0) == 0) {
                out.push_back(l);
                break;
            }
    return out;
}

struct ProcessResult {
    int status = -1;
    std::string out, err;
};

// A file that can't be opened reads as an empty string, the same as an empty file.
inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Closes the quotes around each ' in the word, so it's becomes 'it'\''s' and the shell passes it
// on unchanged.
inline std::string shellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// env: "NAME=value" words put before the command.
inline ProcessResult runProgram(const std::string& program, const std::vector<std::string>& args, const std::string& workDir,
                                const std::vector<std::string>& env = {}) {
    // The change of folder lets relative names in args resolve in workDir; && keeps the program
    // from running if it fails.
    std::string cmd = "cd " + shellQuote(workDir) + " && env";
    for (const auto& e : env) cmd += " " + shellQuote(e);
    cmd += " " + shellQuote(program);
    for (const auto& a : args) cmd += " " + shellQuote(a);
    // Each run overwrites the same two files. Input from /dev/null keeps a program from waiting on
    // the terminal.
    cmd += " >" + shellQuote(workDir + "/.out") + " 2>" + shellQuote(workDir + "/.err") + " </dev/null";
    int raw = std::system(cmd.c_str());
    ProcessResult r;
    // A signal is folded into the status as 128 plus its number, so a crash can't pass for a plain
    // exit code such as 1.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + (WIFSIGNALED(raw) ? WTERMSIG(raw) : 0);
    r.out = slurp(workDir + "/.out");
    r.err = slurp(workDir + "/.err");
    return r;
}

// A movie of one colour: the background tag and `frames` frames.
inline std::vector<uint8_t> colourMovie(uint32_t rgb, int frames, int version = 10, bool compressed = false) {
    // SWF sizes are in twips, 20 to a pixel, and the frame rate is 8.8 fixed point: 200 x 100
    // pixels at 30 fps.
    qeltest::SwfMovie movie(version, 200 * 20, 100 * 20, 30 << 8);
    qeltest::ByteWriter bg;
    bg.rgb(0xFF000000u | rgb);
    movie.tag(qeltest::tags::kSetBackgroundColor, bg.data());
    for (int i = 0; i < frames; ++i) movie.showFrame();
    return movie.build(compressed ? qeltest::SwfMovie::Compression::Zlib : qeltest::SwfMovie::Compression::None);
}

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    // The temporary stream closes at the end of the statement, so the file is complete on return.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace qelhost::test
