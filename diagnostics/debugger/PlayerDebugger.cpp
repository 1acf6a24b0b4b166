/*
 * Runs the player's end of a debugging session: it opens the connection, answers the debugger's
 * requests and reports what the content does. A password starts it: setPassword leads to
 * tryConnect, which waits for a connect result, and handleEvent then runs sessionStart. Later
 * events leave queue_ through poll or serviceWhileHalted, reach dispatch and are answered by send.
 * Older script content is served by the legacy methods, other content by script_, null until
 * createScriptDebugger runs. connected_, awaitingAck_, stopPending_ and breakReason_ carry state
 * between calls; disconnect and playerExit reset the first two and release the player's halt.
 */
#include "diagnostics/debugger/PlayerDebugger.h"

#include <cstring>

#include "diagnostics/debugger/PlayerScriptDebugger.h"
#include "api/display/ApplicationNatives.h"
#include "avm1/ScriptRuntime.h"
#include "player/CorePlayer.h"
#include "player/PlayerMovie.h"
#include "player/movie/ScriptPlayer.h"
#include "player/movie/ScriptThread.h"
#include "player/PlayerAvmCore.h"
#include "player/UrlResolution.h"
#include "vm/AvmCore.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace qeldiag {

namespace {

std::string lowerCase(std::string s) {
    // The cast keeps bytes above 0x7F from reaching tolower as negative values, for which its
    // result is undefined.
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

} // namespace

// A text as the older script engine takes it for a condition: from SWF 7
// on any text but the empty one is true; before, its number must be one
// other than 0.
bool PlayerDebugger::legacyBoolean(const std::string& text) const {
    // Without a player the version counts as 0, so the text is judged by its number.
    const int version = player_ ? player_->contentSwfVersion() : 0;
    // The text "0" is true for version 7 content and false for version 6, while "2" is true for
    // both. Below 7 a text that does not parse as a number is false.
    if (version >= 7)
        return !text.empty();
    double d = 0;
    if (!avm1::parseNumberText(text, d, version >= 5))
        return false;
    // NaN compares unequal to 0, so without the second test it would count as true.
    return d != 0 && !std::isnan(d);
}

namespace {

} // namespace

PlayerDebugger::PlayerDebugger(const DebuggerLaunch& launch) : launch_(launch) {}

// The script debugger was given a pointer to this object and lives on the collector's heap, so it
// may still be there afterwards. It is told first that its front is going, and only then is the
// connection closed.
PlayerDebugger::~PlayerDebugger() {
    if (script_)
        script_->frontGone();
    remote_.close();
}

void PlayerDebugger::attach(coreplayer::CorePlayer* player) {
    player_ = player;
    if (!player || !launch_.debuggerMode)
        return;
    // The launch's connection settings: listen when the descriptor names an
    // incoming port; else the debug host, or the local host without a prompt.
    coreplayer::CorePlayer::DebuggerSettings s;
    // A negative listen port means that none was given; port 0 still selects listening.
    s.listenForConnection = launch_.listenPort >= 0;
    s.port = launch_.listenPort >= 0 ? launch_.listenPort : 0;
    s.machine = launch_.host;
    s.localhost = launch_.host.empty();
    s.dontShow = launch_.host.empty();
    player->writeDebuggerSettings(s);
}

skarvel::Debugger* PlayerDebugger::createScriptDebugger(skarvel::AvmCore* core) {
    // Allocated on the core's collected heap, so nothing here deletes it. A password may have come
    // before the script core existed; hasPassword_ carries that over, and when it comes later
    // setPassword enables the debugger itself.
    auto* d = new (core->gc, QzGC::GC::kExact | QzGC::GC::kContainsPointers) PlayerScriptDebugger(core, this);
    d->setEnabled(hasPassword_);
    script_ = d;
    return d;
}

// ---- Connection ------------------------------------------------------------------------------

void PlayerDebugger::debugTagRead(const std::string& password, const std::string& movieUrl) {
    // Once a connection was tried, later debug tags change neither the password nor the URL.
    if (connectAttempted_)
        return;
    // The first URL is kept; sessionStart and writeMovieDescription fall back on it when the
    // player or the movie has none.
    if (movieUrl_.empty())
        movieUrl_ = movieUrl;
    debugTagSeen_ = true;
    setPassword(password);
}

void PlayerDebugger::setPassword(const std::string& text) {
    // The same password given again leaves the stored one alone but still goes on to the
    // connection step below.
    if (!(hasPassword_ && password_ == text)) {
        password_ = text;
        hasPassword_ = true;
    }
    if (script_)
        script_->setEnabled(true);
    if (!launch_.debuggerMode || connected_ || !player_)
        return;
    coreplayer::CorePlayer::DebuggerSettings s;
    player_->readDebuggerSettings(s);
    // The force argument is true when prompts are allowed. A new password can then try again after
    // a failed attempt; with dontShow set, tryConnect returns at once if an attempt was already
    // made.
    tryConnect(!s.dontShow);
}

// Returns whether a session stands at the end. The route is chosen from the stored settings:
// listen, or connect out to the local host or a named machine, then the user's answer to a prompt.
// The calls below block until a connect result arrives.
bool PlayerDebugger::tryConnect(bool force) {
    if (connected_ || (connectAttempted_ && !force) || !player_)
        return connected_;
    // Marked before the password test, so a call without a password also counts as the attempt.
    connectAttempted_ = true;
    // The focus and the last menu state belong to an earlier session. With the menu values back at
    // 0, the first non-zero state is sent again to the new client.
    focusObjectId_ = 0;
    lastMenuBits_ = lastMenuFlags_ = 0;
    if (!hasPassword_)
        return false;
    coreplayer::CorePlayer::DebuggerSettings s;
    player_->readDebuggerSettings(s);
    if (s.listenForConnection) {
        debugTagSeen_ = false;
        listenOn("127.0.0.1", s.port);
    } else if (debugTagSeen_) {
        // The tag is used up by this attempt. A forced retry without a new tag skips the
        // connections here and goes on to the prompt.
        debugTagSeen_ = false;
        if (s.localhost) {
            connectTo("127.0.0.1", kDebuggerPort);
        } else if (!s.machine.empty()) {
            // Up to four tries, with a pause of 10 ms before the second, third and fourth: 30 ms
            // of waiting besides what the connections take.
            for (int attempt = 0; attempt < 4 && !isConnected(); attempt++) {
                if (attempt)
                    sleepMs(10);
                connectTo(s.machine, kDebuggerPort);
            }
        }
    }
    // Still not connected: ask the user for a host, unless the settings say
    // not to (and the caller does not insist) or another player asks now.
    static int promptsRunning = 0;
    // The counter is static, so it is shared by the debuggers of this process, and one prompt loop
    // at a time keeps the others from asking.
    if (!isConnected() && (force || !s.dontShow) && promptsRunning == 0) {
        promptsRunning++;
        // Asks again after each failed host, until a connection stands or the user gives no host.
        // The answer is stored before it is tried, so later attempts start from it.
        while (!isConnected()) {
            std::optional<std::string> host = player_->askDebuggerHost();
            if (!host || host->empty())
                break;
            s.machine = *host;
            s.localhost = false;
            player_->writeDebuggerSettings(s);
            connectTo(*host, kDebuggerPort);
            if (!isConnected())
                hostPromptPending_ = true;
        }
        promptsRunning--;
    }
    if (isConnected()) {
        // A new session begins halted; the halt is asked for only when the player is not in one
        // already.
        if (!player_->debuggerHalted())
            player_->requestDebuggerHalt();
        refreshScriptHooks();
        return true;
    }
    // With no client there is nobody to send a continue request, so the halt and the wait for an
    // acknowledgement are lifted here, or the player could stay held.
    awaitingAck_ = false;
    player_->releaseDebuggerHalt(true);
    remote_.close();
    connected_ = false;
    return false;
}

void PlayerDebugger::listenOn(const std::string& address, int port) {
    connected_ = false;
    // A negative socket means that nobody was accepted or there is no player; connected_ is then
    // already false.
    int socket = player_ ? player_->listenForDebugger(address, port) : -1;
    if (socket < 0)
        return;
    connected_ = true;
    // Events left from an earlier connection are handled before the socket is adopted. Otherwise
    // an old connect result in the queue could end awaitConnectResult too early. connectTo drains
    // for the same reason.
    drainEvents();
    if (remote_.adopt(socket, &queue_))
        awaitConnectResult();
    else
        connected_ = false;
}

void PlayerDebugger::connectTo(const std::string& host, int port) {
    // Set ahead of the outcome: handleEvent confirms it on a result of 0, and any other result
    // clears it through disconnect.
    connected_ = true;
    drainEvents();
    remote_.connect(host, port, &queue_);
    awaitConnectResult();
}

// Blocks the calling thread, with no time limit, until a connect result is taken from the queue,
// looking every 2 ms. Each adopt or connect before it must therefore lead to such a result, for
// failures too.
void PlayerDebugger::awaitConnectResult() {
    for (;;) {
        bool result = false;
        while (std::unique_ptr<DebuggerEvent> e = queue_.pop()) {
            // Noted before the event is handled, and the loop stops right after it. Requests
            // queued behind the result stay there for the next poll or halted service, when the
            // session is already set up.
            if (e->kind == DebuggerEvent::kConnectResult)
                result = true;
            handleEvent(*e);
            if (result)
                break;
        }
        if (result)
            break;
        sleepMs(2);
    }
}

bool PlayerDebugger::drainEvents() {
    bool any = false;
    while (std::unique_ptr<DebuggerEvent> e = queue_.pop()) {
        any = true;
        handleEvent(*e);
    }
    return any;
}

// Both the waiting loop and the regular draining come through here, so a session starts and ends
// the same way whichever of them meets the event. A close by the other end is not a terminate
// request and never asks the application to exit.
void PlayerDebugger::handleEvent(DebuggerEvent& e) {
    switch (e.kind) {
    case DebuggerEvent::kConnectResult:
        if (e.value == 0) {
            connected_ = true;
            sessionStart();
        } else {
            disconnect(false);
        }
        break;
    case DebuggerEvent::kConnectionClosed:
        disconnect(false);
        break;
    case DebuggerEvent::kMessage:
        dispatch(e.id, e.payload.data(), e.payload.size());
        break;
    }
    // A connection, a breakpoint or a stop request changes how frames run.
    refreshScriptHooks();
}

void PlayerDebugger::refreshScriptHooks() {
    if (script_)
        script_->refreshHooks();
}

// Ends the session from this side and lets a halted player run on, since no continue request can
// arrive any more. It may be called when no session stands, as after a failed connect result. With
// terminate set, the exit is asked for last, when the connection and the halt are already gone.
void PlayerDebugger::disconnect(bool terminate) {
    remote_.close();
    connected_ = false;
    awaitingAck_ = false;
    if (player_) {
        player_->releaseDebuggerHalt(true);
        player_->endDebuggerHalt();
    }
    refreshScriptHooks();
    // The debugger's terminate: the application's own exit, without a code.
    if (terminate)
        if (coreplayer::ApplicationHost* host = applicationHost())
            host->applicationExit(0);
}

// The host is reached through the script core's settings, so the answer is null without a script
// debugger, with another kind of core, or with a host that is no application. The can_terminate
// option reports exactly this.
coreplayer::ApplicationHost* PlayerDebugger::applicationHost() const {
    auto* core = dynamic_cast<coreplayer::PlayerAvmCore*>(script_ ? script_->core() : nullptr);
    return core ? dynamic_cast<coreplayer::ApplicationHost*>(core->settings().host) : nullptr;
}

void PlayerDebugger::playerExit(bool closeConnection) {
    // The exit record has to go out before connected_ is cleared, because flushOutput drops its
    // bytes without a connection.
    if (isConnected()) {
        send(kOutPlayerExit);
        flushOutput();
    }
    connected_ = false;
    if (closeConnection)
        remote_.close();
    awaitingAck_ = false;
    if (player_) {
        player_->releaseDebuggerHalt(true);
        player_->endDebuggerHalt();
    }
}

void PlayerDebugger::flushOutput() {
    // Each flush that reaches the connection marks that something was sent; frameDone uses the
    // mark to decide whether to ask for an acknowledgement.
    if (isConnected() && output_.length()) {
        remote_.send(output_.bytes(), output_.length());
        sentSinceAck_ = true;
    }
    // Cleared without a connection too, so records written while nobody listens do not pile up and
    // reach the next client.
    output_.clear();
}

void PlayerDebugger::send(uint32_t id, const DataRecorder& payload) {
    writeRecord(output_, id, payload);
    flushOutput();
}

void PlayerDebugger::send(uint32_t id) {
    writeRecord(output_, id);
    flushOutput();
}

// Sends what a new client needs to catch up, in a fixed order: version, optional player id,
// parameters, the scripts kept so far, a breakpoint list, and the older engine's objects. The
// scripts-done record closes the sequence, so records added to the start belong before it.
void PlayerDebugger::sessionStart() {
    DataRecorder r;
    r.writeU32(uint32_t(player_ ? player_->contentSwfVersion() : 0));
    r.writeU8(4);
    send(kOutVersion, r);
    if (concurrentDebugger_) {
        DataRecorder id;
        id.writeU32(playerId_);
        send(kOutPlayerId, id);
    }
    {
        DataRecorder p;
        p.writeString("movie");
        std::string url = player_ ? player_->rootUrl() : std::string();
        if (url.empty())
            url = movieUrl_;
        p.writeString(url);
        send(kOutParameter, p);
    }
    if (hasPassword_) {
        DataRecorder p;
        p.writeString("password");
        p.writeString(password_);
        send(kOutParameter, p);
    }
    // The scripts of every movie whose code runs, then the breakpoints.
    for (size_t i = 0; i < movieList_.size(); i++)
        if (movieList_[i].held && movieList_[i].movie)
            sendScriptList(uint32_t(i), movieList_[i].scripts);
    // A count of 0: the list of breakpoints goes out empty.
    DataRecorder none;
    none.writeU32(0);
    send(kOutBreakpoints, none);
    announceLegacyTree();
    sendScriptsDone();
}

// Called regularly while the player runs. It returns true while the client still owes an
// acknowledgement, so the caller can tell that the debugger has not caught up.
bool PlayerDebugger::poll() {
    // A failed prompt's follow-up belongs to a window system this host has not.
    hostPromptPending_ = false;
    if (!connected_)
        return false;
    // A request handled here may end the session; the three updates after it test the connection
    // themselves and then do nothing.
    drainEvents();
    refreshLegacyObjects();
    updateMenuState();
    updateFocusedProperties();
    return isConnected() && awaitingAck_;
}

void PlayerDebugger::updateMenuState() {
    if (!isConnected() || !player_)
        return;
    // Both stay 0 until the root movie's header is read and its load status is good.
    uint32_t bits = 0, flags = 0;
    coreplayer::ScriptThread* root = player_->rootTimeline();
    auto* movie = root ? static_cast<coreplayer::ScriptPlayer*>(root) : nullptr;
    if (movie && movie->headerRead() && movie->loadStatus() == coreplayer::ScriptPlayer::kStatusOk) {
        const bool zoomed = !coreplayer::SRECT::isEmpty(player_->zoomRect());
        const uint16_t state = root->flags();
        // Each condition adds its own bits. An unzoomed movie of several frames, on its first
        // frame with the end not reached, gives 0x107D | 0x180 | 0x400 = 0x15FD; once past the
        // first frame 0xA00 is added, giving 0x1FFD.
        bits = zoomed ? 0x107F : 0x107D;
        if (root->frameCount() > 1)
            bits |= 0x180;
        if (!(state & coreplayer::ScriptThread::kEndReached))
            bits |= 0x400;
        if (root->currentFrame() > 0)
            bits |= 0xA00;
        if ((player_->stageLayoutFlags() & 0xF) == 3)
            flags |= 4;
        else if (!zoomed)
            flags |= 8;
        // The low three bits are the quality level. Levels 0, 1 and 2 give the flags 0x10, 0x20
        // and 0x40; higher levels set none of them.
        const int32_t level = player_->stageQuality() & 7;
        if (level <= 2)
            flags |= 0x10u << level;
        if (state & coreplayer::ScriptThread::kPlaying)
            flags |= 0x80;
        if (state & coreplayer::ScriptThread::kLoop)
            flags |= 0x100;
    }
    // This runs at each poll, so a record goes out only when something differs from the last one
    // sent.
    if (bits == lastMenuBits_ && flags == lastMenuFlags_)
        return;
    lastMenuBits_ = bits;
    lastMenuFlags_ = flags;
    DataRecorder r;
    r.writeU32(bits);
    r.writeU32(flags);
    send(kOutMenuState, r);
}

void PlayerDebugger::viewCommand(uint32_t id, RecordReader& in) {
    if (!player_)
        return;
    // Null when no movie is loaded; the commands that read the timeline's state test it first.
    coreplayer::ScriptThread* root = player_->rootTimeline();
    switch (id) {
    case kInZoomIn: player_->zoomBy(0x8000); break;
    case kInZoomOut: player_->zoomBy(0x20000); break;
    case kInZoom100: player_->zoom100(); break;
    case kInHome: player_->homeView(); break;
    case kInSetQuality: {
        std::string name = in.string();
        if (!in.failed())
            player_->setQualityByName(name);
        break;
    }
    case kInTogglePlay:
        if (!root)
            break;
        if (root->flags() & coreplayer::ScriptThread::kPlaying)
            root->stop();
        else
            root->play(true);
        break;
    case kInToggleLoop:
        if (!root)
            break;
        if (root->flags() & coreplayer::ScriptThread::kLoop)
            root->clearFlags(coreplayer::ScriptThread::kLoop);
        else
            root->setFlags(coreplayer::ScriptThread::kLoop);
        break;
    case kInRewind: player_->gotoFrame(0); break;
    case kInForward: if (root) player_->gotoFrame(root->currentFrame() + 1); break;
    case kInBack: if (root) player_->gotoFrame(root->currentFrame() - 1); break;
    default: break;
    }
}

void PlayerDebugger::frameDone() {
    // One acknowledgement is asked for at a time, and only if something was sent since the last
    // request. A quiet frame therefore costs no round trip.
    if (isConnected() && !awaitingAck_ && sentSinceAck_) {
        awaitingAck_ = true;
        send(kOutAwaitingAck);
        // Cleared after the send, because sending the request itself sets the mark through
        // flushOutput. In the other order the next frame after an acknowledgement would ask again
        // with nothing new sent.
        sentSinceAck_ = false;
    }
    // The reason is kept while a stop is still to come, so the client can ask for it once the
    // program has stopped.
    if (!stopPending_)
        breakReason_ = 0;
}

// Keeps requests moving while the player is held, since a halt is ended by a request that arrives
// here. The 1 ms sleep keeps the waiting loop from using a whole processor.
void PlayerDebugger::serviceWhileHalted() {
    if (isConnected())
        sleepMs(1);
    drainEvents();
    // A client that went while the player was halted lets it run on.
    if (!isConnected() && remote_.connectionState() == RemoteDebugger::kClosed && player_)
        disconnect(false);
}

void PlayerDebugger::haltEnded() { sendResumed(); }

void PlayerDebugger::sendResumed() {
    if (isConnected())
        send(kOutResumed);
}

void PlayerDebugger::trace(const std::string& text) {
    if (!isConnected())
        return;
    DataRecorder r;
    r.writeString(text);
    send(kOutTrace, r);
}

// Fills a localized format with ready-made texts. Widths, precisions and letters are skipped, not
// applied: "%5.2f" takes the next argument as it stands. With the one argument "3", "%s of %d%%"
// becomes "3 of %", the second field staying empty.
void PlayerDebugger::traceLocalized(int id, const std::vector<std::string>& arguments) {
    if (!isConnected() || !player_)
        return;
    std::string format;
    player_->localizedString(id, format);
    // The arguments go into the fields in order; "%%" is a percent sign,
    // a field past the last argument stays empty.
    std::string text;
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        // A percent sign that ends the format is copied as it is.
        if (format[i] != '%' || i + 1 == format.size()) {
            text += format[i];
            continue;
        }
        size_t j = i + 1;
        if (format[j] == '%') {
            text += '%';
            i = j;
            continue;
        }
        while (j < format.size() && std::strchr("-+ #0123456789.lhz", format[j]))
            ++j;
        if (j < format.size() && std::strchr("sdiuxXcfg", format[j])) {
            if (next < arguments.size())
                text += arguments[next];
            // Counted even when the arguments have run out, so the fields after it stay empty as
            // well.
            ++next;
            i = j;
            continue;
        }
        // No known conversion letter followed: the percent sign is kept as text and scanning goes
        // on with the character after it, so "%q" comes out unchanged.
        text += format[i];
    }
    trace(text);
}

