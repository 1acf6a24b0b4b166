#pragma once
// Loads of old content into levels and clips (MovieClipLoader.loadClip and
// unloadClip, loads routed from the player's request queue). The bytes come
// over the player's URL streams and are kept until the transfer ends; a
// movie that arrived whole and sound replaces its target: the movie of a
// level (level 0: the root movie, replaced once the tick ends), or a clip,
// whose place under its parent (depth, name, transform)
// the loaded movie's root takes. A JPEG, PNG, GIF or JPEG XR image arrives
// as a movie of one frame that shows it; a movie made for the script VM
// arrives as an old one whose script-VM code does not run (level 0 alone
// takes it as the new root). The loader object hears "onLoadStart",
// "onLoadProgress", "onLoadComplete" or "onLoadError" as the transfer goes,
// and "onLoadInit" after the action phase that follows the arrival.
//
// A load that asked for a policy-file check (checkPolicyFile) starts once
// the check ended, whatever its verdict; the verdict stays with the loaded
// movie and decides whether content of another domain may read its pixels
// (mayRead).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "avm1/ScriptRuntime.h"
#include "player/SecuritySandbox.h"

namespace coreplayer {
class CorePlayer;
class PlayerStream;
class SObject;
class ScriptPlayer;
struct URLRequest;
} // namespace coreplayer

namespace avm1 {

class PlayerScriptSide;

class ClipLoads {
public:
    // The largest movie a load keeps (the movie library's own limit).
    static constexpr size_t kMaxBytes = 0x7FFFFFF0;
    // Error codes of "onLoadError".
    static constexpr const char* kNeverCompleted = "LoadNeverCompleted";
    static constexpr const char* kNotFound = "URLNotFound";
    static constexpr const char* kIllegalRequest = "IllegalRequest";

    explicit ClipLoads(PlayerScriptSide& side);
    ~ClipLoads();
    ClipLoads(const ClipLoads&) = delete;
    ClipLoads& operator=(const ClipLoads&) = delete;

    // A routed load (an empty URL: an unload); false when the target is no
    // level or clip this side can load into.
    bool route(const coreplayer::URLRequest& request);
    // The movie loaded into level n (above 0), or null.
    coreplayer::ScriptPlayer* level(int n) const;
    // The counts of a load under way into the target (its slash path or
    // "_level" and a number); false when none is.
    bool progressOf(const std::string& target, double& loaded, double& total) const;
    // After the action phase: "onLoadInit" to the loaders whose movies
    // arrived, and the movies whose roots went are released.
    void afterActions();
    // A node goes: true when it was the root of a loaded movie (the movie
    // stops at once and is released after the next action phase).
    bool nodeGone(coreplayer::SObject* node);
    // Tells a loader its request was refused before it started.
    static void refused(ScriptRuntime& rt, ScriptObject* loader, ScriptAtom targetClip);

    // Asks the player's policy-file check whether the content `who` (the
    // movie whose code asks) may read the data of `url`; `then` gets the
    // verdict (1 granted, 4 refused) at once when it is known, else from a
    // later action phase. A check still waiting when this object goes is
    // dropped.
    void afterPolicyCheck(const std::string& url, const coreplayer::ContentSecurity& who,
                          std::function<void(int32_t)> then);
    // The same for the running code (the acting movie).
    void afterPolicyCheck(const std::string& url, std::function<void(int32_t)> then);
    size_t policyChecksWaiting() const { return policyWaits_.size(); }
    // Whether the running code (the acting movie) may read the pixels of
    // everything under `node` (loaded movies and images of another domain
    // need a policy check granted to its domain); a refusal names the
    // refused URL and is reported to the debugger warnings.
    bool mayReadPixels(coreplayer::SObject* node, std::string* refusedUrl = nullptr);
    // Whether `reader` may read data loaded from `url` (absolute): data of
    // its own domain, of a domain that allowed it (`grants`: the domains the
    // content at the URL allowed to script it), or data whose policy check
    // granted it (verdict `permission`, 0 none asked, of a check made for
    // the security domain `askedFor`: it counts for readers of that domain).
    // `ownerVersion` is the version of the movie at the URL; 0 for media
    // (sounds, images), whose domain is compared exactly whatever the
    // reader's version. A refusal is reported.
    static bool mayRead(coreplayer::CorePlayer& player, const coreplayer::ContentSecurity& reader,
                        const std::string& url, int32_t permission, const std::string& askedFor,
                        const std::vector<coreplayer::AllowedDomain>& grants = {}, int ownerVersion = 0);

    struct Record;
    class Target;

private:
    struct Loaded {
        std::unique_ptr<coreplayer::ScriptPlayer> movie;
        coreplayer::SObject* root = nullptr; // null once it went
        int level = -1;                      // -1: loaded into a clip
        int32_t permission = 0;              // the policy verdict (0: none asked)
        std::string askedFor;                // the security domain of the movie that asked for it
    };
    struct PolicyWait {
        int32_t id;
        std::function<void(int32_t)> then;
    };
    void pollPolicyChecks();
    friend class Target;
    // The stream's reports, by record id (a record that went ignores them).
    void opened(uint64_t id, int64_t total);
    void data(uint64_t id, const uint8_t* bytes, size_t length);
    void finished(uint64_t id, bool ok);
    // Builds the movie of the record's bytes and puts it in the target; false
    // when the bytes are no whole movie of old content.
    bool arrive(Record& r);
    void unload(const coreplayer::URLRequest& request);
    void unloadLevel(int n);
    void release(Loaded& l);
    ScriptAtom clipValue(const Record& r);
    void send(Record& r, const char* event, std::vector<ScriptAtom> args);

    PlayerScriptSide& side_;
    // What the streams' targets hold to find this object while it lives.
    std::shared_ptr<ClipLoads*> self_;
    uint64_t nextId_ = 1;
    std::map<uint64_t, std::unique_ptr<Record>> records_;
    // Records whose movies arrived and whose loaders wait for "onLoadInit".
    std::vector<std::unique_ptr<Record>> initDue_;
    std::vector<Loaded> movies_;
    std::vector<PolicyWait> policyWaits_;
};

} // namespace avm1
