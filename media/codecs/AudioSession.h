#pragma once
// The process's audio session, shared by the sound output and the
// microphone inputs: its category by the sound playback mode, the route
// (what is plugged in) and the override that sends sound to the speaker,
// the running inputs, and the listeners told of interruptions. This host
// has no device session: the object keeps the session's properties itself
// (each write counted), and the host tells it of route changes and
// interruptions as a device's notices would (setRoute, interrupt).
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qelmedia {

class AudioSession {
public:
    static constexpr uint32_t kMedia = 0x6D656469;     // 'medi'
    static constexpr uint32_t kPlayRecord = 0x706C6172; // 'plar'
    static constexpr uint32_t kAmbient = 0x616D6269;   // 'ambi'
    static constexpr uint32_t kSpeaker = 0x73706B72;   // 'spkr'
    static constexpr int32_t kNotInitialised = 0x696E703F; // 'inp?'

    using Listener = void (*)(void* client, int32_t state);

    // The process's session.
    static AudioSession& shared();

    // Once: initialised, the headset read from the route, the category set
    // to play-and-record and then to media.
    void init();
    bool initialised() const;

    // A route named so has headphones or a headset plugged in.
    static bool isHeadsetRoute(const std::string& route);

    // The category, unless an input runs (then it stays); for media and
    // play-and-record also mixing with others, for play-and-record also
    // Bluetooth input; then the route override in every case.
    int32_t setCategory(uint32_t category);
    // Voice mode: the speaker when asked for, else none. Media and ambient:
    // unchanged while no input runs, else none with a headset and the
    // speaker without. Written only when it differs.
    int32_t applyRouteOverride();
    // The mixer's playback mode (0 media, 1 voice, 2 ambient) puts the
    // session in its category; another mode changes nothing.
    void applyPlaybackMode(int32_t mode, bool useSpeakerphone);
    void setUseSpeakerphone(bool on);

    // A microphone input starts (the session activated, play-and-record,
    // then counted and the route override applied) or stops (at the last,
    // the category given back by the playback mode: media for 0, ambient
    // for 2, left for 1). A start without an initialised session fails
    // with kNotInitialised; 0 otherwise.
    int32_t inputStarted();
    void inputStopped();
    int32_t runningInputs() const;

    // The route changes: reason 1 a new device (a headset), 2 the old one
    // went; others are ignored. Each applies the route override.
    void setRoute(const std::string& route, int32_t reason);

    void addInterruptionListener(Listener listener, void* client);
    void removeInterruptionListener(Listener listener, void* client);
    // An interruption begins (1: the session is no longer active, what
    // plays or records through it is halted) or ends (0): every listener is
    // told; a listener whose queue still runs makes the session active
    // again (setActive) and restarts it.
    void interrupt(int32_t state);
    // An output queue told of an interruption: its start changes nothing;
    // at its end a queue that runs makes the session active again and
    // starts its device anew. True when it restarted, false when the device
    // would not start (the queue closes), nothing when it had nothing to do.
    std::optional<bool> restartAfterInterruption(int32_t state, bool running, const std::function<bool()>& start);
    bool interrupted() const;
    // The session made active (again, after an interruption) or not.
    void setActive(bool active);
    int32_t reactivations() const;

    uint32_t category() const;
    uint32_t routeOverride() const;
    bool headset() const;
    bool mixWithOthers() const;
    bool bluetoothInput() const;
    // Active while an input activated it or it was made active, and no
    // interruption holds it.
    bool active() const;
    // Writes of the category and of the override property.
    int32_t categoryWrites() const;
    int32_t overrideWrites() const;

private:
    int32_t setCategoryLocked(uint32_t category);
    int32_t applyRouteOverrideLocked();

    mutable std::recursive_mutex lock_;
    bool initialised_ = false;
    bool headset_ = false;
    bool categoryChosen_ = false;
    int32_t mode_ = 0;
    bool useSpeakerphone_ = false;
    int32_t inputs_ = 0;
    int32_t activations_ = 0;
    bool interrupted_ = false, activeSet_ = false;
    int32_t reactivations_ = 0;
    std::string route_ = "Speaker";
    uint32_t category_ = 0;
    uint32_t override_ = 0;
    bool mixWithOthers_ = false, bluetooth_ = false;
    int32_t categoryWrites_ = 0, overrideWrites_ = 0;
    std::vector<std::pair<Listener, void*>> listeners_;
};

} // namespace qelmedia
