// Native class 2101: the legacy NetStream over a legacy NetConnection
// (LegacyNetConnection.h). Every stream is a stream of the installed stream
// engine (api/media/NetStreamService.h), the one the script class plays
// through: on a connection made to null it downloads the named file through
// the player's URL layer and hands the bytes over; on a server connection it
// asks for a server stream ("createStream"), sends the stream's commands on
// it and hands the server's messages over. What the engine reports reaches
// the object's own methods: "onStatus" with the status, data messages by
// their names ("onMetaData", "onCuePoint", ...). A legacy Video shows the
// stream's pictures (its attachVideo takes the object).
#pragma once

#include <cstdint>

namespace avm1 {
class ScriptRuntime;
}

namespace coreplayer {

constexpr int kLegacyNetStreamNatives = 2101;

namespace ObjectKindNetStream {
constexpr uint8_t Stream = 16;
}

// Adds the class to every legacy runtime made from now on.
void installLegacyNetStreams();
void installLegacyNetStreamNatives(avm1::ScriptRuntime& rt);

} // namespace coreplayer
