// The clipboard under the script Clipboard class: the general pasteboard
// (the host's "general" one, which the input script's paste lines fill) or a
// private pasteboard of one Clipboard object, which goes with it. This device
// keeps plain text only; the format names are the script's.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qelhost {

class HostClipboard {
public:
    enum class Kind { General = 0, Private = 1 };
    // The pasteboard type text is kept under.
    static constexpr const char* kTextType = "public.utf8-plain-text";
    // The script's name of the text format.
    static constexpr const char* kTextFormat = "qel:text";

    static std::unique_ptr<HostClipboard> create(Kind kind);
    HostClipboard(const HostClipboard&) = delete;
    HostClipboard& operator=(const HostClipboard&) = delete;

    Kind kind() const { return kind_; }
    // "qel:text" while the pasteboard holds text (also empty text), else none.
    std::vector<std::string> formats() const;
    // Both leave empty text behind, as the device's pasteboard does.
    void clear();
    // Only a format beginning with "qel:text" has anything to clear.
    void clearData(const std::string& format);
    std::optional<std::string> text() const;
    void setText(const std::string& utf8);

private:
    explicit HostClipboard(Kind kind) : kind_(kind) {}

    Kind kind_;
    std::optional<std::string> own_; // a private pasteboard's text
};

} // namespace qelhost
