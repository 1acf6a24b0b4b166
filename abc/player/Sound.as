// Sound, SoundChannel, SoundMixer and their value classes. A Sound holds a
// handle on its native sound record (an embedded character's data, or bytes
// handed over or loaded); play starts a channel on the process-wide mixer.
package tevix.media {

import tevix.errors.IOError;
import tevix.errors.IllegalOperationError;
import tevix.events.Event;
import tevix.events.EventDispatcher;
import tevix.events.IOErrorEvent;
import tevix.events.PlayerGlue;
import tevix.events.ProgressEvent;
import tevix.events.SampleDataEvent;
import tevix.events.SecurityErrorEvent;
import tevix.events.player_internal;
import tevix.net.URLRequest;
import tevix.net.URLStream;
import tevix.utils.ByteArray;

use namespace player_internal;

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
[native("player_soundLength")]
internal native function soundLength(handle:int):Number;
[native("player_soundPlay")]
internal native function soundPlay(handle:int, channel:Object, startTime:Number, loops:int, volume:int, ll:int, lr:int,
                                   rr:int, rl:int):int;
[native("player_soundPlayDynamic")]
internal native function soundPlayDynamic(sound:Object, channel:Object, volume:int, ll:int, lr:int, rr:int, rl:int):int;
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
// NaN while no mixer runs.
[native("player_soundMixerSample")]
internal native function soundMixerSample(i:int):Number;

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
    private var m_id3:ID3Info = null;

    public function Sound(stream:URLRequest = null, context:SoundLoaderContext = null) {
        load(stream, context);
    }

    public function load(stream:URLRequest, context:SoundLoaderContext = null):void {
        if (context == null) context = new SoundLoaderContext();
        _load(stream, context.checkPolicyFile, context.bufferTime);
    }

    private function _load(stream:URLRequest, checkPolicyFile:Boolean, bufferTime:Number):void {
        if (m_loader != null || m_handle != 0 || m_dynamic) PlayerGlue.throwError(IllegalOperationError, 2037);
        if (stream == null) {
            m_handle = soundOfClass(this);
            return;
        }
        // A digest names a cached component, which a Sound does not load.
        if (stream.digest != null) PlayerGlue.throwError(IOError, 2042);
        m_url = stream.url;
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
        loader.addEventListener(Event.COMPLETE, loadCompleted);
        loader.addEventListener(IOErrorEvent.IO_ERROR, loadFailed);
        loader.addEventListener(SecurityErrorEvent.SECURITY_ERROR, loadRefused);
        loader.load(stream);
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
        if (hadTag || m_received.length < 10) return false;
        m_received.position = 0;
        if (m_received.readUTFBytes(3) != "ID3") return false;
        m_received.position = 6;
        if (m_received.length < 10 + syncsafe(m_received)) return false;
        m_id3 = readId3(m_received);
        return m_id3 != null;
    }
    private function loadProgress(e:ProgressEvent):void {
        m_bytesTotal = e.bytesTotal;
        var tagged:Boolean = takeData(false);
        dispatchEvent(new ProgressEvent(ProgressEvent.PROGRESS, false, false, m_bytesLoaded, m_bytesTotal));
        if (tagged) dispatchEvent(new Event(Event.ID3));
    }
    private function loadCompleted(e:Event):void {
        var tagged:Boolean = takeData(true);
        m_loader = null;
        if (m_bytesTotal <= 0) m_bytesTotal = m_bytesLoaded;
        // A version 1 tag sits in the last 128 bytes.
        var n:uint = m_received.length;
        if (n >= 128) {
            m_received.position = n - 128;
            if (m_received.readUTFBytes(3) == "TAG") {
                m_id3 = readId3(m_received);
                tagged = true;
            }
        }
        m_received = null;
        if (tagged) dispatchEvent(new Event(Event.ID3));
        dispatchEvent(new Event(Event.COMPLETE));
    }
    private function loadFailed(e:IOErrorEvent):void {
        if (m_handle != 0) soundStreamAppend(m_handle, new ByteArray(), true);
        m_loader = null;
        m_received = null;
        dispatchEvent(new IOErrorEvent(IOErrorEvent.IO_ERROR, false, false, e.text, 2032));
    }
    private function loadRefused(e:SecurityErrorEvent):void {
        if (m_handle != 0) soundStreamAppend(m_handle, new ByteArray(), true);
        m_loader = null;
        m_received = null;
        dispatchEvent(new SecurityErrorEvent(SecurityErrorEvent.SECURITY_ERROR, false, false, e.text, e.errorID));
    }

    public function loadCompressedDataFromByteArray(bytes:ByteArray, bytesLength:uint):void {
        if (bytes == null) PlayerGlue.throwError(TypeError, 2007, "bytes");
        var copy:ByteArray = new ByteArray();
        var n:uint = Math.min(bytesLength, bytes.length - bytes.position);
        if (n > 0) bytes.readBytes(copy, 0, n);
        m_handle = soundOfMp3(this, copy);
        m_bytesLoaded = copy.length;
        m_bytesTotal = copy.length;
    }

    public function loadPCMFromByteArray(bytes:ByteArray, samples:uint, format:String = "float", stereo:Boolean = true,
                                         sampleRate:Number = 44100):void {
        if (bytes == null) PlayerGlue.throwError(TypeError, 2007, "bytes");
        if (format != "float" && format != "short") PlayerGlue.throwError(ArgumentError, 2004);
        m_handle = soundOfPcm(this, bytes, samples, format == "float", stereo, sampleRate);
    }

    public function extract(target:ByteArray, length:Number, startPosition:Number = -1):Number {
        if (target == null) PlayerGlue.throwError(TypeError, 2007, "target");
        return m_handle == 0 ? 0 : soundExtract(m_handle, target, length, startPosition);
    }

    public function get url():String { return m_url; }
    public function get isURLInaccessible():Boolean { return false; }
    public function get isBuffering():Boolean { return m_loader != null; }
    public function get bytesLoaded():uint { return m_bytesLoaded; }
    public function get bytesTotal():int { return m_bytesTotal; }
    public function get length():Number { return m_handle == 0 ? 0 : soundLength(m_handle); }
    public function get id3():ID3Info { return m_id3 != null ? m_id3 : new ID3Info(); }

    public function close():void {
        if (m_loader == null) PlayerGlue.throwError(IOError, 2029);
        try { m_loader.close(); } catch (e:Error) {}
        m_loader = null;
        // What arrived stays playable, as a whole sound; before any data
        // the Sound is empty again and may load anew.
        if (m_bytesLoaded == 0) m_handle = 0;
        else if (m_handle != 0) soundStreamAppend(m_handle, new ByteArray(), true);
        m_received = null;
    }

    public function play(startTime:Number = 0, loops:int = 0, sndTransform:SoundTransform = null):SoundChannel {
        var t:SoundTransform = sndTransform != null ? sndTransform : new SoundTransform();
        var channel:SoundChannel = new SoundChannel();
        var id:int;
        if (m_loader == null && m_handle == 0 && hasEventListener(SampleDataEvent.SAMPLE_DATA)) {
            m_dynamic = true;
            id = soundPlayDynamic(this, channel, int(t.volume * 100), int(t.leftToLeft * 100), int(t.leftToRight * 100),
                                  int(t.rightToRight * 100), int(t.rightToLeft * 100));
        } else {
            if (m_loader == null && m_handle == 0) PlayerGlue.throwError(ArgumentError, 2068);
            if (m_handle == 0) return null;
            id = soundPlay(m_handle, channel, startTime, loops, int(t.volume * 100), int(t.leftToLeft * 100),
                           int(t.leftToRight * 100), int(t.rightToRight * 100), int(t.rightToLeft * 100));
        }
        if (id == 0) return null;
        channel.started(id, t);
        return channel;
    }

    // The ID3 tags of loaded MP3 bytes: version 1 at the end, version 2 at
    // the start (its text frames win); null when there are none.
    private static function readId3(b:ByteArray):ID3Info {
        var info:ID3Info = null;
        var n:uint = b.length;
        if (n >= 128) {
            b.position = n - 128;
            if (b.readUTFBytes(3) == "TAG") {
                info = new ID3Info();
                info.songName = fixed(b, n - 125, 30);
                info.artist = fixed(b, n - 95, 30);
                info.album = fixed(b, n - 65, 30);
                info.year = fixed(b, n - 35, 4);
                info.comment = fixed(b, n - 31, 30);
            }
        }
        if (n >= 10) {
            b.position = 0;
            if (b.readUTFBytes(3) == "ID3") {
                var major:int = b.readUnsignedByte();
                b.readUnsignedByte();
                var flags:int = b.readUnsignedByte();
                var size:int = syncsafe(b);
                var end:int = Math.min(10 + size, n);
                if ((major == 3 || major == 4) && (flags & 0x40) == 0) {
                    if (info == null) info = new ID3Info();
                    var at:int = 10;
                    while (at + 10 <= end) {
                        if (b[at] == 0) break;
                        b.position = at;
                        var id:String = b.readUTFBytes(4);
                        if (id.length < 4) break;
                        var frameSize:int = major == 4 ? syncsafe(b) : int(b.readUnsignedInt());
                        b.readUnsignedShort();
                        if (frameSize <= 0 || at + 10 + frameSize > end) break;
                        var text:String = frameText(b, at + 10, frameSize, id == "COMM");
                        if (text != null) {
                            info[id] = text;
                            var name:String = id3Name(id);
                            if (name != null) info[name] = text;
                        }
                        at += 10 + frameSize;
                    }
                }
            }
        }
        b.position = 0;
        return info;
    }

    private static function id3Name(id:String):String {
        switch (id) {
        case "TIT2": return "songName";
        case "TPE1": return "artist";
        case "TALB": return "album";
        case "TYER": return "year";
        case "TDRC": return "year";
        case "TCON": return "genre";
        case "TRCK": return "track";
        case "COMM": return "comment";
        }
        return null;
    }

    private static function syncsafe(b:ByteArray):int {
        var v:int = 0;
        for (var i:int = 0; i < 4; i++) v = (v << 7) | (b.readUnsignedByte() & 0x7F);
        return v;
    }

    private static function fixed(b:ByteArray, at:uint, n:uint):String {
        b.position = at;
        var codes:Array = [];
        for (var i:uint = 0; i < n; i++) {
            var c:int = b.readUnsignedByte();
            if (c == 0) break;
            codes.push(c);
        }
        while (codes.length > 0 && codes[codes.length - 1] == 32) codes.pop();
        var s:String = "";
        for (i = 0; i < codes.length; i++) s += String.fromCharCode(codes[i]);
        return s;
    }

    // A text frame's value (for COMM the text after its language and
    // description); encodings 0 Latin-1, 1 UTF-16 with a mark, 2 UTF-16BE, 3 UTF-8.
    private static function frameText(b:ByteArray, at:int, size:int, comment:Boolean):String {
        if (id3Skip(b, at) && !comment) return null;
        b.position = at;
        var enc:int = b.readUnsignedByte();
        var end:int = at + size;
        if (comment) b.position += 3;
        var wide:Boolean = enc == 1 || enc == 2;
        if (comment) {
            // The description, up to its terminator.
            while (b.position < end) {
                var d:int = wide ? b.readUnsignedShort() : b.readUnsignedByte();
                if (d == 0) break;
            }
        }
        var out:String = "";
        var big:Boolean = true;
        if (enc == 3) {
            out = b.readUTFBytes(end - b.position);
        } else if (wide) {
            if (enc == 1 && b.position + 2 <= end) {
                var mark:int = b.readUnsignedShort();
                if (mark == 0xFFFE) big = false;
                else if (mark != 0xFEFF) b.position -= 2;
            }
            while (b.position + 2 <= end) {
                var hi:int = b.readUnsignedByte(), lo:int = b.readUnsignedByte();
                var unit:int = big ? (hi << 8) | lo : (lo << 8) | hi;
                if (unit == 0) break;
                out += String.fromCharCode(unit);
            }
        } else {
            while (b.position < end) {
                var c:int = b.readUnsignedByte();
                if (c == 0) break;
                out += String.fromCharCode(c);
            }
        }
        return out;
    }

    // Only text frames are read.
    private static function id3Skip(b:ByteArray, at:int):Boolean {
        b.position = at - 10;
        return b.readUTFBytes(1) != "T";
    }
}