// Maps the player's notices to records: kind 1 and kind 3 carry no text, kind 4 carries the text.
// Other kinds return before the break handling, so they neither send nor stop anything.
void PlayerDebugger::sendNotification(int kind, const std::string& text) {
    if (!isConnected())
        return;
    if (kind == 1) {
        send(kOutRecursionLimit);
    } else if (kind == 3) {
        send(kOutPrototypeLimit);
    } else if (kind == 4) {
        DataRecorder r;
        r.writeString(text);
        send(kOutUrlOpenFailed, r);
    } else {
        return;
    }
    // Errors raised by getters or setters that run for the debugger's own request do not stop the
    // program. Otherwise inspecting a variable could halt the code being inspected.
    if (breakOnFault_ && !inDebuggerCall_) {
        breakReason_ = 3;
        stopPending_ = true;
        // A kind 4 notice only leaves the stop pending; the other two hold the script at once.
        if (kind != 4 && script_)
            script_->enterDebugger();
    }
}

// The error arrives as the raw word of an atom and is turned back into one for the script
// debugger, which does the reporting.
void PlayerDebugger::uncaughtScriptError(uintptr_t error) {
    if (script_)
        script_->reportError(skarvel::Atom(error), false);
}

// The exception record goes out before the script is held, so the client knows the error by the
// time it hears of the break. The byte after the text says whether a value follows: 1 and the
// value's bytes, or a lone 0 when valueBytes is null or empty.
void PlayerDebugger::sendException(const std::string& text, const DataRecorder* valueBytes) {
    if (!isConnected())
        return;
    DataRecorder r;
    r.writeU32(0);
    r.writeString(text);
    if (valueBytes && valueBytes->length()) {
        r.writeU8(1);
        r.writeBytes(valueBytes->bytes(), valueBytes->length());
    } else {
        r.writeU8(0);
    }
    send(kOutExceptionRaised, r);
    if (breakOnFault_ && !inDebuggerCall_) {
        breakReason_ = 3;
        stopPending_ = true;
        if (script_)
            script_->enterDebugger();
    }
}

