/*
 * Sends each read and write of text either to the object's own string or to the shared general
 * pasteboard, as kind_ says. The other methods go through text and setText, so the choice is made
 * only there.
 */
#include "platform/host/HostClipboard.h"

#include "platform/host/HostServices.h"

namespace qelhost {

std::unique_ptr<HostClipboard> HostClipboard::create(Kind kind)
{
    // The constructor is private, which make_unique could not call.
    return std::unique_ptr<HostClipboard>(new HostClipboard(kind));
}

std::vector<std::string> HostClipboard::formats() const
{
    if (text())
        return {kTextFormat};
    return {};
}

void HostClipboard::clear()
{
    setText("");
}

void HostClipboard::clearData(const std::string& format)
{
    if (format.rfind(kTextFormat, 0) == 0)
        setText("");
}

std::optional<std::string> HostClipboard::text() const
{
    // Has no value until the first setText or clear.
    if (kind_ == Kind::Private)
        return own_;
    return HostPasteboard::general().value(kTextType);
}

void HostClipboard::setText(const std::string& utf8)
{
    if (kind_ == Kind::Private)
        own_ = utf8;
    else
        HostPasteboard::general().setValue(kTextType, utf8);
}

} // namespace qelhost
