// Loader: a movie or an image loaded from a URL or from bytes becomes the
// loader's only child. A movie's code runs in a child domain of the loading
// code's (or of the one the context names) and its document class is
// constructed as the content; events go to contentLoaderInfo in the order
// open, progress, init, complete, or ioError when the data cannot be had
// or used.
package tevix.display {

import tevix.desktop.IFilePromise;
import tevix.errors.IOError;
import tevix.errors.IllegalOperationError;
import tevix.events.AsyncErrorEvent;
import tevix.events.Event;
import tevix.events.HTTPStatusEvent;
import tevix.events.IEventDispatcher;
import tevix.events.IOErrorEvent;
import tevix.events.PlayerGlue;
import tevix.events.ProgressEvent;
import tevix.events.SecurityErrorEvent;
import tevix.events.TimerEvent;
import tevix.events.UncaughtErrorEvents;
import tevix.events.player_internal;
import tevix.net.URLRequest;
import tevix.net.URLStream;
import tevix.system.ApplicationDomain;
import tevix.system.JPEGLoaderContext;
import tevix.system.LoaderContext;
import tevix.system.Security;
import tevix.system.SecurityDomain;
import tevix.utils.ByteArray;
import tevix.utils.IDataInput;
import tevix.utils.Timer;

use namespace player_internal;

[native("loader_open")]
internal native function openLoaded(bytes:ByteArray, domain:int, fresh:Boolean, url:String, owner:int,
                                    fromBytes:Boolean, refuseLegacy:Boolean):Array;

[native("loader_streamStart")]
internal native function streamStart(bytes:ByteArray, domain:int, fresh:Boolean, url:String, owner:int,
                                     refuseLegacy:Boolean):Array;

[native("loader_streamFeed")]
internal native function streamFeed(id:int, bytes:ByteArray, total:int):int;

[native("loader_streamEnd")]
internal native function streamEnd(id:int):int;

[native("loader_streamContent")]
internal native function streamContent(id:int):Array;

[native("loader_streamDrop")]
internal native function streamDrop(id:int):void;

[native("loader_imageData")]
internal native function imageData(bytes:ByteArray, width:int, height:int, transparent:Boolean,
                                   background:Boolean, deblocking:int):BitmapData;

[native("loader_decodeState")]
internal native function decodeState(target:BitmapData):int;

[native("loader_cancelDecode")]
internal native function cancelDecode(target:BitmapData):void;

[native("loader_contentURL")]
internal native function contentURL(url:String, owner:int):String;

[native("loader_dataPermission")]
internal native function dataPermission(url:String):int;

[native("loader_policyCheck")]
internal native function policyCheck(url:String):int;

[native("loader_policyAnswer")]
internal native function policyAnswer(id:int):int;

[native("loader_mediaVerdict")]
internal native function mediaVerdict(url:String, permission:int):int;

// SecurityError 2122 or 2123 unless the running code may read the loaded
// image of `info` (its URL, under its loader's data permission).
internal function checkMediaAccess(info:LoaderInfo, member:String):void {
    var verdict:int = mediaVerdict(info.m_url, info.m_permission);
    if (verdict == 1) return;
    PlayerGlue.throwError(SecurityError, verdict == 4 ? 2123 : 2122, member,
                          PlayerGlue.urlOfContext(PlayerGlue.currentContext()), info.m_url);
}

[native("loader_unload")]
internal native function unloadLoaded(content:DisplayObject, stop:Boolean, collect:Boolean):void;

// Held by the ApplicationDomain a loaded movie's code went into: while the
// domain is alive, so is that code.
[native(cls="LoadedCodeClass", instance="LoadedCodeObject", methods="auto")]
internal final class LoadedCode {
    public native function hold(context:int):void;
}

public class Loader extends DisplayObjectContainer {
    private var m_info:LoaderInfo = new LoaderInfo();
    private var m_content:DisplayObject = null;
    private var m_stream:URLStream = null;
    private var m_pending:Timer = null;
    private var m_pendingBytes:ByteArray = null;
    private var m_opened:Boolean = false;
    // A local file's stream has opened only once its data (or its end)
    // comes: a missing file fails before it opens, with no status.
    private var m_localFile:Boolean = false;
    private var m_heldOpen:Boolean = false;
    private var m_heldStatus:HTTPStatusEvent = null;
    private var m_domain:ApplicationDomain = null;
    private var m_uncaught:UncaughtErrorEvents = null;
    // Where the content goes instead of this loader (content of SWF 11
    // and later loaders), else null.
    private var m_requestedParent:DisplayObjectContainer = null;
    // The running load came from a URL (its errors name it).
    private var m_urlLoad:Boolean = false;
    // The code context of the movie whose code made this loader, and of
    // the movie it loaded (-1: none).
    player_internal var m_ownerContext:int = -1;
    player_internal var m_movieContext:int = -1;
    // The URL the running load asked for (its errors name it).
    private var m_requestUrl:String = null;
    // The HTTP status of the running load's answer, 0 before one came.
    private var m_status:int = 0;
    // "onLoad": an image is decoded by a job on the image worker and the
    // load ends in the timer phase that sees the job done.
    private var m_decodeOnLoad:Boolean = false;
    // The deblocking filter of a JPEGLoaderContext as an 8.8 factor, for a
    // loaded JPEG file.
    private var m_deblocking:int = 0;
    private var m_decoding:BitmapData = null;
    private var m_decodingBytes:ByteArray = null;
    private var m_decodingFacts:Array = null;
    private var m_decodePoll:Timer = null;
    // With checkPolicyFile the stream starts once the policy files have
    // answered; their answer is the data permission of the content (1
    // granted, 4 refused; 3 when nobody asked and only they could grant).
    private var m_permission:int = 1;
    private var m_policyId:int = 0;
    private var m_policyPoll:Timer = null;
    private var m_policyRequest:URLRequest = null;
    // A URL load's bytes so far. A movie is fed to its player as they come
    // (m_movieId names it there, 0: none yet, -1: not a movie, collected
    // whole) and becomes content with its first frame.
    private var m_received:ByteArray = null;
    private var m_movieId:int = 0;
    // Counts the loads given up by an unload or a new load: the content's
    // own constructor may give up the load that is building it. The last
    // one given up by unloadAndStop stops what its movie started.
    private var m_drops:int = 0;
    private var m_dropStops:Boolean = false;
    private var m_placed:Boolean = false;
    // Security.disableAVM1Loading held for the code that ran the load: a
    // legacy movie is refused as its first tag shows it.
    private var m_refuseLegacy:Boolean = false;

    public function Loader() {
        super();
        m_ownerContext = PlayerGlue.currentContext();
        m_info.m_loader = this;
        m_info.m_ownerContext = m_ownerContext;
        LoaderInfo.s_contentInfos[m_info] = true;
    }

    // Content of a movie the running code may not script is refused.
    public function get content():DisplayObject {
        if (m_content != null && m_movieContext >= 0) PlayerGlue.checkAccess(m_movieContext, "Loader.content");
        else if (m_content != null && m_info.m_swfVersion == 0) checkMediaAccess(m_info, "Loader.content");
        return m_content;
    }
    player_internal function contentObject():DisplayObject { return m_content; }
    // A loaded image's Bitmap hangs in this loader's movie but carries
    // another domain's pixels: reaching it is judged as Loader.content is.
    override player_internal function checkChildAccess(child:DisplayObject, member:String):void {
        if (child === m_content && m_movieContext < 0 && m_info.m_swfVersion == 0) checkMediaAccess(m_info, member);
        else super.checkChildAccess(child, member);
    }
    public function get contentLoaderInfo():LoaderInfo { return m_info; }
    public function get uncaughtErrorEvents():UncaughtErrorEvents {
        if (m_uncaught == null) m_uncaught = new UncaughtErrorEvents();
        return m_uncaught;
    }

    public function load(request:URLRequest, context:LoaderContext = null):void {
        context = buildContext(context);
        if (context.imageDecodingPolicy == null) throw new ArgumentError();
        var params:Object = cloneParams(context.parameters);
        if (request == null) PlayerGlue.throwError(TypeError, 2007, "request");
        // A digest names a cached component, which a Loader does not load.
        if (request.digest != null) PlayerGlue.throwError(IOError, 2042);
        checkDecodingPolicy(context.imageDecodingPolicy);
        checkRequestedParent(context.requestedContentParent);
        // The content's URL is the request's resolved against the loading
        // movie's, as the content's own security context has it.
        var contentUrl:String = contentURL(request.url, m_ownerContext);
        m_info.reset(contentUrl);
        checkParameters(params);
        // Only remote content may name a security domain, and only its own.
        if (context.securityDomain != null) {
            if (Security.sandboxType != Security.REMOTE)
                PlayerGlue.throwError(SecurityError, 2142, ownURL(), request.url);
            if (context.securityDomain != SecurityDomain.currentDomain) PlayerGlue.throwError(SecurityError, 2113);
        }
        begin(context, contentUrl, params);
        m_urlLoad = true;
        m_received = new ByteArray();
        m_requestUrl = request.url;
        m_status = 0;
        m_opened = false;
        if (!context.checkPolicyFile) {
            m_permission = dataPermission(request.url);
        } else {
            var answer:int = policyCheck(request.url);
            if (answer > 0) {
                m_policyId = answer;
                m_policyRequest = request;
                m_policyPoll = Timer.paced(1);
                m_policyPoll.addEventListener(TimerEvent.TIMER, policyPolled);
                m_policyPoll.start();
                return;
            }
            m_permission = -answer;
        }
        openStream(request);
    }

    private function policyPolled(e:TimerEvent):void {
        if (e.target != m_policyPoll) return;
        var answer:int = policyAnswer(m_policyId);
        if (answer == 0) return;
        var request:URLRequest = m_policyRequest;
        endPolicyPoll();
        m_permission = answer;
        openStream(request);
    }

    private function endPolicyPoll():void {
        if (m_policyPoll != null) m_policyPoll.stop();
        m_policyPoll = null;
        m_policyRequest = null;
        m_policyId = 0;
    }

    private function openStream(request:URLRequest):void {
        var s:URLStream = new URLStream();
        s.m_media = true;
        m_stream = s;
        m_localFile = localURL(request.url, ownURL());
        m_heldOpen = false;
        m_heldStatus = null;
        s.addEventListener(Event.OPEN, streamOpened);
        s.addEventListener(ProgressEvent.PROGRESS, streamProgress);
        s.addEventListener(HTTPStatusEvent.HTTP_STATUS, streamStatus);
        s.addEventListener(HTTPStatusEvent.HTTP_RESPONSE_STATUS, streamResponse);
        s.addEventListener(IOErrorEvent.IO_ERROR, streamFailed);
        s.addEventListener(Event.COMPLETE, streamEnded);
        s.load(request);
    }

    // Events of a stream a later load or close replaced are dropped.
    private function streamOpened(e:Event):void {
        if (e.target != m_stream) return;
        if (m_localFile) {
            m_heldOpen = true;
            return;
        }
        m_opened = true;
        m_info.send(new Event(Event.OPEN));
    }
    // What a local file's stream held back goes out before its first data.
    private function releaseOpen():void {
        if (!m_heldOpen) return;
        m_heldOpen = false;
        m_opened = true;
        var s:URLStream = m_stream;
        m_info.send(new Event(Event.OPEN));
        var status:HTTPStatusEvent = m_heldStatus;
        m_heldStatus = null;
        if (status != null && m_stream == s) m_info.send(status);
    }
    private static function schemeOf(url:String):String {
        var m:Array = url == null ? null : /^([A-Za-z][A-Za-z0-9+.\-]*):/.exec(url);
        return m == null ? null : String(m[1]).AS3::toLowerCase();
    }
    private static function localURL(url:String, base:String):Boolean {
        var scheme:String = schemeOf(url);
        if (scheme == null) scheme = schemeOf(base);
        return scheme == "file" || scheme == "app" || scheme == "app-storage";
    }
    private function streamProgress(e:ProgressEvent):void {
        var s:URLStream = m_stream;
        if (e.target != s) return;
        releaseOpen();
        if (m_stream != s) return;
        if (s.bytesAvailable > 0) s.readBytes(m_received, m_received.length, s.bytesAvailable);
        var state:int = feedMovie(e.bytesTotal);
        progress(e.bytesLoaded, e.bytesTotal);
        if (m_stream == s) settleMovie(state);
    }

    // The movie gets what arrived (its answer: -1 damaged, 1 its first
    // frame is in, else 0), before "progress" tells of the bytes.
    private function feedMovie(total:Number):int {
        if (m_movieId == 0 && m_received.length >= 8) {
            var b:ByteArray = m_received;
            var sig:int = b[0];
            if ((sig == 0x46 || sig == 0x43 || sig == 0x5A) && b[1] == 0x57 && b[2] == 0x53) {
                var fresh:Boolean = m_domain.m_loaded == -2;
                var started:Array = streamStart(b, domainBase(fresh), fresh, m_info.m_url, m_ownerContext,
                                                m_refuseLegacy);
                m_movieId = started != null ? int(started[0]) : -1;
                // The domain holds its code from the first bytes on.
                if (started != null) holdDomain(started[1]);
            } else {
                m_movieId = -1;
            }
        }
        if (m_movieId <= 0) return 0;
        // The first frame's code runs as its tags come in.
        var opening:Loader = PlayerGlue.openingLoader;
        PlayerGlue.openingLoader = this;
        var state:int;
        try {
            state = streamFeed(m_movieId, m_received, total > 0 && total < 0x7FFFFFFF ? int(total) : 0);
        } finally {
            PlayerGlue.openingLoader = opening;
        }
        return state;
    }

    // Its first frame in, the movie becomes content; placed content plays
    // what arrives, and damage later on ends its frames.
    private function settleMovie(state:int):void {
        if (m_placed) return;
        if (state == -2) {
            dropMovie();
            cancel();
            refuseLegacy();
        } else if (state < 0) {
            dropMovie();
            cancel();
            unknownContent(m_received);
        } else if (state > 0) {
            placeStreamed();
        }
    }

    private function placeStreamed():void {
        var opening:Loader = PlayerGlue.openingLoader;
        PlayerGlue.openingLoader = this;
        var facts:Array;
        var drops:int = m_drops;
        try {
            facts = streamContent(m_movieId);
        } finally {
            PlayerGlue.openingLoader = opening;
        }
        if (drops != m_drops) {
            dropBuilt(facts);
            return;
        }
        m_placed = true;
        // A document constructor that threw took the movie with it.
        if (facts == null || facts[6] == null) m_movieId = 0;
        if (facts == null) {
            cancel();
            fail(2124);
            return;
        }
        placeLoaded(m_received, facts, null);
    }

    private function dropMovie():void {
        if (m_movieId > 0) streamDrop(m_movieId);
        m_movieId = 0;
    }
    private function streamStatus(e:HTTPStatusEvent):void {
        if (e.target != m_stream) return;
        m_status = e.status;
        var status:HTTPStatusEvent = new HTTPStatusEvent(HTTPStatusEvent.HTTP_STATUS, false, false, e.status);
        if (m_heldOpen) m_heldStatus = status;
        else m_info.send(status);
    }
    // After redirects the content's URL is the one its data came from.
    private function streamResponse(e:HTTPStatusEvent):void {
        if (e.target == m_stream && e.responseURL != null && e.responseURL.length > 0) {
            if (LoaderInfo.originOf(e.responseURL) != LoaderInfo.originOf(m_info.m_url)) m_info.m_redirected = true;
            m_info.m_url = e.responseURL;
        }
    }
    private function streamFailed(e:IOErrorEvent):void {
        if (e.target != m_stream) return;
        m_stream = null;
        dropMovie();
        // A stream that never opened failed to find the URL (2035), a
        // missing local file among them; one that had opened did not
        // complete (2036).
        m_heldOpen = false;
        m_heldStatus = null;
        fail(m_opened ? 2036 : 2035);
    }
    private function streamEnded(e:Event):void {
        var s:URLStream = m_stream;
        if (e.target != s) return;
        releaseOpen();
        if (m_stream != s) return;
        var bytes:ByteArray = m_received;
        if (s.bytesAvailable > 0) s.readBytes(bytes, bytes.length, s.bytesAvailable);
        s.close();
        // The body of an error status is no content.
        if (m_status >= 400) {
            m_stream = null;
            dropMovie();
            if (m_placed) removeContent();
            m_placed = false;
            fail(2036);
            return;
        }
        var state:int = feedMovie(bytes.length);
        if (bytes.length > m_info.m_bytesLoaded) progress(bytes.length, bytes.length);
        if (m_stream == s) settleMovie(state);
        if (m_stream != s) return;
        m_stream = null;
        if (m_movieId < 0 || (m_movieId == 0 && !m_placed)) {
            m_movieId = 0;
            finish(bytes);
            return;
        }
        // "init" went out with the first frame, or goes out now when the
        // first frame came with the end; a movie without one is no content.
        var ended:int = m_movieId > 0 ? streamEnd(m_movieId) : 1;
        if (!m_placed) {
            if (ended <= 0) {
                dropMovie();
                if (ended == -2) refuseLegacy();
                else unknownContent(bytes);
                return;
            }
            placeStreamed();
            // Failed, or unloaded by a listener of "init".
            if (!m_placed) return;
        }
        dropMovie();
        if (m_content != null) m_info.send(new Event(Event.COMPLETE));
    }

    // The bytes are copied; the load ends on a later timer phase, as a URL
    // load would. Its content reports the loading movie's URL.
    public function loadBytes(bytes:ByteArray, context:LoaderContext = null):void {
        context = buildContext(context);
        var params:Object = cloneParams(context.parameters);
        var url:String = ownURL();
        m_info.reset(url);
        checkParameters(params);
        if (bytes == null) PlayerGlue.throwError(TypeError, 2007, "bytes");
        if (context.imageDecodingPolicy != null) checkDecodingPolicy(context.imageDecodingPolicy);
        removeContent();
        if (bytes.length == 0) PlayerGlue.throwError(ArgumentError, 2100);
        checkRequestedParent(context.requestedContentParent);
        if (context.securityDomain != null)
            PlayerGlue.throwError(IllegalOperationError, 2114, "LoaderContext.securityDomain");
        if (context.checkPolicyFile) PlayerGlue.throwError(IllegalOperationError, 2115, "LoaderContext.checkPolicyFile");
        begin(context, url, params);
        m_permission = 1;
        m_urlLoad = false;
        m_pendingBytes = new ByteArray();
        m_pendingBytes.writeBytes(bytes, 0, bytes.length);
        // The bytes are handed over in the call: their total, then all of
        // them; the movie is built from them on the next pass.
        progress(0, m_pendingBytes.length);
        progress(m_pendingBytes.length, m_pendingBytes.length);
        m_pending = Timer.paced(0, 1);
        m_pending.addEventListener(TimerEvent.TIMER, bytesDue);
        m_pending.start();
    }

    // A missing context or domain is made here (the context is changed in
    // place): the content's code then runs in a child of the running code's.
    private static function buildContext(context:LoaderContext):LoaderContext {
        if (context == null) context = new LoaderContext();
        if (context.applicationDomain == null)
            context.applicationDomain = new ApplicationDomain(ApplicationDomain.currentDomain);
        return context;
    }

    private static function cloneParams(params:Object):Object {
        if (params == null) return null;
        var out:Object = {};
        for (var k:String in params) out[k] = params[k];
        return out;
    }

    // The SWF version of the code that loads (the root movie's).
    private static function loadingVersion():int { return PlayerGlue.rootInfo().m_swfVersion; }

    private static function checkDecodingPolicy(policy:String):void {
        if (policy == null) PlayerGlue.throwError(TypeError, 2007, "imageDecodingPolicy");
        if (policy != "onDemand" && policy != "onLoad") PlayerGlue.throwError(ArgumentError, 2008, "imageDecodingPolicy");
    }

    private static function checkRequestedParent(parent:Object):void {
        if (parent != null && loadingVersion() > 10 && parent is Loader)
            PlayerGlue.throwError(IllegalOperationError, 2194, "LoaderContext.requestedContentParent");
    }

    private static function checkParameters(params:Object):void {
        if (params == null || loadingVersion() < 11) return;
        for (var k:String in params)
            if (!(params[k] is String)) PlayerGlue.throwError(IllegalOperationError, 2196, "LoaderContext.parameters");
    }

    private function bytesDue(e:TimerEvent):void {
        if (e.target != m_pending) return;
        m_pending = null;
        var copy:ByteArray = m_pendingBytes;
        m_pendingBytes = null;
        finish(copy);
    }

    // The promise's bytes load as bytes do once they are all there: at once
    // for a synchronous promise, at its "complete" for another.
    private var m_promise:IFilePromise = null;
    public function loadFilePromise(promise:IFilePromise, context:LoaderContext = null):void {
        context = buildContext(context);
        if (promise == null) PlayerGlue.throwError(ArgumentError, 2007, "promise");
        dropPromise();
        var stream:IDataInput = promise.open();
        if (stream == null) {
            m_info.send(new IOErrorEvent(IOErrorEvent.IO_ERROR, false, false, "", 2032));
            return;
        }
        var bytes:ByteArray = new ByteArray();
        var done:Function = function(e:Event):void {
            dropPromise();
            if (stream.bytesAvailable > 0) stream.readBytes(bytes, bytes.length, stream.bytesAvailable);
            loadBytes(bytes, context);
        };
        if (!promise.isAsync) {
            done(null);
            return;
        }
        var dispatcher:IEventDispatcher = promise as IEventDispatcher;
        if (dispatcher == null) return;
        m_promise = promise;
        m_promiseDone = done;
        dispatcher.addEventListener(Event.COMPLETE, done);
        dispatcher.addEventListener(IOErrorEvent.IO_ERROR, promiseFailed);
    }
    private var m_promiseDone:Function = null;
    private function promiseFailed(e:IOErrorEvent):void {
        dropPromise();
        m_info.send(new IOErrorEvent(IOErrorEvent.IO_ERROR, false, false, "", e.errorID));
    }
    // Stops listening to a promise; true when one was waited for.
    private function dropPromise():Boolean {
        if (m_promise == null) return false;
        var dispatcher:IEventDispatcher = m_promise as IEventDispatcher;
        dispatcher.removeEventListener(Event.COMPLETE, m_promiseDone);
        dispatcher.removeEventListener(IOErrorEvent.IO_ERROR, promiseFailed);
        m_promise.close();
        m_promise = null;
        m_promiseDone = null;
        return true;
    }

    public function close():void {
        if (dropPromise()) return;
        if (m_stream == null && m_pending == null && m_decoding == null && m_policyPoll == null)
            PlayerGlue.throwError(IOError, 2029);
        cancel();
    }

    public function unload():void { dropPromise(); unloadContent(false, false); }
    public function unloadAndStop(gc:Boolean = true):void { unloadContent(true, gc); }

    override public function addChild(child:DisplayObject):DisplayObject {
        PlayerGlue.throwError(IllegalOperationError, 2069);
        return null;
    }
    override public function addChildAt(child:DisplayObject, index:int):DisplayObject {
        PlayerGlue.throwError(IllegalOperationError, 2069);
        return null;
    }
    override public function removeChild(child:DisplayObject):DisplayObject {
        PlayerGlue.throwError(IllegalOperationError, 2069);
        return null;
    }
    override public function removeChildAt(index:int):DisplayObject {
        PlayerGlue.throwError(IllegalOperationError, 2069);
        return null;
    }
    override public function setChildIndex(child:DisplayObject, index:int):void {
        PlayerGlue.throwError(IllegalOperationError, 2069);
    }

    // The URL of the movie the loader belongs to; for a loader on no list,
    // that of the code that runs the load.
    private function ownURL():String {
        var li:LoaderInfo = loaderInfo;
        return li != null ? li.url : PlayerGlue.urlOfContext(PlayerGlue.currentContext());
    }

    private function begin(context:LoaderContext, url:String, params:Object):void {
        m_drops++;
        m_dropStops = false;
        cancel();
        removeContent();
        m_info.reset(url);
        m_info.clearBridges();
        m_info.m_loaderURL = ownURL();
        m_info.m_contextParameters = loadingVersion() >= 11 ? params : null;
        m_requestedParent = loadingVersion() >= 11 ? context.requestedContentParent as DisplayObjectContainer : null;
        m_domain = context.applicationDomain;
        m_info.m_domain = m_domain;
        m_decodeOnLoad = context.imageDecodingPolicy == "onLoad";
        // Content before SWF 10 gives no deblocking; NaN and negative
        // filters none either.
        var jpeg:JPEGLoaderContext = context as JPEGLoaderContext;
        var factor:Number = jpeg != null && loadingVersion() >= 10 ? Number(jpeg.deblockingFilter) * 256 : 0;
        // Rounded to the nearest, halves to even.
        var whole:Number = Math.floor(factor + 0.5);
        if (whole - factor == 0.5 && whole % 2 != 0) whole -= 1;
        m_deblocking = factor > 0 ? (whole < 65535 ? int(whole) : 65535) : 0;
        m_refuseLegacy = Security.refusesLegacyLoads();
    }

    // Content whose own constructor unloaded this loader or started a new
    // load is not placed: it never was the content, so no "unload", "init"
    // or "complete" tells of it; its movie stops, and with unloadAndStop
    // so does everything it started (listeners, timers, movies below).
    private function dropBuilt(facts:Array):void {
        if (facts == null || facts.length <= 6) return;
        var made:DisplayObject = facts[6] as DisplayObject;
        if (made == null) return;
        var stop:Boolean = m_dropStops;
        var movies:Array = stop ? moviesUnder(made, facts[7] >= 0 ? [facts[7]] : []) : null;
        if (made.parentUnchecked == this) super.removeChild(made);
        unloadLoaded(made, stop, false);
        if (stop) stopStarted(made, movies);
    }

    private static function stopStarted(old:DisplayObject, movies:Array):void {
        PlayerGlue.dropBroadcastsUnder(old);
        if (movies.length > 0) PlayerGlue.stopTimersOf(movies);
    }

    private function cancel():void {
        dropMovie();
        m_placed = false;
        if (m_stream != null) {
            var s:URLStream = m_stream;
            m_stream = null;
            if (s.connected) s.close();
        }
        if (m_pending != null) {
            m_pending.stop();
            m_pending = null;
        }
        if (m_policyPoll != null) endPolicyPoll();
        if (m_decoding != null) {
            cancelDecode(m_decoding);
            m_decoding.dispose();
            endDecodePoll();
        }
    }

    private function endDecodePoll():void {
        if (m_decodePoll != null) m_decodePoll.stop();
        m_decodePoll = null;
        m_decoding = null;
        m_decodingBytes = null;
        m_decodingFacts = null;
    }

    private function decodePolled(e:TimerEvent):void {
        if (e.target != m_decodePoll) return;
        var state:int = decodeState(m_decoding);
        if (state == 0) return;
        var pixels:BitmapData = m_decoding;
        var bytes:ByteArray = m_decodingBytes;
        var facts:Array = m_decodingFacts;
        endDecodePoll();
        if (state < 0) {
            pixels.dispose();
            fail(2124);
            return;
        }
        placeLoaded(bytes, facts, pixels);
        m_info.send(new Event(Event.COMPLETE));
    }

    private function progress(loaded:Number, total:Number):void {
        m_info.m_bytesLoaded = loaded;
        m_info.m_bytesTotal = total;
        m_info.send(new ProgressEvent(ProgressEvent.PROGRESS, false, false, loaded, total));
    }

    private function fail(id:int):void {
        var text:String = "Error #" + id + ": " + (id == 2124 ? "Loaded file is an unknown type." :
                          id == 2036 ? "Load Never Completed." : id == 2021 ? "Object creation failed." :
                          "URL Not Found.");
        if (m_urlLoad) text += " URL: " + m_requestUrl;
        m_info.m_domain = null;
        m_info.send(new IOErrorEvent(IOErrorEvent.IO_ERROR, false, false, text, id));
    }

    // A legacy movie where Security.disableAVM1Loading refuses it.
    private function refuseLegacy():void {
        m_info.m_domain = null;
        m_info.send(new SecurityErrorEvent(SecurityErrorEvent.SECURITY_ERROR, false, false,
                                           "Error #2111: Security.disableAVM1Loading is true so the current load of " +
                                           "the ActionScript 1.0/2.0 SWF file has been blocked.", 2111));
    }

    // The code context a loaded movie's code goes under: the domain's own,
    // or for a domain no code was loaded into yet its parent's (-1: the
    // running movie's; -3: none, the system domain alone).
    private function domainBase(fresh:Boolean):int {
        var parent:ApplicationDomain = m_domain.parentDomain;
        if (!fresh) return m_domain.m_loaded;
        if (parent == null) return -3;
        return parent.m_loaded >= 0 ? parent.m_loaded : -1;
    }

    // The domain is that of code context `index`, which it keeps alive.
    private function holdDomain(index:int):void {
        m_domain.m_loaded = index;
        if (m_domain.m_code == null) {
            var code:LoadedCode = new LoadedCode();
            code.hold(index);
            m_domain.m_code = code;
        }
    }

    // All the data arrived but makes no content. Data of no type the player
    // knows, and a movie whose file header could not be read, complete and
    // then are an unknown type; a movie damaged past its header only fails.
    private function unknownContent(bytes:ByteArray):void {
        var drops:int = m_drops;
        if (!movieHeader(bytes)) m_info.send(new Event(Event.COMPLETE));
        if (drops == m_drops) fail(2124);
    }
    private static function movieHeader(bytes:ByteArray):Boolean {
        if (bytes.length < 8 || bytes[1] != 0x57 || bytes[2] != 0x53 || bytes[3] == 0) return false;
        return bytes[0] == 0x46 || bytes[0] == 0x43 || bytes[0] == 0x5A;
    }

    // A movie's content comes with its first frame placed and its timeline
    // playing on; an image's is a Bitmap.
    private function finish(bytes:ByteArray):void {
        // A domain no code was loaded into yet gets a code context of its
        // own, a child of its parent's; any other takes the code as it is.
        var fresh:Boolean = m_domain.m_loaded == -2;
        var base:int = domainBase(fresh);
        var opening:Loader = PlayerGlue.openingLoader;
        PlayerGlue.openingLoader = this;
        var facts:Array;
        var drops:int = m_drops;
        try {
            facts = openLoaded(bytes, base, fresh, m_info.m_url, m_ownerContext, !m_urlLoad, m_refuseLegacy);
        } finally {
            PlayerGlue.openingLoader = opening;
        }
        if (drops != m_drops) {
            dropBuilt(facts);
            return;
        }
        if (facts == null) {
            unknownContent(bytes);
            return;
        }
        if (facts.length == 1) {
            if (facts[0] == 2111) refuseLegacy();
            else fail(int(facts[0]));
            return;
        }
        // An image's pixels are decoded at once, or with "onLoad" by a job
        // whose end a timer phase polls for; one whose data is damaged (or
        // too large for a bitmap) fails as an unknown type does.
        var pixels:BitmapData = null;
        if (facts[1] == 0) {
            // A JPEG shows at most the player's largest bitmap: 2880 pixels a
            // side for content below SWF 10, 8192 below 13.
            if (facts[0] == "image/jpeg") {
                var most:int = loadingVersion() >= 13 ? 107374182 : loadingVersion() < 10 ? 2880 : 8192;
                if (facts[3] > most) facts[3] = most;
                if (facts[4] > most) facts[4] = most;
            }
            pixels = imageData(bytes, int(facts[3]), int(facts[4]), facts[0] != "image/jpeg", m_decodeOnLoad,
                               m_deblocking);
            if (pixels == null) {
                fail(2124);
                return;
            }
            pixels.markLoadedFrom(m_info.m_url, m_permission);
            if (m_decodeOnLoad) {
                m_decoding = pixels;
                m_decodingBytes = bytes;
                m_decodingFacts = facts;
                m_decodePoll = Timer.paced(1);
                m_decodePoll.addEventListener(TimerEvent.TIMER, decodePolled);
                m_decodePoll.start();
                return;
            }
        }
        placeLoaded(bytes, facts, pixels);
        m_info.send(new Event(Event.COMPLETE));
    }

    private function placeLoaded(bytes:ByteArray, facts:Array, pixels:BitmapData):void {
        m_info.m_bytes = bytes;
        m_info.m_permission = m_permission;
        m_info.m_contentType = facts[0];
        m_info.m_swfVersion = facts[1];
        m_info.m_frameRate = facts[2];
        m_info.m_width = facts[3];
        m_info.m_height = facts[4];
        if (facts[1] > 0) m_info.m_scriptVersion = facts[8];
        if (facts[5] >= 0) holdDomain(facts[5]);
        forgetMovie();
        m_movieContext = facts[7];
        m_info.m_movieContext = m_movieContext;
        PlayerGlue.setLoaderContext(this, m_movieContext);
        var made:DisplayObject = facts[6] as DisplayObject;
        if (made == null) {
            made = pixels != null ? new Bitmap(pixels) : new MovieClip();
            made.madeAs(this);
        }
        m_content = made;
        made.m_contentInfo = m_info;
        m_info.m_content = made;
        m_info.m_loaded = true;
        placeContent(made);
        // "init" follows the first frame's script, whose errors are the
        // loaded movie's.
        if (facts[6] != null) {
            try {
                PlayerGlue.runFrameScript(made, 1);
            } catch (err:*) {
                PlayerGlue.uncaughtIn(err, m_movieContext);
            }
        }
        m_info.send(new Event(Event.INIT));
    }

    // Under the requested parent through its own addChild; when that throws,
    // under the loader, with "asyncError" 2195.
    private function placeContent(made:DisplayObject):void {
        var parent:DisplayObjectContainer = m_requestedParent;
        m_requestedParent = null;
        if (parent == null) {
            super.addChildAt(made, 0);
            return;
        }
        try {
            // A legacy movie is not handed to another parent.
            if (made is AVM1Movie) PlayerGlue.throwError(ArgumentError, 2180);
            parent.addChild(made);
        } catch (err:Error) {
            if (made.parentUnchecked != this) super.addChildAt(made, 0);
            m_info.send(new AsyncErrorEvent(AsyncErrorEvent.ASYNC_ERROR, false, false,
                                                     "Error #2195: Error thrown as Loader called addChild.", err));
        }
    }

    private function forgetMovie():void {
        PlayerGlue.setLoaderContext(this, -1);
        m_movieContext = -1;
        m_info.m_movieContext = -1;
    }

    // The content's movie stops playing and lets go of its code; with
    // `stop` everything below it stops too. Content placed under a
    // requested parent stays there.
    private function removeContent(stop:Boolean = false):void {
        var movies:Array = stop ? moviesUnder(m_content, m_movieContext >= 0 ? [m_movieContext] : []) : null;
        forgetMovie();
        if (m_content == null) return;
        var old:DisplayObject = m_content;
        m_content = null;
        if (old.parentUnchecked == this) super.removeChild(old);
        m_info.send(new Event(Event.UNLOAD));
        unloadLoaded(old, stop, false);
        if (stop) stopStarted(old, movies);
    }

    // The code contexts of the movies loaded below `d` by loaders of its
    // tree, added to `out`.
    private static function moviesUnder(d:DisplayObject, out:Array):Array {
        var l:Loader = d as Loader;
        if (l != null && l.m_movieContext >= 0 && out.indexOf(l.m_movieContext) < 0) out.push(l.m_movieContext);
        var c:DisplayObjectContainer = d as DisplayObjectContainer;
        if (c == null) return out;
        var kids:Array = c.childList();
        for (var i:int = 0; i < kids.length; i++) moviesUnder(kids[i], out);
        return out;
    }

    // With `collect`, a collection follows once nothing here refers to the
    // old content any more.
    private function unloadContent(stop:Boolean, collect:Boolean):void {
        m_drops++;
        m_dropStops = stop;
        cancel();
        m_domain = null;
        removeContent(stop);
        m_info.reset(null);
        if (collect) unloadLoaded(null, false, true);
    }
}

}