// Two layouts of one place, chosen by the wide_line_debugger option: module and line as 32 bits
// each, or one packed word with 16 bits for each. The client reads the layout it asked for, so
// records that carry a location for it should be written through here.
void PlayerDebugger::writeLocation(DataRecorder& out, uint32_t location, int32_t module, int32_t line) const {
    if (wideLines_) {
        out.writeU32(uint32_t(module));
        out.writeU32(uint32_t(line));
    } else {
        out.writeU32(location);
    }
}

// The frames come with the innermost first. The break record names that frame's place; the stack
// record repeats the place, then gives the count and the frames, the innermost included. An empty
// list sends nothing.
void PlayerDebugger::sendBreak(const std::vector<Frame>& frames) {
    if (frames.empty())
        return;
    const Frame& top = frames.front();
    DataRecorder at;
    writeLocation(at, top.location, top.module, top.line);
    at.writePtr(top.frameObjectId);
    at.writeString("");
    send(kOutBreakAt, at);
    DataRecorder stack;
    writeLocation(stack, top.location, top.module, top.line);
    stack.writeU32(uint32_t(frames.size()));
    for (const Frame& f : frames) {
        writeLocation(stack, f.location, f.module, f.line);
        stack.writePtr(f.frameObjectId);
        stack.writeString(f.name);
    }
    send(kOutCallStack, stack);
}

