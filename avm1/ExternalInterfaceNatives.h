#pragma once
// The external interface of old content (native class 14): what it asks of
// the container that hosts the player, and the callbacks it registers for
// that container to call. This host has no container: it is never
// available, and evaluations and call-outs answer null.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "avm1/ScriptRuntime.h"

namespace coreplayer {
class SObject;
}

namespace avm1 {

constexpr int kExternalInterfaceNatives = 14;
void installExternalInterfaceNatives(ScriptRuntime& rt);

// The player's legacy callbacks by name. A name has one active callback; a
// later registration by content that may script the owner's takes its
// place (the earlier one is kept aside until its movie goes), one by other
// content is refused. A movie's callbacks go with the movie.
class ExternalCallbacks {
public:
    explicit ExternalCallbacks(ScriptRuntime& rt) : rt_(rt) {}
    // `root`: the root object of the registering movie; `mayReplace` says
    // whether it may script the movie of the root that holds the name.
    bool add(const std::string& name, ScriptAtom function, const coreplayer::SObject* root,
             const std::function<bool(const coreplayer::SObject* owner)>& mayReplace);
    // Calls the named callback with the request text as its one argument;
    // false when no callback has the name. The answer is the value it
    // returned, as text.
    bool invoke(const std::string& name, const std::u16string& request, std::u16string& answer);
    // The callbacks the movie whose root this is registered.
    void movieGone(const coreplayer::SObject* root);
    size_t activeCount() const { return active_.size(); }
    size_t retiredCount() const { return retired_.size(); }
    // The container's support script was evaluated (once a player).
    bool supportInstalled = false;

private:
    struct Record {
        std::string name;
        const coreplayer::SObject* root = nullptr;
        std::shared_ptr<ScriptRoot> function;
    };
    ScriptRuntime& rt_;
    std::vector<Record> active_; // newest first
    std::vector<Record> retired_;
};

} // namespace avm1
