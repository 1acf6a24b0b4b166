#pragma once
// The push notifications of this host: the input script's push lines stand
// for the system's callbacks (a device token, a failed registration, a
// remote notification). RemoteNotifier objects with listeners hear the ones
// that arrive while they listen; local notifications never reach script.

#include "api/media/PushNatives.h"

#include <string>

namespace qeldevice {

class PushNotifications : public coreplayer::PushService {
public:
    static PushNotifications& instance();

    int32_t count() override;
    bool record(int32_t index, coreplayer::PushRecord& out) override;

    // The token as the system describes it ("<1a2b 3c4d>"): upper-cased,
    // without angle brackets and spaces.
    void deliverToken(const std::string& description);
    // "Error: " and the error's description.
    void deliverFailure(const std::string& description);
    // "key=value; key=value": each key becomes a property holding the text
    // of its value.
    void deliverNotification(const std::string& fields);

    static std::string tokenText(const std::string& description);

private:
    std::vector<coreplayer::PushRecord> records_;
};

void installPushNotifications();

} // namespace qeldevice
