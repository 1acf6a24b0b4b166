#pragma once
// Native classes that libraries above this one (the network classes) add to
// every player's legacy runtime, what they do once a frame and when that
// player's legacy side goes (flushing shared objects, closing connections). The host adds
// them once at start-up; installAllNatives installs them after the model's
// own classes.

namespace avm1 {

class ScriptRuntime;

struct LegacyExtension {
    void (*install)(ScriptRuntime& rt) = nullptr;
    // Runs while the runtime still stands; may be null.
    void (*shutdown)(ScriptRuntime& rt) = nullptr;
    // Once a frame, at the start of the action phase (network answers reach
    // their objects here); may be null.
    void (*frame)(ScriptRuntime& rt) = nullptr;
    // Between frames, when the host heard that the network has news (on the
    // real clock; never inside script or rendering): answers that need not
    // wait for the next frame reach their objects here; may be null.
    void (*poll)(ScriptRuntime& rt) = nullptr;
};

// Adding the same install function again changes nothing.
void addLegacyExtension(const LegacyExtension& extension);
void installLegacyExtensions(ScriptRuntime& rt);
void shutdownLegacyExtensions(ScriptRuntime& rt);
void frameLegacyExtensions(ScriptRuntime& rt);
void pollLegacyExtensions(ScriptRuntime& rt);

} // namespace avm1