public final class SoundChannel extends EventDispatcher {
    private var m_id:int = 0;
    private var m_position:Number = 0;
    private var m_transform:SoundTransform = new SoundTransform();

    public function SoundChannel() {}

    player_internal function started(id:int, t:SoundTransform):void {
        m_id = id;
        m_transform = copy(t);
    }
    public function get position():Number {
        if (m_id != 0) m_position = soundChannelPosition(m_id);
        return m_position;
    }
    public function get soundTransform():SoundTransform { return copy(m_transform); }
    public function set soundTransform(value:SoundTransform):void {
        if (value == null) PlayerGlue.throwError(TypeError, 2007, "soundChannel");
        m_transform = copy(value);
        if (m_id != 0)
            soundChannelTransform(m_id, int(value.volume * 100), int(value.leftToLeft * 100), int(value.leftToRight * 100),
                                  int(value.rightToRight * 100), int(value.rightToLeft * 100));
    }
    public function get leftPeak():Number { return m_id != 0 ? soundChannelPeak(m_id, false) : 0; }
    public function get rightPeak():Number { return m_id != 0 ? soundChannelPeak(m_id, true) : 0; }

    public function stop():void {
        if (m_id == 0) return;
        m_position = soundChannelPosition(m_id);
        soundChannelStop(m_id);
        m_id = 0;
    }

