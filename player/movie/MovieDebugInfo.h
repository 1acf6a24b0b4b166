#pragma once
// A movie's debugging tables: source files, the code offsets of each line,
// function records, breakpoints and single stepping, filled from the movie's
// debug-information file and by the user through the debugger. The debugger
// itself sits behind MovieDebugger; without one nothing stops.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace coreplayer {

// What the tables need of the player's debugger.
class MovieDebugger {
public:
    virtual ~MovieDebugger() = default;
    // 0 older script, 1 script VM, 2 undecided.
    virtual int debuggingMode() const = 0;
    // 0 step, 3 step over lines (a stop counts at the start of a line).
    virtual int stepMode() const = 0;
    virtual bool stepping() const = 0;
    virtual void setStepping(bool on) = 0;
    // 0 running, 1 at a breakpoint, 5 after a step.
    virtual void setStopState(int state) = 0;
    struct Frame {
        uint32_t lineKey;
        int32_t fileId;
        std::string text;
    };
    virtual void reportStop(uint32_t lineKey, int32_t fileId, const std::string& stack, const std::vector<Frame>& frames,
                            size_t totalSize) = 0;
    // Breakpoints of a script-VM movie belong to the VM's debugger.
    virtual bool setScriptBreakpoint(uint32_t /*lineKey*/) { return false; }
    virtual void clearScriptBreakpoint(uint32_t /*lineKey*/) {}
    virtual void fileDebugIdSet(const uint8_t* /*id*/) {}
};

// A frame of the running code, as the interpreter sees it.
struct DebugStackFrame {
    bool hasFunction = false;
    std::string className; // empty: none
    std::string functionName;
    std::string arguments;
    int kind = 0;
    bool ownCode = false;  // the frame runs code of its own (its line comes from its offset)
    int32_t offset = 0;
    int32_t fileId = -1;   // -1: unknown, taken from the neighbouring frames
};

class MovieDebugInfo {
public:
    struct SourceFile {
        uint16_t id;
        std::string name;
        std::string text;
    };
    struct Function {
        std::string name;
        int32_t fileNameIndex = -1;
    };

    static uint32_t lineKey(uint32_t fileId, uint32_t line) { return (line << 16) | (fileId & 0xFFFF); }

    MovieDebugInfo(bool scriptVM, MovieDebugger* debugger) : scriptVM_(scriptVM), debugger_(debugger) {}

    void clearActiveBreakpoints();
    // Everything, also the movie's and the file's debug ids.
    void clear();

    // False when the id is present already (the first record stays).
    bool addSourceFile(SourceFile file);
    const SourceFile* findSourceFile(uint16_t id) const;
    void addLineOffset(uint32_t fileId, uint32_t line, int32_t offset);
    void addFunction(int32_t offset, Function f);
    // The function of the greatest starting offset not above offset.
    const Function* findFunction(int32_t offset) const;
    // exact: only an entry at exactly that offset; else the greatest offset
    // not above it. 0 and -1 when there is none.
    uint32_t lineKeyAt(int32_t offset, bool exact) const;
    int32_t lineStartAt(int32_t offset, bool exact) const;

    bool setBreakpoint(uint32_t key);
    void clearBreakpoint(uint32_t key);
    std::vector<uint32_t> listBreakpoints() const { return {activeLines_.begin(), activeLines_.end()}; }
    bool isActiveOffset(int32_t offset) const { return activeOffsets_.count(offset) != 0; }

    // True when execution stops at offset (reported to the debugger).
    bool checkBreak(int32_t offset, int32_t depth, const std::vector<DebugStackFrame>& frames);
    // 1 step out, 2 step in, 4 resume the saved depth, else stop stepping.
    void stepCommand(int type);
    int32_t stepDepth() const { return stepDepth_; }

    void setDebugId(const uint8_t* id);
    void setFileDebugId(const uint8_t* id);
    // Also true when either id is missing (all zero).
    bool debugIdMatches() const;

    // The debug-information file of a movie URL: ".swf" before the query
    // becomes ".swd", else ".swd" goes before the query or at the end; none
    // for resources and the settings page.
    static std::optional<std::string> debugFileUrl(std::string_view movieUrl);

    // Looks at a movie's tags up to its first frame's end for the tags that
    // ask for debugging.
    enum class Scan { NotAMovie, Pending, NoDebugging, Debugging, BadTag };
    static Scan scanDebugTags(const uint8_t* data, int32_t length);

private:
    void stackText(const std::vector<DebugStackFrame>& frames, std::string& text, std::vector<MovieDebugger::Frame>& out,
                   size_t& total) const;

    bool scriptVM_;
    MovieDebugger* debugger_;
    std::map<uint16_t, SourceFile> sourceFiles_;
    std::map<uint32_t, std::set<int32_t>> lineOffsets_;
    std::set<int32_t> activeOffsets_;
    std::set<uint32_t> activeLines_;
    std::map<int32_t, Function> functionsByOffset_;
    std::map<int32_t, uint32_t> linesByOffset_;
    int32_t stepDepth_ = 0;
    int32_t savedStepDepth_ = 0;
    uint8_t debugId_[16] = {};
    uint8_t fileDebugId_[16] = {};
};

// The settings page no debug file is fetched for.
inline constexpr std::string_view kSettingsManagerUrl = "https://settings.quellbarn.invalid/manager";

} // namespace coreplayer
