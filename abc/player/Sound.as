// Sound, SoundChannel, SoundMixer and their value classes. A Sound holds a
// handle on its native sound record (an embedded character's data, or bytes
// handed over or loaded); play starts a channel on the process-wide mixer.
package tevix.media {

import tevix.errors.EOFError;
import tevix.errors.IOError;
import tevix.errors.IllegalOperationError;
import tevix.events.Event;
import tevix.events.EventDispatcher;
import tevix.events.IOErrorEvent;
import tevix.events.PlayerGlue;
import tevix.events.ProgressEvent;
import tevix.events.SampleDataEvent;
import tevix.events.HTTPStatusEvent;
import tevix.events.SecurityErrorEvent;
import tevix.events.TimerEvent;
import tevix.events.player_internal;
import tevix.net.URLRequest;
import tevix.net.URLRequestHeader;
import tevix.net.URLStream;
import tevix.utils.ByteArray;
import tevix.utils.Timer;

use namespace player_internal;
use namespace AS3;

// The record of the embedded sound character bound to the Sound's class:
// a handle, 0 when none (throws InvalidSWFError 2136 for another kind).
[native("player_soundOfClass")]
internal native function soundOfClass(sound:Object):int;
// A record over MP3 bytes (the data from the first frame header on).
[native("player_soundOfMp3")]
internal native function soundOfMp3(owner:Object, bytes:Object):int;
// A record over 32-bit float or 16-bit samples at a rate.
[native("player_soundOfPcm")]
internal native function soundOfPcm(owner:Object, bytes:Object, samples:uint, float32:Boolean, stereo:Boolean,
                                     rate:Number):int;
[native("player_soundStreamStart")]
internal native function soundStreamStart(owner:Object):int;
[native("player_soundStreamAppend")]
internal native function soundStreamAppend(handle:int, bytes:Object, complete:Boolean):void;
[native("player_soundDataLength")]
internal native function soundDataLength(handle:int):Number;
// Whether the record has sound data to play (bytes that held no MP3 frame
// header give it none).
[native("player_soundHasData")]
internal native function soundHasData(handle:int):Boolean;
// Whether a ByteArray's bytes are held by more than one array (a shareable
// array passed to another worker).
[native("player_soundBytesShared")]
internal native function soundBytesShared(bytes:Object):Boolean;
// The mixer's audio playback mode (0 media, 1 voice, 2 ambient), and the
// player's API version, which "ambient" needs to be above 22.
[native("player_soundMixerMode")]
internal native function soundMixerMode():int;
[native("player_soundMixerSetMode")]
internal native function soundMixerSetMode(mode:int):void;
[native("player_soundMixerSpeakerphone")]
internal native function soundMixerSpeakerphone():Boolean;
[native("player_soundMixerSetSpeakerphone")]
internal native function soundMixerSetSpeakerphone(on:Boolean):void;
[native("player_apiVersion")]
internal native function playerApiVersion():int;
[native("player_soundLength")]
internal native function soundLength(handle:int):Number;
[native("player_soundPlay")]
internal native function soundPlay(handle:int, channel:Object, startTime:Number, loops:int, volume:int, ll:int, lr:int,
                                   rr:int, rl:int):int;
[native("player_soundPlayDynamic")]
internal native function soundPlayDynamic(sound:Object, channel:Object, samples:ByteArray, startTime:Number,
                                          volume:int, ll:int, lr:int, rr:int, rl:int):int;
// Whether a dynamic sound still waits for its first samples: 1 while its
// channels have had none, 0 once one had some, -1 when none plays.
[native("player_soundDynamicBuffering")]
internal native function soundDynamicBuffering(sound:Object):int;
[native("player_soundExtract")]
internal native function soundExtract(handle:int, target:Object, frames:Number, start:Number):Number;
[native("player_soundChannelPosition")]
internal native function soundChannelPosition(id:int):Number;
[native("player_soundChannelStop")]
internal native function soundChannelStop(id:int):void;
[native("player_soundChannelTransform")]
internal native function soundChannelTransform(id:int, volume:int, ll:int, lr:int, rr:int, rl:int):void;
[native("player_soundChannelPeak")]
internal native function soundChannelPeak(id:int, right:Boolean):Number;
[native("player_soundMixerStopAll")]
internal native function soundMixerStopAll():void;
[native("player_soundMixerTransform")]
internal native function soundMixerTransform(volume:int, ll:int, lr:int, rr:int, rl:int):void;
// The last mixed buffer's sample i (512 left, then 512 right), -1 to 1;
// NaN while no mixer runs or before any sound has played.
[native("player_soundMixerSample")]
internal native function soundMixerSample(i:int):Number;
// A load's buffering (-1 asks: a channel that ran short sets it; 0 clears,
// 1 sets); the answer is the flag.
[native("player_soundBuffering")]
internal native function soundBuffering(handle:int, state:int):Boolean;
[native("player_soundMixerBufferTime")]
internal native function soundMixerBufferTime(seconds:int):void;
// The checks of a load before its stream starts: null, a refusal to throw
// ([1, id, details...]) or a permission refused ([3, 2049 or 2170, caller,
// URL]), which the Sound reports as an event.
[native("net_soundLoadCheck")]
internal native function soundLoadCheck(url:String, post:Boolean, bodyText:String, body:ByteArray, contentType:String,
                                        customHeaders:Boolean):Array;
// Where a Sound's data came from and what its policy files answered (1
// granted, 3 not asked, 4 refused), for the checks of its readers.
[native("player_soundSetMedia")]
internal native function soundSetMedia(handle:int, url:String, permission:int):void;
// 1 when the running code may read media from the URL under the
// permission, else 3 or 4: the refusal's verdict.
[native("player_soundMediaVerdict")]
internal native function soundMediaVerdict(url:String, permission:int):int;
// [verdict, URL] of the first playing script sound the running code may
// not read, or null.
[native("player_soundInaccessible")]
internal native function soundInaccessible():Array;
// A policy-file check: an id above 0 to poll, or the answer negated.
[native("player_soundPolicyCheck")]
internal native function soundPolicyCheck(url:String):int;
// 0 while the policy files are fetched, then 1 granted or 4 refused.
[native("player_soundPolicyAnswer")]
internal native function soundPolicyAnswer(id:int):int;
// The permission decided at once, without policy files (1, 3 or 4).
[native("player_soundDataPermission")]
internal native function soundDataPermission(url:String):int;
// The ID3 tags of MP3 bytes: [the major version of a whole version 2 tag
// (0 when none), the version 1 fields (title, artist, album, year, comment,
// track, genre) when whole and there is such a tag, else null, then the
// version 2 frames' ids and texts in pairs].
[native("player_soundId3")]
internal native function soundId3(bytes:Object, whole:Boolean):Array;

// SecurityError 2122 (no policy file asked for), 2123 (refused) or 2193
// (content the caller may not script) for the operation, unless the
// verdict is 1.
internal function checkSoundAccess(verdict:int, operation:String, url:String):void {
    if (verdict == 1) return;
    PlayerGlue.throwError(SecurityError, verdict == 4 ? 2123 : verdict == 2 ? 2193 : 2122, operation,
                          PlayerGlue.urlOfContext(PlayerGlue.currentContext()), url);
}

public class SoundLoaderContext {
    public var bufferTime:Number = 1000;
    public var checkPolicyFile:Boolean = false;
    public function SoundLoaderContext(bufferTime:Number = 1000, checkPolicyFile:Boolean = false) {
        this.bufferTime = bufferTime;
        this.checkPolicyFile = checkPolicyFile;
    }
}

public dynamic class ID3Info {
    public var album:String;
    public var artist:String;
    public var comment:String;
    public var genre:String;
    public var songName:String;
    public var track:String;
    public var year:String;
}

public class Sound extends EventDispatcher {
    private var m_handle:int = 0;
    private var m_loader:URLStream = null;
    // What a load has received, kept for its tags.
    private var m_received:ByteArray = null;
    private var m_url:String = null;
    private var m_bytesLoaded:uint = 0;
    private var m_bytesTotal:int = 0;
    private var m_dynamic:Boolean = false;
    private var m_sampleData:ByteArray = null;
    private var m_id3:ID3Info = null;
    // The bytes that loadCompressedDataFromByteArray gave so far: a
    // further call adds to them.
    private var m_compressed:ByteArray = null;
    // A load's media: its URL (null: the data is the creating code's own),
    // the permission its policy files gave, and whether the server sent
    // it from another URL than the one asked for.
    private var m_mediaUrl:String = null;
    private var m_permission:int = 1;
    private var m_requestUrl:String = null;
    private var m_redirected:Boolean = false;
    // Buffering: true from the load until the data covers the buffer time,
    // checked each time another 2304 bytes have come.
    private var m_buffering:Boolean = false;
    private var m_countdown:int = 2304;
    private var m_bufferTime:Number = 1000;
    private var m_bufferTarget:Number = 1000;
    // The request while its policy files are fetched, or while a refused
    // permission waits to be reported.
    private var m_waiting:Timer = null;

    public function Sound(stream:URLRequest = null, context:SoundLoaderContext = null) {
        load(stream, context);
    }

    public function load(stream:URLRequest, context:SoundLoaderContext = null):void {
        if (context == null) context = new SoundLoaderContext();
        _load(stream, context.checkPolicyFile, context.bufferTime);
    }

    private function _load(stream:URLRequest, checkPolicyFile:Boolean, bufferTime:Number):void {
        if (m_loader != null || hasData() || m_dynamic) PlayerGlue.throwError(IllegalOperationError, 2037);
        if (stream == null) {
            m_handle = soundOfClass(this);
            if (m_handle != 0) {
                m_bytesLoaded = soundDataLength(m_handle);
                m_bytesTotal = m_bytesLoaded;
            }
            return;
        }
        m_bufferTime = bufferTime;
        m_bufferTarget = bufferTime;
        // A digest names a cached component, which a Sound does not load.
        if (stream.digest != null) PlayerGlue.throwError(IOError, 2042);
        var url:String = stream.buildUrl();
        var post:Boolean = stream.hasBody();
        var body:ByteArray = post ? stream.data as ByteArray : null;
        var custom:Boolean = stream.requestHeaders != null && stream.requestHeaders.length > 0;
        var check:Array = soundLoadCheck(url, post, post && body == null ? String(stream.data) : null, body,
                                         stream.contentType, custom);
        if (check != null && check[0] != 3)
            PlayerGlue.throwError(SecurityError, check[1], check[2], check[3], check[4], check[5], check[6]);
        m_buffering = true;
        m_countdown = 2304;
        m_requestUrl = url;
        m_redirected = false;
        // The data plays as it arrives: the sound's record grows with every
        // part, and a channel started before the end plays what is there.
        var loader:URLStream = new URLStream();
        // Sound is media: another domain may serve it without a policy file.
        loader.m_media = true;
        m_loader = loader;
        m_received = new ByteArray();
        m_handle = soundStreamStart(this);
        loader.addEventListener(Event.OPEN, loadOpened);
        loader.addEventListener(ProgressEvent.PROGRESS, loadProgress);
        loader.addEventListener(HTTPStatusEvent.HTTP_RESPONSE_STATUS, loadResponse);
        loader.addEventListener(Event.COMPLETE, loadCompleted);
        loader.addEventListener(IOErrorEvent.IO_ERROR, loadFailed);
        loader.addEventListener(SecurityErrorEvent.SECURITY_ERROR, loadRefused);
        if (check != null) {
            // The upload or the headers were not permitted: the load ends
            // with the refusal, after this call.
            var text:String = null;
            try {
                PlayerGlue.throwError(SecurityError, check[1], check[2], check[3]);
            } catch (e:SecurityError) {
                text = e.message;
            }
            var id:int = check[1];
            wait(function ():void {
                if (m_loader != loader) return;
                endLoad();
                dispatchEvent(new SecurityErrorEvent(SecurityErrorEvent.SECURITY_ERROR, false, false, text, id));
            });
            return;
        }
        if (!checkPolicyFile) {
            m_permission = soundDataPermission(url);
            openStream(loader, stream);
            return;
        }
        // Whatever the policy files answer, the sound loads; the answer
        // decides who may read it.
        var asked:int = soundPolicyCheck(url);
        if (asked <= 0) {
            m_permission = -asked;
            openStream(loader, stream);
            return;
        }
        wait(function ():void {
            if (m_loader != loader) return;
            var answer:int = soundPolicyAnswer(asked);
            if (answer == 0) return;
            m_permission = answer;
            openStream(loader, stream);
        });
    }

    // The Sound holds data to play (an embedded sound's, loaded or handed
    // over bytes with an MP3 frame, samples).
    private function hasData():Boolean { return m_handle != 0 && soundHasData(m_handle); }

    // Runs the step on the player's clock until it stops waiting.
    private function wait(step:Function):void {
        var t:Timer = Timer.paced(1);
        m_waiting = t;
        t.addEventListener(TimerEvent.TIMER, function (e:TimerEvent):void {
            if (m_waiting != t) {
                t.stop();
                return;
            }
            step();
        });
        t.start();
    }

    private function stopWaiting():void {
        if (m_waiting != null) m_waiting.stop();
        m_waiting = null;
    }

    private function openStream(loader:URLStream, stream:URLRequest):void {
        stopWaiting();
        m_url = m_requestUrl;
        m_mediaUrl = m_requestUrl;
        soundSetMedia(m_handle, m_mediaUrl, m_permission);
        loader.load(stream);
    }

    // The final URL of the response: the Sound's url (keeping the query
    // asked for) and the media its data belongs to.
    private function loadResponse(e:HTTPStatusEvent):void {
        if (e.target != m_loader) return;
        // Hearing the response would hand over an error's body as data: an
        // error status fails the load here, before any of it.
        if (e.status >= 400) {
            failLoad();
            return;
        }
        // The response tells the length to come (0 when it does not): a
        // progress before any data.
        m_bytesTotal = 0;
        for each (var h:URLRequestHeader in e.responseHeaders) {
            if (h.name.toLowerCase() != "content-length") continue;
            m_bytesTotal = int(h.value);
            break;
        }
        dispatchEvent(new ProgressEvent(ProgressEvent.PROGRESS, false, false, m_bytesLoaded, m_bytesTotal));
        if (e.responseURL == null || e.responseURL == "") return;
        var finalUrl:String = e.responseURL;
        var query:int = m_requestUrl.indexOf("?");
        if (query >= 0) {
            var own:int = finalUrl.indexOf("?");
            finalUrl = (own >= 0 ? finalUrl.substring(0, own) : finalUrl) + m_requestUrl.substring(query);
        }
        if (finalUrl.substring(0, 6).toLowerCase() == "mhtml:") {
            finalUrl = finalUrl.substring(6);
            var bang:int = finalUrl.indexOf("!");
            if (bang >= 0) finalUrl = finalUrl.substring(0, bang);
        }
        m_url = finalUrl;
        m_mediaUrl = finalUrl;
        m_redirected = normalUrl(finalUrl) != normalUrl(m_requestUrl);
        // What the policy files granted was for the URL asked for: data
        // from another place is judged by its place alone, as if no policy
        // file had been asked for.
        if (m_redirected) m_permission = 3;
        soundSetMedia(m_handle, m_mediaUrl, m_permission);
    }

    private function failLoad():void {
        try { m_loader.close(); } catch (ignored:Error) {}
        endLoad();
        dispatchEvent(new IOErrorEvent(IOErrorEvent.IO_ERROR, false, false, "Error #2032: Stream Error. URL: " + m_url, 2032));
    }

    // A URL without its fragment, its scheme and host in lower case.
    private static function normalUrl(u:String):String {
        var hash:int = u.indexOf("#");
        if (hash >= 0) u = u.substring(0, hash);
        var m:Array = u.match(/^([a-zA-Z][a-zA-Z0-9+.-]*:\/\/[^\/?]*)(.*)$/);
        return m == null ? u : String(m[1]).toLowerCase() + m[2];
    }

    // The load is over: what arrived stays playable as a whole sound.
    private function endLoad():void {
        stopWaiting();
        m_buffering = false;
        if (m_handle != 0) soundStreamAppend(m_handle, new ByteArray(), true);
        m_loader = null;
        m_received = null;
    }

    private function loadOpened(e:Event):void { dispatchEvent(new Event(Event.OPEN)); }
    // Takes what arrived into the record; true when an ID3 version 2 tag is
    // complete for the first time.
    private function takeData(complete:Boolean):Boolean {
        var part:ByteArray = new ByteArray();
        if (m_loader != null && m_loader.bytesAvailable > 0) m_loader.readBytes(part);
        var hadTag:Boolean = m_id3 != null;
        if (part.length > 0) {
            m_received.position = m_received.length;
            m_received.writeBytes(part);
        }
        soundStreamAppend(m_handle, part, complete);
        m_bytesLoaded = m_received.length;
        buffered(part.length);
        if (hadTag) return false;
        var tags:Array = soundId3(m_received, false);
        if (tags[0] <= 2) return false;
        m_id3 = id3Of(tags);
        return true;
    }
    // Every 2304 bytes the buffered length is held against the target;
    // once buffering is over the target follows the length.
    private function buffered(count:uint):void {
        if (count < 1) return;
        m_countdown -= count;
        if (m_handle != 0) m_buffering = soundBuffering(m_handle, -1);
        if (m_buffering && m_countdown <= 0 && length >= m_bufferTarget) {
            m_buffering = false;
            if (m_handle != 0) soundBuffering(m_handle, 0);
        }
        if (!m_buffering) {
            m_countdown = 2304;
            m_bufferTarget = length + m_bufferTime;
        }
    }
    private function loadProgress(e:ProgressEvent):void {
        m_bytesTotal = e.bytesTotal;
        // A tag the part completes is told before the part's progress.
        var tagged:Boolean = takeData(false);
        if (tagged) dispatchEvent(new Event(Event.ID3));
        dispatchEvent(new ProgressEvent(ProgressEvent.PROGRESS, false, false, m_bytesLoaded, m_bytesTotal));
    }
    private function loadCompleted(e:Event):void {
        var tagged:Boolean = takeData(true);
        m_loader = null;
        // All the data is there: nothing is left to wait for.
        m_buffering = false;
        // A version 1 tag sits in the last 128 bytes.
        var tags:Array = soundId3(m_received, true);
        if (tags[1] != null) {
            m_id3 = id3Of(tags);
            tagged = true;
        }
        m_received = null;
        if (tagged) dispatchEvent(new Event(Event.ID3));
        dispatchEvent(new Event(Event.COMPLETE));
    }
    private function loadFailed(e:IOErrorEvent):void {
        endLoad();
        dispatchEvent(new IOErrorEvent(IOErrorEvent.IO_ERROR, false, false, e.text, 2032));
    }
    // The stream was denied its URL: the access error of a sound load.
    private function loadRefused(e:SecurityErrorEvent):void {
        endLoad();
        dispatchEvent(new SecurityErrorEvent(SecurityErrorEvent.SECURITY_ERROR, false, false, e.text, 2170));
    }

    public function loadCompressedDataFromByteArray(bytes:ByteArray, bytesLength:uint):void {
        if (bytes == null) PlayerGlue.throwError(TypeError, 2007, "byteArray");
        if (bytes.shareable && soundBytesShared(bytes)) PlayerGlue.throwError(ArgumentError, 3735);
        if (bytesLength == 0 || bytesLength > bytes.length - bytes.position) PlayerGlue.throwError(ArgumentError, 2084);
        // The bytes go after those of the calls before, as a load's parts
        // do: the sound is all of them.
        var copy:ByteArray = new ByteArray();
        if (m_compressed != null) copy.writeBytes(m_compressed);
        const hadFrames:Boolean = m_compressed != null && hasData();
        bytes.readBytes(copy, copy.length, bytesLength);
        m_compressed = copy;
        m_bytesLoaded = bytesLength;
        m_bytesTotal = bytesLength;
        dispatchEvent(new ProgressEvent(ProgressEvent.PROGRESS, false, false, m_bytesLoaded, m_bytesTotal));
        m_handle = soundOfMp3(this, copy);
        // The tags are read as a load reads them, and told: a version 2
        // tag at the start (until MP3 frames have come), a version 1 tag
        // at the end.
        var tags:Array = soundId3(copy, true);
        if (tags[0] > 2 || tags[1] != null) m_id3 = id3Of(tags);
        if (tags[0] > 2 && !hadFrames) dispatchEvent(new Event(Event.ID3));
        if (tags[1] != null) dispatchEvent(new Event(Event.ID3));
    }

    // Samples are made into 44.1 kHz stereo; at most 2^26 frames (over 25
    // minutes, 256 MB), so that one call cannot take all memory.
    public function loadPCMFromByteArray(bytes:ByteArray, samples:uint, format:String = "float", stereo:Boolean = true,
                                         sampleRate:Number = 44100):void {
        if (bytes == null) PlayerGlue.throwError(TypeError, 2007, "byteArray");
        if (format == null) PlayerGlue.throwError(TypeError, 2007, "format");
        if (format != "float" && format != "short") PlayerGlue.throwError(ArgumentError, 2005, "format", "String");
        if (!(sampleRate > 1) || sampleRate > 96000) PlayerGlue.throwError(ArgumentError, 2084);
        // Two bytes a value are asked for, in either format: floats short
        // of that fail later, with the array's end-of-file error.
        var values:Number = samples * (stereo ? 2 : 1);
        if (samples == 0 || bytes.position + values * 2 > bytes.length) PlayerGlue.throwError(ArgumentError, 2084);
        if (Math.floor(samples * 44100 / sampleRate) > 67108864) PlayerGlue.throwError(ArgumentError, 2084);
        m_bytesLoaded = values * 2;
        m_bytesTotal = values * 2;
        m_compressed = null;
        var handle:int = soundOfPcm(this, bytes, samples, format == "float", stereo, sampleRate);
        if (handle < 0) PlayerGlue.throwError(EOFError, 2030);
        m_handle = handle;
    }

    public function extract(target:ByteArray, length:Number, startPosition:Number = -1):Number {
        if (target == null) return 0;
        // Samples are content: another domain's only with its permission.
        if (m_mediaUrl != null) checkSoundAccess(soundMediaVerdict(m_mediaUrl, m_permission), "Sound.extract", m_url);
        return m_handle == 0 ? 0 : soundExtract(m_handle, target, length, startPosition);
    }

    // Only the origin of a URL the running code may not know.
    public function get url():String {
        if (m_url == null || !isURLInaccessible) return m_url;
        var m:Array = m_url.match(/^([a-zA-Z][a-zA-Z0-9+.-]*:\/\/[^\/?#]*)/);
        return m == null ? "" : m[1] + "/";
    }
    // Inaccessible: media the running code may not read, which came from
    // another URL than the one asked for.
    public function get isURLInaccessible():Boolean {
        if (m_mediaUrl == null) return false;
        return soundMediaVerdict(m_mediaUrl, m_permission) != 1 && m_redirected;
    }
    public function get isBuffering():Boolean {
        if (m_loader != null && m_handle != 0) m_buffering = soundBuffering(m_handle, -1);
        else if (m_dynamic && m_buffering && soundDynamicBuffering(this) == 0) m_buffering = false;
        return m_buffering;
    }
    public function get bytesLoaded():uint { return m_bytesLoaded; }
    public function get bytesTotal():int { return m_bytesTotal; }
    public function get length():Number { return m_handle == 0 ? 0 : soundLength(m_handle); }
    public function get id3():ID3Info {
        if (m_mediaUrl != null) checkSoundAccess(soundMediaVerdict(m_mediaUrl, m_permission), "Sound.id3", m_url);
        // A new object at each read, so that script changing one changes
        // no other.
        var out:ID3Info = new ID3Info();
        if (m_id3 == null) return out;
        out.songName = m_id3.songName;
        out.artist = m_id3.artist;
        out.album = m_id3.album;
        out.year = m_id3.year;
        out.comment = m_id3.comment;
        out.genre = m_id3.genre;
        out.track = m_id3.track;
        for (var k:String in m_id3) out[k] = m_id3[k];
        return out;
    }

    public function close():void {
        if (m_loader == null) PlayerGlue.throwError(IOError, 2029);
        stopWaiting();
        try { m_loader.close(); } catch (e:Error) {}
        m_loader = null;
        // What arrived stays playable, as a whole sound; before any data
        // the Sound is empty again and may load anew.
        if (m_bytesLoaded == 0) m_handle = 0;
        else if (m_handle != 0) soundStreamAppend(m_handle, new ByteArray(), true);
        m_received = null;
    }

    public function play(startTime:Number = 0, loops:int = 0, sndTransform:SoundTransform = null):SoundChannel {
        var h:Array = SoundTransform.hundredthsOf(sndTransform != null ? sndTransform : new SoundTransform());
        var channel:SoundChannel = new SoundChannel();
        var id:int;
        if (m_loader == null && !hasData() && hasEventListener(SampleDataEvent.SAMPLE_DATA)) {
            // The array its listeners write, made by the first play.
            // (and it waits for samples until its listeners give some).
            if (m_sampleData == null) {
                m_sampleData = new ByteArray();
                m_sampleData.endian = "littleEndian";
                m_buffering = true;
            }
            m_dynamic = true;
            id = soundPlayDynamic(this, channel, m_sampleData, startTime, h[0], h[1], h[2], h[3], h[4]);
        } else {
            if (m_loader == null && !hasData()) PlayerGlue.throwError(ArgumentError, 2068);
            if (m_handle == 0) return null;
            id = soundPlay(m_handle, channel, startTime, loops, h[0], h[1], h[2], h[3], h[4]);
        }
        if (id == 0) return null;
        channel.started(id, h);
        return channel;
    }

    // The tags the native reader found, as script sees them: version 1
    // fields first, then each version 2 frame under its own id and, for the
    // known ones, under its name (over the version 1 value). Comments are
    // all kept, in order, under "COMM".
    private static function id3Of(tags:Array):ID3Info {
        var info:ID3Info = new ID3Info();
        var v1:Array = tags[1];
        if (v1 != null) {
            info.songName = v1[0];
            info.artist = v1[1];
            info.album = v1[2];
            info.year = v1[3];
            info.comment = v1[4];
            if (v1[5] != null) info.track = v1[5];
            info.genre = v1[6];
        }
        var comments:Array = null;
        for (var i:int = 2; i + 1 < tags.length; i += 2) {
            var id:String = tags[i], text:String = tags[i + 1];
            var name:String = id3Name(id);
            if (name != null) info[name] = text;
            if (id != "COMM") {
                info[id] = text;
            } else {
                if (comments == null) comments = [];
                comments.push(text);
            }
        }
        if (comments != null) info["COMM"] = comments;
        return info;
    }

    private static function id3Name(id:String):String {
        switch (id) {
        case "TALB": return "album";
        case "TCON": return "genre";
        case "TPE1": return "artist";
        case "TIT2": return "songName";
        case "TYER": return "year";
        case "TRCK": return "track";
        case "COMM": return "comment";
        }
        return null;
    }
}

public final class SoundChannel extends EventDispatcher {
    private var m_id:int = 0;
    private var m_position:Number = 0;
    // The transform in the mixer's hundredths.
    private var m_transform:Array = [100, 100, 0, 100, 0];

    public function SoundChannel() {}

    player_internal function started(id:int, h:Array):void {
        m_id = id;
        m_transform = h;
        // The end position is kept here: the mixer remembers it only for a
        // while.
        addEventListener(Event.SOUND_COMPLETE, ended, false, int.MAX_VALUE);
    }
    private function ended(e:Event):void {
        removeEventListener(Event.SOUND_COMPLETE, ended);
        if (m_id == 0) return;
        m_position = soundChannelPosition(m_id);
        m_id = 0;
    }
    public function get position():Number {
        if (m_id != 0) m_position = soundChannelPosition(m_id);
        return m_position;
    }
    public function get soundTransform():SoundTransform { return SoundTransform.transformOfHundredths(m_transform); }
    public function set soundTransform(value:SoundTransform):void {
        if (value == null) PlayerGlue.throwError(TypeError, 2007, "soundChannel");
        var h:Array = SoundTransform.hundredthsOf(value);
        m_transform = h;
        if (m_id != 0) soundChannelTransform(m_id, h[0], h[1], h[2], h[3], h[4]);
    }
    public function get leftPeak():Number { return m_id != 0 ? soundChannelPeak(m_id, false) : 0; }
    public function get rightPeak():Number { return m_id != 0 ? soundChannelPeak(m_id, true) : 0; }

    public function stop():void {
        if (m_id == 0) return;
        // A stopped channel answers the position last read while it played.
        soundChannelStop(m_id);
        m_id = 0;
    }
}

// The mixer's settings are the stage owner's: code that may not script the
// root movie gets SecurityError 2070.
internal function requireStageOwner():void {
    var running:int = PlayerGlue.currentContext();
    if (running != -1 && !PlayerGlue.canAccess(running, -1))
        PlayerGlue.throwError(SecurityError, 2070, PlayerGlue.urlOfContext(running), PlayerGlue.urlOfContext(-1));
}

public final class SoundMixer {
    private static var s_transform:Array = [100, 100, 0, 100, 0];
    private static var s_bufferTime:int = 5;

    public static function stopAll():void { soundMixerStopAll(); }

    public static function get soundTransform():SoundTransform { return SoundTransform.transformOfHundredths(s_transform); }
    public static function set soundTransform(value:SoundTransform):void {
        if (value == null) PlayerGlue.throwError(TypeError, 2007, "sndTransform");
        requireStageOwner();
        var h:Array = SoundTransform.hundredthsOf(value);
        s_transform = h;
        soundMixerTransform(h[0], h[1], h[2], h[3], h[4]);
    }

    public static function get bufferTime():int { return s_bufferTime; }
    public static function set bufferTime(value:int):void {
        if (value < 0) PlayerGlue.throwError(RangeError, 2027, "bufferTime", value);
        requireStageOwner();
        s_bufferTime = value;
        soundMixerBufferTime(value);
    }

    public static function areSoundsInaccessible():Boolean { return soundInaccessible() != null; }

    public static function get audioPlaybackMode():String {
        switch (soundMixerMode()) {
        case 0: return "media";
        case 1: return "voice";
        case 2: return "ambient";
        }
        return null;
    }
    // "ambient" only for content of an API version above 22.
    public static function set audioPlaybackMode(value:String):void {
        if (value == null) PlayerGlue.throwError(TypeError, 2007, "audioPlaybackMode");
        var mode:int = value == "media" ? 0 : value == "voice" ? 1 : value == "ambient" && playerApiVersion() > 22 ? 2 : -1;
        if (mode < 0) PlayerGlue.throwError(ArgumentError, 2004);
        soundMixerSetMode(mode);
    }
    // The mixer's choice: in voice mode the audio session's route goes to
    // the speaker while it is set.
    public static function get useSpeakerphoneForVoice():Boolean { return soundMixerSpeakerphone(); }
    public static function set useSpeakerphoneForVoice(value:Boolean):void { soundMixerSetSpeakerphone(value); }

    public static function computeSpectrum(outputArray:ByteArray, FFTMode:Boolean = false, stretchFactor:int = 0):void {
        if (outputArray == null) PlayerGlue.throwError(TypeError, 2007, "sound");
        if (stretchFactor < 0) PlayerGlue.throwError(RangeError, 2027, "stretchFactor", stretchFactor);
        var hidden:Array = soundInaccessible();
        if (hidden != null) checkSoundAccess(hidden[0], "SoundMixer.computeSpectrum", hidden[1]);
        if (isNaN(soundMixerSample(0))) return;
        outputArray.length = 2048;
        outputArray.position = 0;
        for (var side:int = 0; side < 2; side++) {
            var values:Array = [];
            for (var i:int = 0; i < 512; i++) values.push(soundMixerSample(side * 512 + i));
            if (FFTMode) values = magnitudes(values);
            for (var k:int = 0; k < 256; k++) {
                var at:int = stretchFactor == 0 ? 2 * k : stretchFactor <= 2 ? k : int(k / (stretchFactor - 1));
                outputArray.writeFloat(values[at]);
            }
        }
        outputArray.position = 0;
    }

    // 0.25 ln |re| of a 2048-point transform of the 512 values (0 where that
    // is not above 0).
    private static function magnitudes(values:Array):Array {
        var n:int = 2048;
        var re:Vector.<Number> = new Vector.<Number>(n), im:Vector.<Number> = new Vector.<Number>(n);
        var i:int, j:int = 0;
        for (i = 0; i < 512; i++) re[i] = values[i];
        for (i = 1; i < n; i++) {
            var bit:int = n >> 1;
            while (j & bit) { j ^= bit; bit >>= 1; }
            j |= bit;
            if (i < j) {
                var tr:Number = re[i]; re[i] = re[j]; re[j] = tr;
                var ti:Number = im[i]; im[i] = im[j]; im[j] = ti;
            }
        }
        for (var len:int = 2; len <= n; len <<= 1) {
            var angle:Number = 2 * Math.PI / len;
            var wr:Number = Math.cos(angle), wi:Number = Math.sin(angle);
            for (i = 0; i < n; i += len) {
                var cr:Number = 1, ci:Number = 0;
                for (j = 0; j < len / 2; j++) {
                    var ar:Number = re[i + j + len / 2] * cr - im[i + j + len / 2] * ci;
                    var ai:Number = re[i + j + len / 2] * ci + im[i + j + len / 2] * cr;
                    re[i + j + len / 2] = re[i + j] - ar; im[i + j + len / 2] = im[i + j] - ai;
                    re[i + j] += ar; im[i + j] += ai;
                    var nr:Number = cr * wr - ci * wi;
                    ci = cr * wi + ci * wr;
                    cr = nr;
                }
            }
        }
        var out:Array = [];
        for (i = 0; i < 512; i++) {
            var v:Number = 0.25 * Math.log(Math.abs(re[i]));
            out.push(v > 0 ? v : 0);
        }
        return out;
    }
}
}