    // Whole hundredths, as the mixer keeps them.
    private static function copy(t:SoundTransform):SoundTransform {
        var c:SoundTransform = new SoundTransform();
        c.volume = int(t.volume * 100) / 100;
        c.leftToLeft = int(t.leftToLeft * 100) / 100;
        c.leftToRight = int(t.leftToRight * 100) / 100;
        c.rightToRight = int(t.rightToRight * 100) / 100;
        c.rightToLeft = int(t.rightToLeft * 100) / 100;
        return c;
    }
}

public final class SoundMixer {
    private static var s_transform:SoundTransform = new SoundTransform();
    private static var s_bufferTime:int = 5;
    private static var s_mode:String = "media";

    public static function stopAll():void { soundMixerStopAll(); }

    public static function get soundTransform():SoundTransform {
        var t:SoundTransform = new SoundTransform();
        t.volume = s_transform.volume;
        t.leftToLeft = s_transform.leftToLeft;
        t.leftToRight = s_transform.leftToRight;
        t.rightToRight = s_transform.rightToRight;
        t.rightToLeft = s_transform.rightToLeft;
        return t;
    }
    public static function set soundTransform(value:SoundTransform):void {
        if (value == null) PlayerGlue.throwError(TypeError, 2007, "sndTransform");
        var t:SoundTransform = new SoundTransform();
        t.volume = int(value.volume * 100) / 100;
        t.leftToLeft = int(value.leftToLeft * 100) / 100;
        t.leftToRight = int(value.leftToRight * 100) / 100;
        t.rightToRight = int(value.rightToRight * 100) / 100;
        t.rightToLeft = int(value.rightToLeft * 100) / 100;
        s_transform = t;
        soundMixerTransform(int(value.volume * 100), int(value.leftToLeft * 100), int(value.leftToRight * 100),
                            int(value.rightToRight * 100), int(value.rightToLeft * 100));
    }

    public static function get bufferTime():int { return s_bufferTime; }
    public static function set bufferTime(value:int):void {
        if (value < 0) PlayerGlue.throwError(RangeError, 2027, "bufferTime", value);
        s_bufferTime = value;
    }

    public static function areSoundsInaccessible():Boolean { return false; }

    public static function get audioPlaybackMode():String { return s_mode; }
    public static function set audioPlaybackMode(value:String):void {
        if (value == null) PlayerGlue.throwError(TypeError, 2007, "audioPlaybackMode");
        if (value != "media" && value != "voice" && value != "ambient") PlayerGlue.throwError(ArgumentError, 2004);
        s_mode = value;
    }
    public static var useSpeakerphoneForVoice:Boolean = false;

    public static function computeSpectrum(outputArray:ByteArray, FFTMode:Boolean = false, stretchFactor:int = 0):void {
        if (outputArray == null) PlayerGlue.throwError(TypeError, 2007, "sound");
        if (stretchFactor < 0) PlayerGlue.throwError(RangeError, 2027, "stretchFactor", stretchFactor);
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
