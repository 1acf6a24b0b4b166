// Natives of tevix.notifications: the push notifications the platform has
// delivered so far, which RemoteNotifier objects with listeners poll. The
// list lives above this library (device/); the host installs it.
#pragma once

#include "vm/VmForward.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace coreplayer {

struct PushRecord {
    enum Kind { kNotification = 0, kToken = 1, kFailure = 2 };
    Kind kind = kNotification;
    std::string text; // the token text or the failure text
    std::vector<std::pair<std::string, std::string>> fields; // a notification's keys and value texts
};

class PushService {
public:
    virtual ~PushService() = default;
    virtual int32_t count() = 0;
    // False for an index out of range.
    virtual bool record(int32_t index, PushRecord& out) = 0;
};

void installPushService(PushService* service);

} // namespace coreplayer

int32_t push_count(skarvel::MethodEnv* env);
skarvel::ScriptObject* push_event(skarvel::MethodEnv* env, int32_t index);
