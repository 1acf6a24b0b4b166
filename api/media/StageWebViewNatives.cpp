/*
 * Hands link clicks from the host to script through a queue, and turns a user's consent to a
 * server certificate into a ticket. webview_certificateAlert asks through the host's callback,
 * stores the certificate bytes under a new random ticket and returns just the ticket;
 * webViewAcceptedCertificate looks the bytes up again until webview_certificateRelease erases
 * them.
 */
#include "api/media/StageWebViewNatives.h"

#include "api/display/ScriptText.h"
#include "vm/builtins/ByteArrayObject.h"

#include <cstdio>
#include <deque>
#include <map>
#include <random>
#include <utility>

namespace coreplayer {
namespace {
std::deque<int32_t> gFollow;
WebViewAlert gAlert;
std::string gApplicationName;
// Accepted certificates by ticket. A ticket is 128 random bits, so content
// cannot name one it was not given.
std::map<std::string, std::string> gAccepted;

// Four 32-bit values at eight hex digits each, zero-padded, make 32 characters; `part` has room
// for eight digits and the terminator.
std::string newTicket() {
    std::random_device random;
    std::string t;
    char part[9];
    for (int i = 0; i < 4; ++i) {
        std::snprintf(part, sizeof part, "%08x", unsigned(random()));
        t += part;
    }
    return t;
}
} // namespace

std::string webViewAcceptedCertificate(const std::string& ticket) {
    auto it = gAccepted.find(ticket);
    return it == gAccepted.end() ? std::string() : it->second;
}

void queueWebViewFollow(int32_t link) { gFollow.push_back(link); }

void setWebViewAlert(WebViewAlert alert, std::string applicationName) {
    // An empty function counts as no alert: webview_certificateAlert then returns null without
    // asking.
    gAlert = std::move(alert);
    gApplicationName = std::move(applicationName);
}

WebViewCertificateAlert webViewCertificateAlert(const std::string& applicationName, const std::string& host) {
    WebViewCertificateAlert a;
    a.title = "Cannot Verify Server Identity";
    a.message = applicationName + " can't verify the identity of \"" + host +
                "\". To access this content anyway, choose \"Continue\" and retry last action.";
    a.buttons = {"Cancel", "Continue"};
    return a;
}

} // namespace coreplayer

int32_t webview_takeFollow(skarvel::MethodEnv*) {
    if (coreplayer::gFollow.empty()) return 0;
    int32_t link = coreplayer::gFollow.front();
    coreplayer::gFollow.pop_front();
    return link;
}

skarvel::String* webview_certificateAlert(skarvel::MethodEnv* env, skarvel::String* host, skarvel::ScriptObject* der) {
    if (!coreplayer::gAlert || !der) return nullptr;
    coreplayer::WebViewCertificateAlert a =
        coreplayer::webViewCertificateAlert(coreplayer::gApplicationName, coreplayer::scriptText(host));
    // Button 0 is "Cancel": it leaves before a ticket is made, so nothing is stored for a refused
    // certificate.
    if (coreplayer::gAlert(a.title, a.message, a.buttons) == 0) return nullptr;
    skarvel::ByteArray& bytes = static_cast<skarvel::ByteArrayObject*>(der)->getByteArray();
    std::string ticket = coreplayer::newTicket();
    while (coreplayer::gAccepted.count(ticket)) ticket = coreplayer::newTicket();
    // Copies the bytes, so script that later changes its byte array does not alter the certificate
    // the user accepted.
    coreplayer::gAccepted[ticket].assign(reinterpret_cast<const char*>(bytes.getArray()), bytes.getLength());
    return env->core()->newStringUTF8(ticket.c_str(), int32_t(ticket.size()));
}

void webview_certificateRelease(skarvel::MethodEnv*, skarvel::String* ticket) {
    // Erasing an unknown or already released ticket does nothing.
    if (ticket) coreplayer::gAccepted.erase(coreplayer::scriptText(ticket));
}
