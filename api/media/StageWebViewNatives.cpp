#include "api/media/StageWebViewNatives.h"

#include "api/display/ScriptText.h"

#include <deque>
#include <utility>

namespace coreplayer {
namespace {
std::deque<int32_t> gFollow;
WebViewAlert gAlert;
std::string gApplicationName;
} // namespace

void queueWebViewFollow(int32_t link) { gFollow.push_back(link); }

void setWebViewAlert(WebViewAlert alert, std::string applicationName) {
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

bool webview_certificateAlert(skarvel::MethodEnv*, skarvel::String* host) {
    if (!coreplayer::gAlert) return false;
    coreplayer::WebViewCertificateAlert a =
        coreplayer::webViewCertificateAlert(coreplayer::gApplicationName, coreplayer::scriptText(host));
    return coreplayer::gAlert(a.title, a.message, a.buttons) != 0;
}
