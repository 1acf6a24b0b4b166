#pragma once
// Native class 400: the legacy XMLSocket (connect, send, close) over the
// player's TCP sockets, with onConnect, onData and onClose reaching the
// object from the frames (and between them when the network has news).

namespace coreplayer {

constexpr int kLegacyXMLSocketNatives = 400;

// Adds the class to every player's legacy runtime (once at start-up).
void installLegacyXMLSockets();

} // namespace coreplayer