void PlayerDebugger::sendScripts(const coreplayer::ScriptPlayer* movie, const std::vector<ScriptInfo>& scripts) {
    addScripts(movie, scripts, false);
}

// Keeps the scripts under their movie and announces them. Without a movie the index is -1: the
// scripts are then announced under index 0 but not kept, so a later session does not hear of them.
void PlayerDebugger::addScripts(const coreplayer::ScriptPlayer* movie, const std::vector<ScriptInfo>& scripts,
                                bool registering) {
    const int32_t index = movieIndex(movie, true);
    if (index >= 0) {
        MovieRecord& m = movieList_[size_t(index)];
        m.held = true;
        m.scripts.insert(m.scripts.end(), scripts.begin(), scripts.end());
        // A registering movie is described once, with its scripts counted.
        if (registering && isConnected() && swfLoadMessages_ && !m.described) {
            // The scripts were added just above, so the description counts them. The mark stops a
            // second description when the movie registers more scripts, or when movieLoaded has
            // already sent one.
            m.described = true;
            sendSwfInfo(uint32_t(index));
        }
    }
    // Kept for a session start when not connected.
    sendScriptList(uint32_t(std::max(index, 0)), scripts);
}

void PlayerDebugger::sendScriptList(uint32_t index, const std::vector<ScriptInfo>& scripts) {
    if (!isConnected() || scripts.empty())
        return;
    // The count and the movie's index go ahead of the script records, so the client knows how many
    // to expect.
    DataRecorder count;
    count.writeU32(uint32_t(scripts.size()));
    count.writeU32(index);
    send(kOutScriptCount, count);
    for (const ScriptInfo& s : scripts) {
        DataRecorder r;
        r.writeU32(uint32_t(s.moduleId));
        r.writeU32(0);
        r.writeString(s.name);
        r.writeString("");
        r.writeU32(index);
        send(kOutScript, r);
    }
}

// ---- Movies --------------------------------------------------------------------------------------

