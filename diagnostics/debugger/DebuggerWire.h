// The debugger's records: identifiers in both directions, the framing of
// inbound bytes and a bounded reader of one record's payload.
#pragma once

#include "diagnostics/debugger/DataRecorder.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qeldiag {

// Player to debugger.
enum OutMessage : uint32_t {
    kOutMenuState = 0, kOutPropertyValue = 1, kOutPlayerExit = 2, kOutObjectCreated = 3, kOutObjectRemoved = 4,
    kOutTrace = 5, kOutRecursionLimit = 7, kOutPrototypeLimit = 9, kOutVariableText = 10, kOutVariableDeleted = 11,
    kOutParameter = 12, kOutObjectPath = 13, kOutScript = 14, kOutScriptsDone = 15, kOutBreakAt = 16,
    kOutResumed = 17, kOutBreakpoints = 19, kOutScriptCount = 20, kOutScriptRemoved = 21,
    kOutBreakpointsRemoved = 22, kOutDebugInfoMismatch = 23, kOutUrlOpenFailed = 24, kOutAwaitingAck = 25,
    kOutVersion = 26, kOutCallStack = 27, kOutVariableValue = 28, kOutSquelchState = 29, kOutVariableDump = 30,
    kOutFrameDump = 31, kOutOptionValue = 32, kOutWatchResult = 33, kOutSwfBytes = 34, kOutSwdBytes = 35,
    kOutExceptionRaised = 36, kOutBreakReason = 40, kOutActionsInfo = 41, kOutSwfInfo = 42,
    kOutConstantPool = 43, kOutFunctionNames = 45, kOutCallResult = 54, kOutWatchResult32 = 55,
    kOutBreakOnAllExceptionsState = 56, kOutBinaryOpResult = 57, kOutPlayerId = 58, kOutPlayerList = 60,
    kOutPlayerSelected = 61, kOutSourcePlayer = 62,
};

// Debugger to player.
enum InMessage : uint32_t {
    kInZoomIn = 0, kInZoomOut = 1, kInZoom100 = 2, kInHome = 3, kInSetQuality = 4, kInTogglePlay = 5,
    kInToggleLoop = 6, kInRewind = 7, kInForward = 8, kInBack = 9, kInSetVariable = 11, kInSetProperty = 12,
    kInExit = 13, kInSetFocus = 14, kInContinue = 15, kInSuspend = 16, kInSetBreakpoint = 17,
    kInClearBreakpoint = 18, kInClearAllBreakpoints = 19, kInStepOver = 20, kInStepInto = 21, kInStepOut = 22,
    kInAck = 23, kInSetSquelch = 24, kInGetVariable = 25, kInGetFrame = 26, kInGetOption = 27,
    kInSetOption = 28, kInAddWatch = 29, kInRemoveWatch = 30, kInStepContinue = 31, kInGetSwf = 32,
    kInGetSwd = 33, kInGetVariableInvokingGetters = 34, kInGetBreakReason = 35, kInGetActions = 36,
    kInSetActions = 37, kInGetSwfInfo = 38, kInGetConstantPool = 39, kInGetFunctionNames = 40,
    kInCallFunction = 48, kInAddWatch32 = 49, kInRemoveWatch32 = 50, kInSetBreakOnAllExceptions = 51,
    kInBinaryOp = 52, kInListPlayers = 53, kInSelectPlayer = 54,
};

// Reads one record's payload; a read past the end sets the failure mark
// and gives zeros (a record cut short is then ignored).
class RecordReader {
public:
    RecordReader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
    uint32_t u8();
    uint32_t u16();
    uint32_t u32();
    // Up to the NUL, which must lie inside the payload.
    std::string string();
    void skip(size_t n);
    bool atEnd() const { return p_ >= end_; }
    size_t remaining() const { return size_t(end_ - p_); }
    bool failed() const { return failed_; }

private:
    const uint8_t* p_;
    const uint8_t* end_;
    bool failed_ = false;
};

// Cuts a byte stream into records {id, payload}. A length whose signed
// value is negative or beyond the largest record the player takes is
// refused: the caller drops the connection.
class RecordFramer {
public:
    static constexpr uint32_t kMaxPayload = 16u << 20;
    struct Record {
        uint32_t id;
        std::vector<uint8_t> payload;
    };
    // False once a refused length arrived (nothing more is framed).
    bool append(const uint8_t* data, size_t n);
    // The next whole record, if one is buffered.
    bool next(Record& out);
    bool refused() const { return refused_; }
    size_t buffered() const { return buffer_.length(); }

private:
    DataRecorder buffer_;
    bool refused_ = false;
};

// Appends a whole record: header, then the payload.
void writeRecord(DataRecorder& out, uint32_t id, const DataRecorder& payload);
void writeRecord(DataRecorder& out, uint32_t id);

// A value given by the debugger as (type name, text).
struct DebuggerValue {
    enum Kind { kUndefined, kNull, kBoolean, kNumber, kString } kind = kUndefined;
    double number = 0;
    bool boolean = false;
    std::string text;
};
DebuggerValue parseTypedValue(const std::string& typeName, const std::string& text);

bool equalsIgnoringCase(const std::string& a, const char* b);
// "on", "1", "true", ignoring case.
bool optionBoolean(const std::string& text);

} // namespace qeldiag
