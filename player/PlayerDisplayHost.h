#pragma once
// What the main display list asks of the player: character facts read from
// the movie library's records, and the content-invalid flag.
#include "player/movie/DisplayHost.h"

namespace coreplayer {

class CorePlayer;

class PlayerDisplayHost final : public DisplayHost {
public:
    explicit PlayerDisplayHost(CorePlayer& player) : player_(player) {}
    bool describeCharacter(const CharacterDef* def, CharacterFacts& out) override;
    void setContentInvalid() override;

private:
    CorePlayer& player_;
};

} // namespace coreplayer