int32_t PlayerDebugger::movieIndex(const coreplayer::ScriptPlayer* movie, bool add) {
    // Entries of destroyed movies stay in the list with a null movie. Without this test a null
    // argument would match one of them.
    if (!movie)
        return -1;
    for (size_t i = 0; i < movieList_.size(); i++)
        if (movieList_[i].movie == movie)
            return int32_t(i);
    if (!add)
        return -1;
    MovieRecord m;
    m.movie = movie;
    m.id = nextMovieId_++;
    // The position in the list is the movie's number on the wire. Entries are appended and, when a
    // movie goes, only emptied, so the numbers a client holds stay good. Appending may move the
    // records: a MovieRecord pointer must not be kept across a call that adds.
    movieList_.push_back(std::move(m));
    return int32_t(movieList_.size() - 1);
}

PlayerDebugger::MovieRecord* PlayerDebugger::movieRecord(const coreplayer::ScriptPlayer* movie) {
    const int32_t index = movieIndex(movie, false);
    return index >= 0 ? &movieList_[size_t(index)] : nullptr;
}

void PlayerDebugger::movieLoaded(coreplayer::ScriptPlayer* movie) {
    // Movies already listed are skipped, as when their scripts were registered before this call.
    if (!movie || movie->contentKind() != coreplayer::ScriptPlayer::kSwf || movieIndex(movie, false) >= 0)
        return;
    const int32_t index = movieIndex(movie, true);
    if (swfLoadMessages_ && isConnected()) {
        // Marked only when the description is really sent; otherwise addScripts may still send it
        // later.
        movieList_[size_t(index)].described = true;
        sendSwfInfo(uint32_t(index));
    }
}

// Takes the movie's scripts out of the session but keeps its entry. Clearing held makes a second
// call return at once, so movieDestroyed can call this after an earlier unload without repeating
// the records.
void PlayerDebugger::movieUnloaded(coreplayer::ScriptPlayer* movie) {
    MovieRecord* m = movieRecord(movie);
    if (!m || !m->held)
        return;
    // Its modules keep their ids (a movie loaded again gets new ones).
    if (isConnected()) {
        // Gathered over the movie's scripts and sent as one record, with each place packed as line
        // and module. It has to happen before the script list is cleared, since the list supplies
        // the module ids.
        std::vector<uint32_t> breakpoints;
        for (const ScriptInfo& s : m->scripts) {
            DataRecorder r;
            r.writeU32(uint32_t(s.moduleId));
            send(kOutScriptRemoved, r);
            if (script_)
                for (int32_t line : script_->breakpointLines(s.moduleId))
                    breakpoints.push_back(uint32_t(line) << 16 | (uint32_t(s.moduleId) & 0xFFFF));
        }
        if (!breakpoints.empty()) {
            DataRecorder r;
            r.writeU32(uint32_t(breakpoints.size()));
            for (uint32_t location : breakpoints)
                r.writeU32(location);
            send(kOutBreakpointsRemoved, r);
        }
    }
    m->held = false;
    m->scripts.clear();
}

void PlayerDebugger::movieDestroyed(coreplayer::ScriptPlayer* movie) {
    const int32_t index = movieIndex(movie, false);
    if (index < 0)
        return;
    // Unloading finds the record by the movie's pointer, so it must come before the pointer is
    // cleared.
    movieUnloaded(movie);
    movieList_[size_t(index)].movie = nullptr;
    if (script_)
        script_->movieGone(movie);
    // With the pointer cleared, the description is written in its short form, which tells the
    // client that the movie is gone.
    if (swfLoadMessages_)
        sendSwfInfo(uint32_t(index));
}

void PlayerDebugger::writeMovieDescription(DataRecorder& r, uint32_t index) {
    r.writeU32(index);
    const MovieRecord* m = index < movieList_.size() ? &movieList_[index] : nullptr;
    // An index past the list or a destroyed movie gives the index and a null id, with no further
    // fields. A client can thus ask about any number and still get an answer.
    if (!m || !m->movie) {
        r.writePtr(0);
        return;
    }
    const coreplayer::ScriptPlayer* movie = m->movie;
    r.writePtr(m->id);
    r.writeU8(1); // no debug file: the lines come with the bytecode
    r.writeU8(1); // script content
    r.writeU16(0);
    r.writeU32(uint32_t(std::max(movie->bytesInBuffer(), 0)));
    r.writeU32(0);
    r.writeU32(uint32_t(m->scripts.size()));
    r.writeU32(0); // no line table of a debug file
    r.writeU32(0); // no action offsets with breakpoints
    std::string url = movie->url();
    // The root movie may have no URL of its own; the one remembered from the debug tag is then
    // used.
    if (url.empty() && player_ && movie == player_->findLevel(0))
        url = movieUrl_;
    coreplayer::UrlResolution parts;
    parts.resolve(url);
    // A port of 0 stands for a URL that names none or cannot be taken apart. In the latter case
    // the whole URL is sent as the path and the host stays empty.
    r.writeU32(uint32_t(parts.valid() && parts.port() > 0 ? parts.port() : 0));
    r.writeString(parts.valid() ? parts.path() : url);
    r.writeString(url);
    r.writeString(parts.valid() ? parts.host() : std::string());
    r.writeU32(0); // no debug file: no module numbers of its own to map
}

void PlayerDebugger::sendSwfInfo(uint32_t index) {
    if (!isConnected())
        return;
    DataRecorder r;
    // The index 0xFFFF asks for the whole list, destroyed movies included in their short form.
    // Other values give a count of 1 and one description, even for a number not in use.
    if (index == 0xFFFF) {
        r.writeU16(uint32_t(movieList_.size()));
        for (uint32_t i = 0; i < movieList_.size(); i++)
            writeMovieDescription(r, i);
    } else {
        r.writeU16(1);
        writeMovieDescription(r, index);
    }
    send(kOutSwfInfo, r);
}

void PlayerDebugger::sendScriptsDone() { send(kOutScriptsDone); }

