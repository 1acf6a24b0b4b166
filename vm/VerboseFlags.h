// Parsing of the verbose category list given by the embedding (a command-line
// option or the "AS3Verbose" configuration value).
#pragma once

#include <cstdint>
#include <string>

namespace QzGC {
struct GCHeapConfig;
}

namespace skarvel {

// Names that switch heap diagnostics instead of selecting a VM category.
struct VerboseHeapSwitches {
    bool memstats = false;  // collector statistics (the "GCStats" switch)
    bool occupancy = false; // the heap's verbose switch
    bool sweep = false;     // no reader in the VM core

    // Sets the switches that the heap configuration has.
    void applyTo(QzGC::GCHeapConfig& config) const;
};

// Comma-separated category names; a token selects a category when it starts
// with its name ("interpreter" selects interp). The text ends at the first
// control character. The last token that names nothing is stored in
// `unknown` (left alone when every token matched). Returns the OR of the bits.
uint32_t parseVerboseFlags(const char* text, std::string* unknown = nullptr, VerboseHeapSwitches* heap = nullptr);

} // namespace skarvel
