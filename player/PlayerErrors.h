// The player's own error texts. The player's table is searched before the
// VM's, so for an id both hold the player's text wins.
#pragma once

#include <cstddef>
#include <cstdint>

namespace coreplayer {

struct PlayerErrors {
    // The English text of a player error, or null for an id the table lacks.
    static const char* text(int32_t id);
    static size_t count();
    // The id of the index-th entry (ascending), -1 past the end.
    static int32_t idAt(size_t index);
};

} // namespace coreplayer
