// Driver of the script compiler: sources plus imported blocks in, one ABC
// block (model and bytes) and the collected diagnostics out.
#pragma once

#include "tools/qelc/AbcModel.h"
#include "tools/qelc/ClassIds.h"
#include "tools/qelc/Diagnostics.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qelc {

class Compiler {
public:
    Compiler();
    ~Compiler();

    void addSource(std::string path, std::string text);
    // An .abc block or a .swf movie whose blocks declare names the sources use.
    // A defective import is reported and ignored.
    void addImport(const std::string& path, const std::vector<uint8_t>& bytes);
    // Places the classes at fixed indexes (see ClassIds.h).
    void setClassIds(ClassIdTable ids) { classIds_ = std::move(ids); }
    // Emits debugfile, debugline and register names into every body.
    void setDebugInfo(bool on) { debugInfo_ = on; }

    // Returns false when an error was reported.
    bool compile();

    const abc::AbcFile& model() const { return model_; }
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    const Diagnostics& diagnostics() const { return diags_; }

private:
    struct Source {
        std::string path;
        std::string text;
    };
    std::vector<Source> sources_;
    std::vector<abc::AbcFile> imports_;
    ClassIdTable classIds_;
    bool debugInfo_ = false;
    abc::AbcFile model_;
    std::vector<uint8_t> bytes_;
    Diagnostics diags_;
};

// Reads a whole file; false when it cannot be read.
bool readFile(const std::string& path, std::string& out);

} // namespace qelc
