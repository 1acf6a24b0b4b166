// The input script's clicks on links of the page a StageWebView shows: the
// host queues the link's number; the web view on the stage takes the queue
// at each frame and follows that link of its page. And the web view's
// certificate alert, which the host shows and answers.
#pragma once

#include "vm/VmForward.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace coreplayer {

void queueWebViewFollow(int32_t link);

// The host's alert: its title, message and button texts in; the index of
// the button pressed out.
using WebViewAlert =
    std::function<int32_t(const std::string& title, const std::string& message, const std::vector<std::string>& buttons)>;
// `applicationName` is the name the alert's message gives the application.
void setWebViewAlert(WebViewAlert alert, std::string applicationName);

// The certificate (DER) the user trusted at the alert under `ticket`, or
// empty for a ticket the alert did not hand out (or one released since).
// Only the alert makes tickets, so a load can pass a certificate only when
// the user accepted it.
std::string webViewAcceptedCertificate(const std::string& ticket);

// The certificate alert's texts for a server `host`, as shown.
struct WebViewCertificateAlert {
    std::string title, message;
    std::vector<std::string> buttons; // "Cancel" (0), "Continue" (1)
};
WebViewCertificateAlert webViewCertificateAlert(const std::string& applicationName, const std::string& host);

} // namespace coreplayer

// The oldest queued link number (1 the first link), or 0 when none is queued.
int32_t webview_takeFollow(skarvel::MethodEnv* env);
// Shows the alert for a server whose certificate (`der`) could not be
// verified. When the user chose "Continue": a ticket that stands for that
// certificate in a load (kept here, out of script's reach); else, and
// without a host alert, null.
skarvel::String* webview_certificateAlert(skarvel::MethodEnv* env, skarvel::String* host, skarvel::ScriptObject* der);
// Forgets a ticket of the alert.
void webview_certificateRelease(skarvel::MethodEnv* env, skarvel::String* ticket);
