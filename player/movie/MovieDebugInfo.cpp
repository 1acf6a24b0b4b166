/*
 * Maps code offsets to source lines and functions, and decides at a given offset whether the
 * running movie stops. Line records are stored both ways: from line to offsets for setting
 * breakpoints, from offset to line for reporting. checkBreak looks at the active breakpoint
 * offsets first and then at the stepping state, and records the depth of each stop. stepCommand
 * turns that depth into the limit the next checkBreak calls obey. For a script-VM movie,
 * breakpoints are passed to the debugger instead of being kept here.
 */
#include "player/movie/MovieDebugInfo.h"

#include <cstring>

namespace coreplayer {

// The line tables stay, so breakpoints can be set again without reloading them. Breakpoints handed
// to the script VM's debugger are not touched.
void MovieDebugInfo::clearActiveBreakpoints()
{
    activeOffsets_.clear();
    activeLines_.clear();
}

void MovieDebugInfo::clear()
{
    sourceFiles_.clear();
    lineOffsets_.clear();
    functionsByOffset_.clear();
    linesByOffset_.clear();
    clearActiveBreakpoints();
    std::memset(debugId_, 0, sizeof debugId_);
    std::memset(fileDebugId_, 0, sizeof fileDebugId_);
}

bool MovieDebugInfo::addSourceFile(SourceFile file)
{
    uint16_t id = file.id;
    return sourceFiles_.emplace(id, std::move(file)).second;
}

// The pointer leads into the map: adding other files leaves it valid, clear() does not.
const MovieDebugInfo::SourceFile* MovieDebugInfo::findSourceFile(uint16_t id) const
{
    auto it = sourceFiles_.find(id);
    return it == sourceFiles_.end() ? nullptr : &it->second;
}

void MovieDebugInfo::addLineOffset(uint32_t fileId, uint32_t line, int32_t offset)
{
    uint32_t key = lineKey(fileId, line);
    lineOffsets_[key].insert(offset);
    // A line may own several offsets, but an offset has one line: the last one added for it wins.
    linesByOffset_[offset] = key;
}

void MovieDebugInfo::addFunction(int32_t offset, Function f) { functionsByOffset_[offset] = std::move(f); }

namespace {

// The entry at offset (exact) or the one of the greatest offset not above it.
template <class Map> typename Map::const_iterator entryAt(const Map& m, int32_t offset, bool exact)
{
    if (exact)
        return m.find(offset);
    // With entries at 10 and 20, offset 15 finds 10, 20 finds 20, and 5 finds nothing because
    // upper_bound is already the first entry.
    auto it = m.upper_bound(offset);
    return it == m.begin() ? m.end() : std::prev(it);
}

} // namespace

// Records hold a start but no end, so an offset beyond a function's code still yields that
// function until the next one starts.
const MovieDebugInfo::Function* MovieDebugInfo::findFunction(int32_t offset) const
{
    auto it = entryAt(functionsByOffset_, offset, false);
    return it == functionsByOffset_.end() ? nullptr : &it->second;
}

uint32_t MovieDebugInfo::lineKeyAt(int32_t offset, bool exact) const
{
    auto it = entryAt(linesByOffset_, offset, exact);
    return it == linesByOffset_.end() ? 0 : it->second;
}

int32_t MovieDebugInfo::lineStartAt(int32_t offset, bool exact) const
{
    auto it = entryAt(linesByOffset_, offset, exact);
    return it == linesByOffset_.end() ? -1 : it->first;
}

bool MovieDebugInfo::setBreakpoint(uint32_t key)
{
    if (scriptVM_)
        return debugger_ && debugger_->setScriptBreakpoint(key);
    auto it = lineOffsets_.find(key);
    // A line with no recorded code cannot be stopped at, so it is refused rather than moved to a
    // neighbour.
    if (it == lineOffsets_.end())
        return false;
    // Every offset of the line is armed, since one line's code may lie in several places.
    activeOffsets_.insert(it->second.begin(), it->second.end());
    activeLines_.insert(key);
    return true;
}

void MovieDebugInfo::clearBreakpoint(uint32_t key)
{
    if (scriptVM_) {
        if (debugger_)
            debugger_->clearScriptBreakpoint(key);
        return;
    }
    if (auto it = lineOffsets_.find(key); it != lineOffsets_.end())
        for (int32_t offset : it->second)
            activeOffsets_.erase(offset);
    activeLines_.erase(key);
}

// Sets the depth limit for the next stop. Type 1 at depth 3 makes it 2, so code at depth 3 or
// deeper runs on; it does not go below 1 this way. The default case removes the limit, and unless
// the type is 3 stepping stays on, so a stop can come at any depth.
void MovieDebugInfo::stepCommand(int type)
{
    switch (type) {
    case 1: if (stepDepth_ > 1) stepDepth_ -= 1; break;
    case 2: if (stepDepth_ == 0) stepDepth_ = 1; break;
    // Brings back the limit in force before the last stop, which checkBreak saved.
    case 4: stepDepth_ = savedStepDepth_; break;
    default: stepDepth_ = 0; break;
    }
    if (debugger_) {
        debugger_->setStopState(0);
        debugger_->setStepping(type != 3 && type != 4);
    }
}

bool MovieDebugInfo::checkBreak(int32_t offset, int32_t depth, const std::vector<DebugStackFrame>& frames)
{
    // In mode 1 the script VM handles its own stops.
    if (!debugger_ || debugger_->debuggingMode() == 1)
        return false;
    // A breakpoint stops at any depth, whatever the stepping state.
    if (activeOffsets_.count(offset)) {
        debugger_->setStopState(1);
    } else {
        // With no limit, stepping() decides. With a limit, depth alone does: at limit 2, depth 3
        // runs on and depth 2 may stop.
        if (stepDepth_ < 1 ? !debugger_->stepping() : depth > stepDepth_)
            return false;
        if (debugger_->stepMode() == 3) {
            // Any offset within a line counts in this mode and is moved back to the line's start;
            // code before the first line record does not stop.
            offset = lineStartAt(offset, false);
            if (offset < 0)
                return false;
        } else {
            // Otherwise the offset must itself begin a line record, so the middle of a line is
            // passed over.
            if (lineStartAt(offset, true) != offset)
                return false;
            if (debugger_->stepMode() == 0)
                debugger_->setStopState(5);
        }
    }
    const uint32_t key = lineKeyAt(offset, false);
    // Saved before it is overwritten, because stepCommand(4) needs the old limit.
    savedStepDepth_ = stepDepth_;
    stepDepth_ = depth;
    std::string text;
    std::vector<MovieDebugger::Frame> list;
    size_t total = 0;
    stackText(frames, text, list, total);
    // Read after stackText, which has filled in the unknown file ids by then.
    int32_t firstFile = list.empty() ? -1 : list.front().fileId;
    debugger_->reportStop(key, firstFile, text, list, total);
    return true;
}

void MovieDebugInfo::stackText(const std::vector<DebugStackFrame>& frames, std::string& text,
                               std::vector<MovieDebugger::Frame>& out, size_t& total) const
{
    auto describe = [](const DebugStackFrame& f) {
        std::string s;
        if (!f.hasFunction)
            return s;
        if (!f.className.empty())
            s += f.className + "::";
        return s + f.functionName + "(" + f.arguments + ")";
    };
    for (size_t i = 0; i < frames.size(); ++i) {
        const DebugStackFrame& f = frames[i];
        // Such frames are left out of the report, except the last, which the file id rule below
        // relies on.
        if (f.kind >= 6 && !f.hasFunction && i + 1 < frames.size())
            continue;
        // Frame 0 is where execution stands, so its offset counts even without code of its own.
        // Other frames without their own code get key 0, no line.
        uint32_t key = f.ownCode || i == 0 ? lineKeyAt(f.offset, false) : 0;
        out.push_back({key, f.fileId, describe(f)});
        total += out.back().text.size() + 9;
    }
    // Unknown files: the last frame's is the main timeline's, the others
    // take the id of the frame they were called from.
    if (!out.empty() && out.back().fileId == -1)
        out.back().fileId = 1;
    // Runs from the outermost frame inwards so that an id can pass through several unknown frames:
    // -1, 2, -1 has become -1, 2, 1 by now and ends as 2, 2, 1.
    for (size_t i = out.size(); i-- > 1;) {
        if (out[i - 1].fileId == -1)
            out[i - 1].fileId = out[i].fileId;
    }
    // The first frame's file id goes directly before the first function line, with no separator:
    // "2A::f(x)" and a line break.
    text = out.empty() ? std::string() : std::to_string(out.front().fileId);
    for (const DebugStackFrame& f : frames)
        if (f.hasFunction)
            text += describe(f) + "\n";
}

// Reads 16 bytes from id, so a shorter buffer or null must not be passed.
void MovieDebugInfo::setDebugId(const uint8_t* id) { std::memcpy(debugId_, id, sizeof debugId_); }

void MovieDebugInfo::setFileDebugId(const uint8_t* id)
{
    std::memcpy(fileDebugId_, id, sizeof fileDebugId_);
    // Passes the stored copy, so the debugger's pointer does not depend on the caller's buffer.
    if (debugger_)
        debugger_->fileDebugIdSet(fileDebugId_);
}

bool MovieDebugInfo::debugIdMatches() const
{
    static const uint8_t zero[16] = {};
    return std::memcmp(debugId_, zero, 16) == 0 || std::memcmp(fileDebugId_, zero, 16) == 0 ||
           std::memcmp(debugId_, fileDebugId_, 16) == 0;
}

std::optional<std::string> MovieDebugInfo::debugFileUrl(std::string_view url)
{
    if (url.empty() || url.starts_with("res://RESOURCE_ID_") || url.starts_with(kSettingsManagerUrl))
        return std::nullopt;
    size_t query = url.find('?');
    std::string_view path = url.substr(0, query);
    std::string out(path);
    // The comparison is case-sensitive: "a.swf?x=1" gives "a.swd?x=1", while "a.SWF" gives
    // "a.SWF.swd".
    if (path.size() >= 4 && path.substr(path.size() - 4) == ".swf")
        out.back() = 'd';
    else
        out += ".swd";
    if (query != std::string_view::npos)
        out += url.substr(query);
    return out;
}

// Each call starts again from the first byte, so after Pending the caller passes the same data
// with more behind it. Bytes from 8 on are read as plain tags, so a compressed body must be
// unpacked first, whatever the signature letter.
MovieDebugInfo::Scan MovieDebugInfo::scanDebugTags(const uint8_t* data, int32_t length)
{
    if (!data || length < 3)
        return Scan::Pending;
    bool swf = (data[0] == 'F' || data[0] == 'C' || data[0] == 'Z') && data[1] == 'W' && data[2] == 'S';
    if (!swf && !(data[0] == '<' && data[1] == '?'))
        return Scan::NotAMovie;
    if (!swf || length < 9)
        return swf ? Scan::Pending : Scan::NoDebugging;
    // After the header: the frame rectangle, the rate and the frame count.
    int32_t bits = data[8] >> 3;
    // Four fields of `bits` bits follow a 5-bit width, rounded up to whole bytes, then four more
    // bytes. With 15 bits that is 65 bits or 9 bytes, so the tags start at 8 + 9 + 4 = 21.
    int64_t at = 8 + (5 + 4 * bits + 7) / 8 + 4;
    for (;;) {
        if (at + 2 > length)
            return Scan::Pending;
        // Little-endian, with the code in the upper ten bits and the size in the lower six: bytes
        // 44 11 are code 69, size 4. Size 63 announces a 32-bit size instead.
        uint16_t head = static_cast<uint16_t>(data[at] | data[at + 1] << 8);
        int code = head >> 6;
        int64_t size = head & 63;
        at += 2;
        if (size == 63) {
            if (at + 4 > length)
                return Scan::Pending;
            size = static_cast<uint32_t>(data[at] | data[at + 1] << 8 | data[at + 2] << 16) |
                   static_cast<uint32_t>(data[at + 3]) << 24;
            at += 4;
            if (size > 0x7FFFFFFF)
                return Scan::BadTag;
        }
        if (code == 63 || code == 64)
            return Scan::Debugging;
        if (code == 1 || code == 0)
            return Scan::NoDebugging;
        // May land beyond the data; the test at the top of the loop then answers Pending. `at` has
        // 64 bits, so adding a 31-bit size cannot overflow.
        at += size;
    }
}

} // namespace coreplayer
