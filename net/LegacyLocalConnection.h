#pragma once
// Native class 2200: the legacy LocalConnection (connect, send, close,
// domain, isPerUser) over the process's LocalConnection blocks; messages
// reach the listening object's methods, after its allowDomain, and the
// sender hears onStatus, from the frames.

namespace coreplayer {

constexpr int kLegacyLocalConnectionNatives = 2200;

// Adds the class to every player's legacy runtime (once at start-up).
void installLegacyLocalConnections();

} // namespace coreplayer