// Strings go out as one kind of record and the other values as another, but the type numbers are
// those writeLegacyVariable uses: 0 number, 1 boolean, 2 string, 3 object, 5 null, 6 undefined. A
// boolean travels in the number argument, where anything but 0 is true. Squelching holds back all
// names but "$version".
void PlayerDebugger::variableChanged(uint32_t parentId, const std::string& name, ValueKind kind, double number,
                                     const std::string& text, uint32_t objectId) {
    if (!isConnected() || (squelch_ && name != "$version"))
        return;
    DataRecorder r;
    r.writePtr(parentId);
    r.writeString(name);
    switch (kind) {
    case ValueKind::kString:
        r.writeU16(2);
        r.writeU32(0);
        r.writeString(text);
        send(kOutVariableText, r);
        return;
    case ValueKind::kNumber:
        r.writeU16(0);
        r.writeU32(0);
        r.writeDouble(number);
        break;
    case ValueKind::kBoolean:
        r.writeU16(1);
        r.writeU32(0);
        r.writeU8(number != 0);
        break;
    case ValueKind::kObject:
        r.writeU16(3);
        r.writeU32(0);
        r.writePtr(objectId);
        break;
    case ValueKind::kNull:
        r.writeU16(5);
        r.writeU32(0);
        break;
    case ValueKind::kUndefined:
        r.writeU16(6);
        r.writeU32(0);
        break;
    }
    send(kOutVariableValue, r);
}

// The path for scripts about to run, unlike sendScripts, which only keeps and announces them. A
// connected client gets the script list, an empty breakpoint list and the scripts-done record
// before the halt is asked for.
void PlayerDebugger::registerScripts(const coreplayer::ScriptPlayer* movie, const std::vector<ScriptInfo>& scripts) {
    addScripts(movie, scripts, true);
    if (isConnected()) {
        DataRecorder none;
        none.writeU32(0);
        send(kOutBreakpoints, none);
        sendScriptsDone();
    }
    // Halts when a client is there or no connection was tried yet. After a failed attempt it does
    // not, since nobody could continue the player.
    if ((!connectAttempted_ || isConnected()) && player_) {
        breakReason_ = 7;
        player_->requestDebuggerHalt();
    }
    refreshScriptHooks();
}

// ---- Dispatch ----------------------------------------------------------------------------------

void PlayerDebugger::leaveHalt() {
    if (player_)
        player_->endDebuggerHalt();
}

void PlayerDebugger::setBreakpoint(RecordReader& in, bool clear) {
    // The first word is read past and not used, but it must be taken to reach the location.
    in.u32();
    uint32_t location = 0;
    int32_t module, line;
    if (wideLines_) {
        module = int32_t(in.u32());
        line = int32_t(in.u32());
    } else {
        location = in.u32();
        module = int32_t(location & 0xFFFF);
        line = int32_t(location >> 16);
    }
    if (in.failed())
        return;
    bool accepted = false;
    if (script_)
        accepted = clear ? script_->clearBreakpoint(module, line) : script_->setBreakpoint(module, line);
    // Clearing gets no answer, whether or not a breakpoint was there.
    if (clear)
        return;
    DataRecorder r;
    if (accepted) {
        r.writeU32(1);
        // The client's own word is returned if it sent one; in the wide form location is still 0,
        // so the word is built from the two numbers.
        writeLocation(r, location ? location : (uint32_t(line) << 16 | (uint32_t(module) & 0xFFFF)), module, line);
        // A refused breakpoint is answered with a count of 0, and only if the client turned on
        // notify_on_failure; otherwise it hears nothing.
        send(kOutBreakpoints, r);
    } else if (notifyOnFailure_) {
        r.writeU32(0);
        send(kOutBreakpoints, r);
    }
}

void PlayerDebugger::step(uint32_t id) {
    // Only while the script side is held.
    if (!script_ || !script_->inDebugger())
        return;
    switch (id) {
    case kInStepOver: script_->stepOver(); break;
    case kInStepInto: script_->stepInto(); break;
    case kInStepOut: script_->stepOut(); break;
    default: script_->stepContinue(); break;
    }
    // The kind of step is set before the halt ends, so the script already knows where to stop next
    // when it runs on.
    breakReason_ = 0;
    leaveHalt();
}

// Reads live settings, not the texts stored in options_, so the client learns what really applies.
// Names that are not known, and those that need a script debugger or player that is absent, mostly
// give "undefined"; the getter and setter limits give "0" then.
std::string PlayerDebugger::optionValue(const std::string& name) {
    auto boolText = [](bool b) { return std::string(b ? "true" : "false"); };
    skarvel::AvmCore* core = script_ ? script_->core() : nullptr;
    if (equalsIgnoringCase(name, "script_timeout"))
        return player_ ? std::to_string(player_->scriptTimeout()) : "undefined";
    if (equalsIgnoringCase(name, "break_on_fault")) return boolText(breakOnFault_);
    if (equalsIgnoringCase(name, "enumerate_override")) return boolText(enumerateOverride_);
    if (equalsIgnoringCase(name, "swf_load_messages")) return boolText(swfLoadMessages_);
    if (equalsIgnoringCase(name, "notify_on_failure")) return boolText(notifyOnFailure_);
    if (equalsIgnoringCase(name, "invoke_setters")) return boolText(invokeSetters_);
    if (equalsIgnoringCase(name, "console_errors")) return boolText(consoleErrors_);
    if (equalsIgnoringCase(name, "wide_line_debugger")) return boolText(wideLines_);
    if (equalsIgnoringCase(name, "concurrent_debugger")) return boolText(concurrentDebugger_);
    if (equalsIgnoringCase(name, "verbose") && core) return boolText(core->verboseFlags != 0);
    if (equalsIgnoringCase(name, "trace") && script_) return std::to_string(script_->traceLevel());
    if (equalsIgnoringCase(name, "getter_timeout")) return std::to_string(script_ ? script_->getterLimit() : 0);
    if (equalsIgnoringCase(name, "setter_timeout")) return std::to_string(script_ ? script_->setterLimit() : 0);
    // Fixed abilities of this player: they read as true whatever the client set.
    if (equalsIgnoringCase(name, "can_call_functions") || equalsIgnoringCase(name, "can_set_watchpoints") ||
        equalsIgnoringCase(name, "can_break_on_all_exceptions") || equalsIgnoringCase(name, "wide_line_player") ||
        equalsIgnoringCase(name, "concurrent_player"))
        return "true";
    if (equalsIgnoringCase(name, "can_terminate")) return boolText(applicationHost() != nullptr);
    // Stuck scripts are checked by the core's time-out, unless its settings
    // switch that off; the stuck-script dialog flag is the client's own.
    if (equalsIgnoringCase(name, "disable_script_stuck")) {
        // Gives "true" when the core's time-out is 0 or less, and "false" when there is no core of
        // this kind.
        auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core);
        return boolText(playerCore && playerCore->settings().scriptTimeoutSeconds <= 0);
    }
    if (equalsIgnoringCase(name, "disable_script_stuck_dialog")) return boolText(stuckDialogOff_);
    return "undefined";
}

