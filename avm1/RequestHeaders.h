#pragma once
// The header block that travels with a send-and-load request: the content
// type on the first line, then "\r\n" name ": " value per custom header,
// from a list of alternating names and values given by content. Names
// content may not set, and values or names outside printable ASCII, are
// dropped, or refused with argument error 2096 when the caller asks.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "avm1/ScriptRuntime.h"

namespace avm1 {

struct HeaderError {
    int code = 0;         // 2096 when something was refused
    std::string argument; // the offending text
};

struct RequestHeaderOptions {
    // With an error: the first bad item stops building and is reported there.
    HeaderError* error = nullptr;
    // Replaces the built-in list of refused names: true refuses the name.
    std::function<bool(std::string_view)> refuse;
    // Set when the content type was given (argument or a Content-Type entry).
    bool* contentTypeSet = nullptr;
};

constexpr std::string_view kDefaultContentType = "application/x-www-form-urlencoded";

// The block, or nothing when an error was reported.
std::optional<std::string> buildRequestHeaders(ScriptRuntime& rt, std::optional<std::string_view> contentType,
                                               ScriptObject* headers, const RequestHeaderOptions& options = {});
// The built-in refusal: the listed names and every "Sec-" name, without case.
bool isRefusedHeaderName(std::string_view name);

} // namespace avm1