// Both readings of the value are made up front and the branch takes the one it needs; a text that
// is no number gives 0. Names without a branch change nothing here.
void PlayerDebugger::setOption(const std::string& name, const std::string& value) {
    bool on = optionBoolean(value);
    int n = std::atoi(value.c_str());
    skarvel::AvmCore* core = script_ ? script_->core() : nullptr;
    if (equalsIgnoringCase(name, "script_timeout")) {
        if (player_) player_->setScriptTimeout(n);
    } else if (equalsIgnoringCase(name, "break_on_fault")) breakOnFault_ = on;
    else if (equalsIgnoringCase(name, "enumerate_override")) enumerateOverride_ = on;
    else if (equalsIgnoringCase(name, "swf_load_messages")) swfLoadMessages_ = on;
    else if (equalsIgnoringCase(name, "notify_on_failure")) notifyOnFailure_ = on;
    else if (equalsIgnoringCase(name, "invoke_setters")) invokeSetters_ = on;
    else if (equalsIgnoringCase(name, "console_errors")) consoleErrors_ = on;
    else if (equalsIgnoringCase(name, "disable_script_stuck_dialog")) stuckDialogOff_ = on;
    else if (equalsIgnoringCase(name, "wide_line_debugger")) wideLines_ = on;
    else if (equalsIgnoringCase(name, "concurrent_debugger")) concurrentDebugger_ = legacyBoolean(value);
    else if (equalsIgnoringCase(name, "verbose") && core) core->verboseFlags = on ? 0xFFFFFFFFu : 0;
    else if (equalsIgnoringCase(name, "astrace") && script_) script_->setTraceLevel(n);
    else if (equalsIgnoringCase(name, "getter_timeout") && script_) script_->setGetterLimit(n);
    else if (equalsIgnoringCase(name, "setter_timeout") && script_) script_->setSetterLimit(n);
}

// Handles one request. The fields are read in wire order before anything acts on them, and a
// record found cut short is normally dropped with no answer; the exceptions are noted at their
// cases.
void PlayerDebugger::dispatch(uint32_t id, const uint8_t* payload, size_t size) {
    RecordReader in(payload, size);
    switch (id) {
    case kInContinue:
        // The stop cleared the stepping state: the program runs free.
        stopPending_ = false;
        breakReason_ = 0;
        leaveHalt();
        break;
    case kInSuspend:
        // Only marks the stop. handleEvent refreshes the script hooks after each event, and the
        // running script can then notice it.
        breakReason_ = 4;
        stopPending_ = true;
        break;
    case kInSetBreakpoint: setBreakpoint(in, false); break;
    case kInClearBreakpoint: setBreakpoint(in, true); break;
    case kInClearAllBreakpoints:
        if (script_) script_->clearAllBreakpoints();
        break;
    case kInStepOver: case kInStepInto: case kInStepOut: case kInStepContinue: step(id); break;
    case kInAck: awaitingAck_ = false; break;
    case kInExit: {
        // The flag is optional: an exit without a payload closes the session and leaves the
        // application running.
        uint32_t flag = in.atEnd() ? 0 : in.u8();
        disconnect(flag != 0);
        break;
    }
    case kInSetSquelch: {
        uint32_t v = in.u32();
        if (in.failed()) return;
        squelch_ = v != 0;
        DataRecorder r;
        r.writeU32(squelch_ ? 1 : 0);
        send(kOutSquelchState, r);
        break;
    }
    case kInGetVariable: case kInGetVariableInvokingGetters: {
        uint32_t object = in.u32();
        std::string name = in.string();
        if (in.failed()) return;
        // Flag 2 asks for the members and flag 1 lets getters run. A request that ends after the
        // name gets 2, and the getter-invoking form turns that into 3.
        uint32_t flags = in.remaining() >= 4 ? in.u32() : 2;
        if (id == kInGetVariableInvokingGetters) flags |= 1;
        DataRecorder r;
        if (legacySide()) {
            legacyVariableDump(r, object, name, flags);
        } else if (script_) {
            // The older value is put back, not false, since the call may happen inside another
            // debugger call. legacyVariableDump keeps the same mark by itself.
            bool was = inDebuggerCall_;
            inDebuggerCall_ = true;
            script_->getMember(r, object, name, flags);
            inDebuggerCall_ = was;
        }
        send(kOutVariableDump, r);
        break;
    }
    case kInGetFrame: {
        uint32_t depth = in.u32();
        if (in.failed()) return;
        DataRecorder r;
        // The older engine runs no frames of script the debugger could see.
        if (script_ && !legacySide())
            script_->getFrameVariables(r, depth);
        else
            r.writeU32(0xFFFFFFFFu);
        send(kOutFrameDump, r);
        break;
    }
    case kInSetVariable: {
        uint32_t object = in.u32();
        std::string name = in.string();
        std::string type = in.string();
        std::string value = in.string();
        if (in.failed()) return;
        // legacySetVariable answers false only when the content is not the older engine's, so a
        // name it merely could not place is not tried on the script side. No reply is sent by this
        // case itself.
        if (!legacySetVariable(object, name, type, value) && script_) {
            bool was = inDebuggerCall_;
            // The mark covers the call only if invoke_setters is on.
            if (invokeSetters_) inDebuggerCall_ = true;
            script_->setMember(object, name, type, value);
            inDebuggerCall_ = was;
        }
        break;
    }
    case kInGetOption: case kInSetOption: {
        std::string name = in.string();
        std::string value = id == kInSetOption ? in.string() : std::string();
        if (in.failed()) return;
        if (id == kInSetOption) {
            // Stored under the lower-case name, to match the way options are compared without
            // regard to case.
            options_[lowerCase(name)] = value;
            setOption(name, value);
        }
        DataRecorder r;
        r.writeString(name);
        // The value is read back after it was set, so for both requests the client sees the one in
        // force.
        r.writeString(optionValue(name));
        send(kOutOptionValue, r);
        break;
    }
    case kInGetBreakReason: {
        DataRecorder r;
        r.writeU16(uint32_t(breakReason_));
        // 0 while the script side is held, 0xFFFF when it is not or there is none.
        r.writeU16(script_ && script_->inDebugger() ? 0 : 0xFFFF);
        r.writeU32(0xFFFFFFFFu);
        r.writeU32(0xFFFFFFFFu);
        r.writeU32(0xFFFFFFFFu);
        send(kOutBreakReason, r);
        break;
    }
    // Both requests get the same empty answer; the set form changes nothing.
    case kInGetActions: case kInSetActions: {
        uint32_t index = in.u16();
        if (in.failed()) return;
        DataRecorder r;
        r.writeU16(index);
        r.writeU16(0);
        r.writeU32(0);
        r.writeU32(0);
        send(kOutActionsInfo, r);
        break;
    }
    case kInGetSwf: case kInGetSwd: {
        uint32_t index = in.u16();
        if (in.failed()) return;
        // A movie's bytes are kept with the body inflated: they go out as a
        // plain SWF. Script content has no separate debug file: SwdBytes
        // stays empty.
        DataRecorder r;
        const coreplayer::ScriptPlayer* movie = index < movieList_.size() ? movieList_[index].movie : nullptr;
        // Eight bytes are the length of the fixed SWF header start: signature, version and file
        // length. An unknown index, a destroyed movie or a shorter buffer still gets an answer, an
        // empty one.
        if (id == kInGetSwf && movie && movie->data() && movie->bytesInBuffer() >= 8) {
            const uint8_t* bytes = movie->data();
            // The first signature letter tells how the body is compressed. It is replaced by the
            // plain form's letter, and the other bytes follow from the second one on.
            r.writeU8('F');
            r.writeBytes(bytes + 1, size_t(movie->bytesInBuffer()) - 1);
        }
        send(id == kInGetSwf ? kOutSwfBytes : kOutSwdBytes, r);
        break;
    }
    case kInSetBreakOnAllExceptions: {
        uint32_t on = in.u8();
        // Without a script debugger there is no core to hold the setting, so nothing is answered.
        if (in.failed() || !script_) return;
        script_->core()->notifyAllThrows = on != 0;
        DataRecorder r;
        r.writeU8(on != 0);
        send(kOutBreakOnAllExceptionsState, r);
        break;
    }
    case kInCallFunction: {
        uint32_t callFlags = in.u32();
        uint32_t depth = in.u32();
        // The declarations of one statement are evaluated from left to right, so the three strings
        // are read in wire order.
        std::string targetType = in.string(), targetText = in.string(), name = in.string();
        uint32_t count = in.u32();
        std::vector<std::pair<std::string, std::string>> args;
        // Each argument takes at least its two string ends.
        for (uint32_t i = 0; i < count && !in.failed() && in.remaining() >= 2; i++) {
            // Read into a variable of its own, because the order in which function arguments are
            // evaluated is not fixed; two reads in one call could swap type and value.
            std::string type = in.string();
            args.emplace_back(type, in.string());
        }
        if (!script_) return;
        DataRecorder r;
        // A cut-off request still gets its reply, without a result.
        if (!in.failed() && args.size() == count)
            script_->callFunction(r, depth, targetType, targetText, name, args, callFlags != 0);
        send(kOutCallResult, r);
        break;
    }
    case kInBinaryOp: {
        uint32_t request = in.u32();
        uint32_t op = in.u8();
        std::string leftType = in.string(), leftText = in.string();
        std::string rightType = in.string(), rightText = in.string();
        if (!script_) return;
        DataRecorder r;
        // The request number leads the reply, so the client can match it to its question even when
        // no result follows.
        r.writeU32(request);
        // A cut-off request still gets its reply, without a result.
        if (!in.failed())
            script_->evaluateTypeOperator(r, op, leftType, leftText, rightType, rightText);
        send(kOutBinaryOpResult, r);
        break;
    }
    case kInGetSwfInfo: {
        uint32_t index = in.u16();
        if (in.failed()) return;
        sendSwfInfo(index);
        break;
    }
    case kInGetConstantPool: {
        // Constant pools belong to frames of the older script engine; script
        // content has none.
        uint32_t index = in.u16();
        if (in.failed()) return;
        DataRecorder r;
        r.writeU16(index);
        r.writeU32(0);
        send(kOutConstantPool, r);
        break;
    }
    case kInGetFunctionNames: {
        uint32_t module = in.u32();
        int32_t line = int32_t(in.u32());
        if (in.failed()) return;
        DataRecorder r;
        if (script_) {
            script_->functionNames(r, int32_t(module), line);
        } else {
            r.writeU32(module);
            r.writeU32(0);
        }
        send(kOutFunctionNames, r);
        break;
    }
    case kInAddWatch: case kInRemoveWatch: case kInAddWatch32: case kInRemoveWatch32: {
        const bool wide = id == kInAddWatch32 || id == kInRemoveWatch32;
        const bool add = id == kInAddWatch || id == kInAddWatch32;
        // The wide forms carry the object id in 32 bits and the older ones in 16; the answer uses
        // the same width as the request.
        uint32_t object = wide ? in.u32() : in.u16();
        std::string name = in.string();
        uint32_t kind = add ? in.u16() : 0;
        uint32_t tag = add ? in.u16() : 0;
        if (in.failed()) return;
        // Removal is a change to kind 0, tag 0. Without a script debugger
        // nothing is watched: the answer says so.
        PlayerScriptDebugger::WatchAnswer answer;
        // Without this call the answer keeps its initial values.
        if (script_)
            answer = script_->setWatch(object, name, kind, tag);
        DataRecorder r;
        r.writeU16(answer.success ? 1 : 0);
        r.writeU16(answer.kind);
        r.writeU16(answer.previousId);
        r.writeU16(kind);
        r.writeU16(tag);
        if (wide)
            r.writePtr(object);
        else
            r.writeU16(object);
        r.writeString(name);
        send(wide ? kOutWatchResult32 : kOutWatchResult, r);
        break;
    }
    case kInListPlayers: {
        DataRecorder r;
        // The list holds one entry, this player.
        r.writeU32(playerId_);
        send(kOutPlayerList, r);
        break;
    }
    case kInSelectPlayer: {
        uint32_t requested = in.u32();
        if (in.failed()) return;
        DataRecorder r;
        r.writeU32(requested);
        // 1 when the asked-for player is this one, else 0; nothing is switched in either case.
        r.writeU8(requested == playerId_);
        send(kOutPlayerSelected, r);
        break;
    }
    case kInZoomIn: case kInZoomOut: case kInZoom100: case kInHome: case kInSetQuality: case kInTogglePlay:
    case kInToggleLoop: case kInRewind: case kInForward: case kInBack:
        viewCommand(id, in);
        break;
    case kInSetFocus: {
        // The focused object is one of the older engine's display objects
        // (script content announces none: nothing is reported then).
        uint32_t object = in.u32();
        if (in.failed()) return;
        // The properties are sent at once, as setFocus forgets the texts it sent before.
        setFocus(object);
        break;
    }
    case kInSetProperty: {
        // The first word is read past: the change goes to the object in focus, whatever the record
        // names.
        in.u32();
        uint32_t index = in.u16();
        std::string type = in.string();
        std::string value = in.string();
        if (in.failed()) return;
        legacySetProperty(index, type, value);
        break;
    }
    default:
        // Unknown ids are ignored.
        break;
    }
}

} // namespace qeldiag
