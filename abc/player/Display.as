// The script side of display objects as far as events need it: the parent
// chain the event flow climbs, the frame scripts of movie clips, and the
// loader info that carries uncaught-error events. The native display list
// binds to these classes; until an object is bound, its children are the
// ones script added.
package tevix.display {

import tevix.accessibility.AccessibilityProperties;
import tevix.errors.IllegalOperationError;
import tevix.events.FullScreenEvent;
import tevix.events.Event;
import tevix.events.EventDispatcher;
import tevix.events.PlayerGlue;
import tevix.events.SecurityErrorEvent;
import tevix.events.ErrorEvent;
import tevix.events.TimerEvent;
import tevix.events.UncaughtErrorEvents;
import tevix.events.player_internal;
import tevix.display3D.Context3D;
import tevix.text.TextField;
import tevix.text.TextSnapshot;
import tevix.text.engine.TextLine;
import tevix.geom.ColorTransform;
import tevix.geom.Matrix;
import tevix.geom.Matrix3D;
import tevix.geom.Point;
import tevix.geom.Rectangle;
import tevix.geom.Transform;
import tevix.geom.Vector3D;
import tevix.media.SoundTransform;
import tevix.media.StageVideo;
import tevix.system.ApplicationDomain;
import tevix.system.Security;
import tevix.utils.Dictionary;
import tevix.utils.ByteArray;
import tevix.utils.Timer;
import tevix.utils.Proxy;
import tevix.utils.tevix_proxy;

use namespace player_internal;

[native("loader_rootFacts")]
internal native function rootFacts():Array;

// The variables of a query text, name and value by turns, decoded as the
// player decodes a movie's query for content of that SWF version.
[native("loader_queryPairs")]
internal native function queryPairs(query:String, swfVersion:int):Array;

[native("player_contextOfObject")]
internal native function contextOfObject(d:DisplayObject):int;
// A player compatibility switch of the running code (a bit of its word).
[native("player_playerSwitch")]
internal native function playerSwitch(mask:uint):Boolean;
internal const kUnknownLabelRefused:uint = 0x1;
// A TextLine reads tabChildren as false.
internal const kTextLineNoTabChildren:uint = 0x10;
// Made by `new` (then named "instance" and a number when it has no name).
// The main timeline of a movie (the document or a loaded movie's).
[native("player_isMovieRoot")]
internal native function isMovieRootObject(d:DisplayObject):Boolean;
[native("player_scriptMade")]
internal native function scriptMade(d:DisplayObject):Boolean;

[native("net_securityRelation")]
internal native function securityRelation(loader:int, content:int, url:String):int;

[native("loader_rootBytes")]
internal native function rootBytes(into:ByteArray):void;

[native("loader_definitionContext")]
internal native function definitionContext(object:*):int;

// The SWF version of the running code.
[native("geom_runningSwfVersion")]
internal native function codeSwfVersion():int;

// The number of StageVideo planes the device offers.
[native("sv_planeCount")]
internal native function planeCount():int;

// What a Loader learnt of its content; the loader fills it in as the load
// runs. The facts of the content throw 2099 until "init".
public class LoaderInfo extends EventDispatcher {
    private var m_uncaught:UncaughtErrorEvents = new UncaughtErrorEvents();
    public function get uncaughtErrorEvents():UncaughtErrorEvents { return m_uncaught; }
    // Where the loading and the loaded movie may exchange events.
    private var m_shared:EventDispatcher = new EventDispatcher();
    public function get sharedEvents():EventDispatcher { return m_shared; }

    // Only the player sends the load events.
    override public function dispatchEvent(event:Event):Boolean {
        PlayerGlue.throwError(IllegalOperationError, 2118);
        return false;
    }
    player_internal function send(event:Event):Boolean { return super.dispatchEvent(event); }

    player_internal var m_loader:Object = null;
    player_internal var m_content:DisplayObject = null;
    player_internal var m_url:String = null;
    player_internal var m_loaderURL:String = null;
    player_internal var m_bytes:Object = null;
    player_internal var m_bytesLoaded:uint = 0;
    player_internal var m_bytesTotal:uint = 0;
    player_internal var m_loaded:Boolean = false;
    player_internal var m_contentType:String = null;
    player_internal var m_swfVersion:int = 0;
    player_internal var m_frameRate:Number = 0;
    player_internal var m_width:Number = 0;
    player_internal var m_height:Number = 0;
    player_internal var m_domain:Object = null;
    player_internal var m_scriptVersion:int = 3;
    // The query variables of the movie's URL, and the parameters of the
    // loader's context (content of loaders from SWF 11 on sees those).
    player_internal var m_parameters:Object = null;
    player_internal var m_contextParameters:Object = null;
    // The info of the root movie: its content is the document object.
    player_internal var m_isRoot:Boolean = false;
    // The code contexts of the loading movie and of the loaded one (-1:
    // the root movie's, or none for an image).
    player_internal var m_ownerContext:int = -1;
    player_internal var m_movieContext:int = -1;
    // The loader's data permission for the content (1 granted, 3 no policy
    // file asked for, 4 refused by the policy files).
    player_internal var m_permission:int = 1;

    // The root movie's facts, once its header is read.
    player_internal function fillRoot():void {
        var facts:Array = rootFacts();
        if (facts == null) return;
        m_isRoot = true;
        m_url = facts[0];
        m_loaderURL = facts[0];
        m_bytesLoaded = facts[1];
        m_bytesTotal = facts[2];
        m_swfVersion = facts[3];
        m_frameRate = facts[4];
        m_width = facts[5];
        m_height = facts[6];
        m_scriptVersion = facts[7];
        m_contentType = "application/x-quellbarn-tevix";
        m_parameters = queryVariables(m_url);
        m_domain = ApplicationDomain.currentDomain;
        m_loaded = true;
    }

    // name=value pairs after the URL's "?" (up to a "#"), decoded as the
    // player decodes query text: "+" a space, escapes as bytes of UTF-8,
    // a broken escape dropped with what it spoils.
    player_internal static function queryVariables(url:String):Object {
        var out:Object = {};
        if (url == null) return out;
        var at:int = url.AS3::indexOf("?");
        if (at < 0) return out;
        var query:String = url.AS3::substring(at + 1);
        var hash:int = query.AS3::indexOf("#");
        if (hash >= 0) query = query.AS3::substring(0, hash);
        var pairs:Array = queryPairs(query, codeSwfVersion());
        for (var i:int = 0; i + 1 < pairs.length; i += 2) out[pairs[i]] = pairs[i + 1];
        return out;
    }

    player_internal function reset(url:String):void {
        m_content = null;
        m_url = url;
        m_redirected = false;
        m_bytes = null;
        m_bytesLoaded = 0;
        m_bytesTotal = 0;
        m_loaded = false;
        m_contentType = null;
        m_swfVersion = 0;
        m_frameRate = 0;
        m_width = 0;
        m_height = 0;
        m_domain = null;
        m_scriptVersion = 3;
        // A loaded movie's parameters are the variables of its URL's query.
        m_parameters = queryVariables(url);
        m_contextParameters = null;
        m_childBridge = null;
        m_permission = 1;
    }

    // The infos of every loader's content, held weakly, for
    // getLoaderInfoByDefinition.
    player_internal static var s_contentInfos:Dictionary = new Dictionary(true);

    // Which movie's info a definition came from; only a debugging session
    // is told (null otherwise, whatever the argument).
    public static function getLoaderInfoByDefinition(object:Object):LoaderInfo {
        var context:int = definitionContext(object);
        if (context == -2) return null;
        var kind:String = typeof object;
        if (object == null || (kind != "object" && kind != "function" && kind != "xml"))
            PlayerGlue.throwError(ArgumentError, 1508, "object");
        if (Security.sandboxType != Security.LOCAL_TRUSTED) {
            var url:String = PlayerGlue.rootInfo().url;
            PlayerGlue.throwError(SecurityError, 2119, url, url);
        }
        if (context == -1) return PlayerGlue.rootInfo();
        for (var k:Object in s_contentInfos) {
            var info:LoaderInfo = k as LoaderInfo;
            if (info != null && info.m_domain != null && info.m_domain.m_loaded == context) return info;
        }
        return null;
    }

    // The sandbox bridges: objects one side exposes to the other. The side
    // that set one sees the object itself; the other side a proxy through
    // which every value crosses as a copy.
    private var m_parentBridge:Object = null;
    private var m_childBridge:Object = null;
    private var m_parentBridgeOwner:int = -1;
    private var m_childBridgeOwner:int = -1;
    public function get parentSandboxBridge():Object { return bridgeFor(m_parentBridge, m_parentBridgeOwner); }
    // The loading side's code sets it.
    public function set parentSandboxBridge(value:*):void {
        var running:int = PlayerGlue.currentContext();
        if (m_loader == null || !PlayerGlue.canAccess(running, m_ownerContext))
            PlayerGlue.throwError(SecurityError, 3206, PlayerGlue.urlOfContext(running), "parentSandboxBridge");
        m_parentBridge = bridgeValue(value);
        m_parentBridgeOwner = running;
    }
    public function get childSandboxBridge():Object { return bridgeFor(m_childBridge, m_childBridgeOwner); }
    // The loaded side's code sets it (or the loading side's before there is
    // content).
    public function set childSandboxBridge(value:*):void {
        var running:int = PlayerGlue.currentContext();
        // While the content's movie opens (its constructor runs), the
        // running code is the content's.
        var target:int = m_movieContext >= 0 ? m_movieContext :
                         m_loader != null && PlayerGlue.openingLoader === m_loader ? running : m_ownerContext;
        if (!PlayerGlue.canAccess(running, target))
            PlayerGlue.throwError(SecurityError, 3206, PlayerGlue.urlOfContext(running), "childSandboxBridge");
        m_childBridge = bridgeValue(value);
        m_childBridgeOwner = running;
    }
    private static function bridgeValue(value:*):Object {
        if (value === null || value === undefined) return null;
        var kind:String = typeof value;
        if (kind != "object" && kind != "function" && kind != "xml") PlayerGlue.throwError(ArgumentError, 2004);
        return value;
    }
    private static function bridgeFor(bridge:Object, owner:int):Object {
        if (bridge == null) return null;
        if (PlayerGlue.currentContext() == owner) return bridge;
        return SandboxBridge.proxyOf(bridge);
    }
    // A new load starts with no bridges.
    player_internal function clearBridges():void {
        m_parentBridge = null;
        m_childBridge = null;
        m_parentBridgeOwner = m_childBridgeOwner = -1;
    }

    private function loadedCheck():void {
        if (!m_loaded) PlayerGlue.throwError(Error, 2099);
    }
    private function movieCheck():void {
        loadedCheck();
        if (m_swfVersion == 0) PlayerGlue.throwError(Error, 2098);
    }

    // The loading side and the loaded side are each refused to code that
    // may not script them.
    // Code older than SWF 10 gets neither end of a load before "init".
    public function get loader():Object {
        if (codeSwfVersion() < 10) loadedCheck();
        if (m_loader != null) PlayerGlue.checkAccess(m_ownerContext, "LoaderInfo.loader");
        return m_loader;
    }
    public function get content():DisplayObject {
        if (codeSwfVersion() < 10) loadedCheck();
        if (m_content != null && m_movieContext >= 0) PlayerGlue.checkAccess(m_movieContext, "LoaderInfo.content");
        else if (m_content != null && m_swfVersion == 0) checkMediaAccess(this, "LoaderInfo.content");
        if (m_isRoot) {
            var stage:Stage = PlayerGlue.stage();
            return stage != null && stage.numChildren > 0 ? stage.getChildAt(0) : null;
        }
        return m_content;
    }
    // A fresh copy each time, so that changing it changes nothing here.
    public function get parameters():Object {
        var from:Object = m_contextParameters != null && m_swfVersion > 10 ? m_contextParameters : m_parameters;
        var out:Object = {};
        for (var k:String in from) out[k] = from[k];
        return out;
    }
    // Content whose load was redirected to another origin shows the caller
    // that may not access it only that origin.
    player_internal var m_redirected:Boolean = false;
    public function get url():String { return m_redirected && isURLInaccessible ? originOf(m_url) : m_url; }
    public function get isURLInaccessible():Boolean {
        if (m_isRoot) return false;
        if (m_url == null) return true;
        if (!m_redirected || m_movieContext < 0) return false;
        var running:int = PlayerGlue.currentContext();
        return running != m_movieContext && !PlayerGlue.canAccess(running, m_movieContext);
    }
    // The scheme, "://", the host and "/"; "" without a host.
    player_internal static function originOf(url:String):String {
        if (url == null) return "";
        var scheme:int = url.AS3::indexOf("://");
        if (scheme <= 0) return "";
        var end:int = url.AS3::indexOf("/", scheme + 3);
        return (end < 0 ? url : url.AS3::substring(0, end)) + "/";
    }
    // A loader's info names the loader's movie from the start.
    public function get loaderURL():String {
        return m_loaderURL != null || m_loader == null ? m_loaderURL : PlayerGlue.urlOfContext(m_ownerContext);
    }
    // The root movie's bytes as loaded (its body unpacked).
    // Data the loader may not read is not handed out: "securityError" 2121.
    public function get bytes():ByteArray {
        if (!m_isRoot && m_bytes != null && m_permission != 1) {
            send(new SecurityErrorEvent(SecurityErrorEvent.SECURITY_ERROR, false, false,
                                                 "Error #2121: Security sandbox violation: " + m_loaderURL + ": " + m_url +
                                                 " cannot access . This may be worked around by calling Security.allowDomain.",
                                                 2121));
            return null;
        }
        if (!m_isRoot) return m_bytes as ByteArray;
        var out:ByteArray = new ByteArray();
        rootBytes(out);
        return out;
    }
    public function get bytesLoaded():uint { return m_bytesLoaded; }
    public function get bytesTotal():uint { return m_bytesTotal; }
    public function get contentType():String { return m_contentType; }
    public function get applicationDomain():Object {
        if (m_domain != null && m_movieContext >= 0) {
            var running:int = PlayerGlue.currentContext();
            if (running != m_movieContext && !PlayerGlue.canAccess(running, m_movieContext))
                PlayerGlue.throwError(SecurityError, 2119, PlayerGlue.urlOfContext(running), PlayerGlue.urlOfContext(m_movieContext));
        }
        return m_domain;
    }
    public function get width():int { loadedCheck(); return int(m_width); }
    public function get height():int { loadedCheck(); return int(m_height); }
    public function get frameRate():Number { movieCheck(); return m_frameRate; }
    public function get swfVersion():uint { movieCheck(); return m_swfVersion; }
    public function get actionScriptVersion():uint { movieCheck(); return m_scriptVersion; }
    // How the loading movie and the loaded content stand to each other.
    private function relation():int {
        loadedCheck();
        if (m_isRoot) return 7;
        var bits:int = securityRelation(m_ownerContext, m_swfVersion > 0 ? m_movieContext : -1, m_url);
        // An image allows its parent what its data permission allows.
        if (m_swfVersion == 0 && mediaVerdict(m_url, m_permission) != 1) bits &= ~4;
        // A legacy movie grants neither side script access across it.
        if (m_swfVersion > 0 && m_scriptVersion != 3) bits &= ~6;
        return bits;
    }
    public function get sameDomain():Boolean { return (relation() & 1) != 0; }
    public function get childAllowsParent():Boolean { return (relation() & 4) != 0; }
    public function get parentAllowsChild():Boolean { return (relation() & 2) != 0; }
}

// What the other side of a sandbox bridge holds: a proxy of the exposed
// object. Reads and calls run on the exposed object; every value that
// crosses, either way, is a copy (functions become proxy functions, errors
// and regular expressions new ones, anything else a deep copy through
// AMF3), so neither side holds an object of the other. Writes and deletes
// change nothing.
internal class SandboxBridge extends Proxy {
    private var m_target:Object;
    private var m_names:Array = null;

    public function SandboxBridge(target:Object) {
        m_target = target;
    }

    player_internal static function proxyOf(target:Object):Object {
        if (target is Function) return proxyFunction(target as Function, null);
        return new SandboxBridge(target);
    }

    // Calls the function with copies of the arguments and answers a copy of
    // its result; what it throws arrives as a copy.
    private static function proxyFunction(f:Function, receiver:Object):Function {
        return function (...args):* {
            var copied:Array = duplicateAll(args);
            var result:*;
            try {
                result = f.apply(receiver, copied);
            } catch (e:*) {
                throw duplicate(e);
            }
            return duplicate(result);
        };
    }

    private static function special(value:*):Boolean {
        return value is Function || value is Error || value is RegExp;
    }

    player_internal static function duplicate(value:*):* {
        if (value is Function) return proxyFunction(value as Function, null);
        if (value is Error) {
            var e:Error = value as Error;
            var error:Error = new Error(e.message, e.errorID);
            error.name = e.name;
            for (var k:String in e) error[k] = duplicate(e[k]);
            return error;
        }
        if (value is RegExp) {
            var r:RegExp = value as RegExp;
            var flags:String = (r.global ? "g" : "") + (r.ignoreCase ? "i" : "") + (r.multiline ? "m" : "") +
                               (r.dotall ? "s" : "") + (r.extended ? "x" : "");
            var copy:RegExp = new RegExp(r.source, flags);
            for (var n:String in r) copy[n] = duplicate(r[n]);
            return copy;
        }
        var kind:String = typeof value;
        if (value == null || (kind != "object" && kind != "xml")) return value;
        return duplicateAll([value])[0];
    }

    // One copy of all the values, so that objects they share stay shared.
    player_internal static function duplicateAll(values:Array):Array {
        var plain:Array = [];
        var i:int;
        for (i = 0; i < values.length; i++) plain.push(special(values[i]) ? null : values[i]);
        var bytes:ByteArray = new ByteArray();
        bytes.writeObject(plain);
        bytes.position = 0;
        var out:Array = bytes.readObject() as Array;
        if (out == null) out = [];
        for (i = 0; i < values.length; i++) if (special(values[i])) out[i] = duplicate(values[i]);
        return out;
    }

    override tevix_proxy function getProperty(name:*):* {
        var value:*;
        try {
            value = m_target[name];
        } catch (e:*) {
            throw duplicate(e);
        }
        if (value is Function) return proxyFunction(value as Function, m_target);
        return duplicate(value);
    }
    override tevix_proxy function callProperty(name:*, ...rest):* {
        var copied:Array = duplicateAll(rest);
        var result:*;
        try {
            var f:* = m_target[name];
            result = f.apply(m_target, copied);
        } catch (e:*) {
            throw duplicate(e);
        }
        return duplicate(result);
    }
    override tevix_proxy function hasProperty(name:*):* { return name in m_target; }
    override tevix_proxy function setProperty(name:*, value:*):void {}
    override tevix_proxy function deleteProperty(name:*):* { return false; }
    override tevix_proxy function nextNameIndex(index:int):* {
        if (index == 0) {
            m_names = [];
            for (var k:String in m_target) m_names.push(k);
        }
        return m_names != null && index < m_names.length ? index + 1 : 0;
    }
    override tevix_proxy function nextName(index:int):* { return m_names[index - 1]; }
    override tevix_proxy function nextValue(index:int):* { return m_target[m_names[index - 1]]; }
}

internal const BLEND_MODES:Array = ["normal", "layer", "multiply", "screen", "lighten", "darken",
    "difference", "add", "subtract", "invert", "alpha", "erase", "overlay", "hardlight", "shader"];

[native(cls="DisplayObjectClass", instance="DisplayObjectObject", methods="auto")]
public class DisplayObject extends EventDispatcher implements IBitmapDrawable {
    // Binds the object to its node: the timeline's node it is built for,
    // else a new one.
    // The code context of the code that made the object (-2: placed by a
    // timeline, which acts for the movie it belongs to; read when first
    // asked).
    private var m_creator:int = -2;
    player_internal function creatorContext():int {
        if (m_creator == -2) m_creator = contextOfObject(this);
        return m_creator;
    }
    // An object the player made for another (a loader's image content):
    // it counts as made by that object's maker.
    player_internal function madeAs(other:DisplayObject):void { m_creator = other.creatorContext(); }

    public function DisplayObject() {
        ctor();
        var byScript:Boolean = scriptMade(this);
        if (byScript) m_creator = PlayerGlue.currentContext();
        // The abstract classes are made by the player only.
        var made:Object = Object(this).constructor;
        if (byScript && (made === DisplayObject || made === InteractiveObject || made === DisplayObjectContainer))
            PlayerGlue.throwError(ArgumentError, 2012, made === DisplayObject ? "DisplayObject" :
                                  made === InteractiveObject ? "InteractiveObject" : "DisplayObjectContainer");
    }
    private native function ctor():void;

    // Refused (SecurityError 2047) to code that may not script the movie
    // the parent belongs to; the block's own walks take the parent as is.
    public native function get parent():DisplayObjectContainer;
    player_internal native function get parentUnchecked():DisplayObjectContainer;
    // The object at the top of this one's parents (itself when it has no
    // parent), and whether the object is among this one's parents.
    player_internal native function get topUnchecked():DisplayObject;
    player_internal native function hasAncestor(d:DisplayObject):Boolean;
    public native function get name():String;
    // Null is TypeError 2007 (also off the list); a name the timeline gave
    // stays (IllegalOperationError 2078).
    public function set name(value:String):void {
        if (value == null) PlayerGlue.throwError(TypeError, 2007, "name");
        if (!storeName(value)) PlayerGlue.throwError(IllegalOperationError, 2078);
    }
    private native function storeName(value:String):Boolean;
    // The content of a Loader is the root of a loaded movie and has the
    // loader's info, wherever it was placed (under the loader or under the
    // parent its context asked for).
    player_internal var m_contentInfo:LoaderInfo = null;
    // Its removal events are being sent (removeChild).
    player_internal var m_removing:Boolean = false;
    // A sprite's hitArea; the pointer's hit walk reads it from here.
    player_internal var m_hitArea:DisplayObject = null;
    // Kept as given, for assistive technology (none is active here).
    private var m_accessibilityProperties:AccessibilityProperties = null;
    public function get accessibilityProperties():AccessibilityProperties { return m_accessibilityProperties; }
    public function set accessibilityProperties(value:AccessibilityProperties):void { m_accessibilityProperties = value; }
    // An object under no movie's main timeline (made by script and not
    // placed, or taken off the list) has no loader info.
    public function get loaderInfo():LoaderInfo {
        var r:DisplayObject = root;
        if (r == null) return null;
        if (r.m_contentInfo != null) return r.m_contentInfo;
        // Not under its loader (yet): the movie the object belongs to says.
        var l:Loader = PlayerGlue.loaderOfContext(contextOfObject(r));
        return l != null ? l.contentLoaderInfo : PlayerGlue.rootInfo();
    }
    // The nearest main timeline of a movie (a loader's content counts) at
    // or above the object, or the stage for the stage and what hangs on it
    // outside any movie; null when there is none.
    public function get root():DisplayObject {
        for (var d:DisplayObject = this; d != null; d = d.parentUnchecked)
            if (d.m_contentInfo != null || d is Stage || isMovieRootObject(d)) return d;
        return null;
    }
    // The stage when the object hangs under it, else null.
    public function get stage():Stage { return topUnchecked as Stage; }

    public native function get x():Number;
    public native function set x(value:Number):void;
    public native function get y():Number;
    public native function set y(value:Number):void;
    public native function get scaleX():Number;
    public native function set scaleX(value:Number):void;
    public native function get scaleY():Number;
    public native function set scaleY(value:Number):void;
    public native function get rotation():Number;
    public native function set rotation(value:Number):void;
    public native function get alpha():Number;
    public native function set alpha(value:Number):void;
    public native function get visible():Boolean;
    public native function set visible(value:Boolean):void;
    public native function get width():Number;
    public native function set width(value:Number):void;
    public native function get height():Number;
    public native function set height(value:Number):void;
    public native function get mask():DisplayObject;
    public native function set mask(value:DisplayObject):void;

    // Blend modes by name (BLEND_MODES); a name not in the list is
    // ArgumentError 2008. "opaque" stores code 0, which draws as normal and
    // has no name to read back.
    private native function get blendCode():int;
    private native function set blendCode(value:int):void;
    public function get blendMode():String {
        var code:int = blendCode;
        if (code == 0) return null;
        return code >= 1 && code <= BLEND_MODES.length ? BLEND_MODES[code - 1] : "normal";
    }
    public function set blendMode(value:String):void {
        if (value == null) PlayerGlue.throwError(TypeError, 2007, "blendMode");
        var at:int = value == "opaque" ? -1 : BLEND_MODES.indexOf(value);
        if (at < 0 && value != "opaque") PlayerGlue.throwError(ArgumentError, 2008, "blendMode");
        blendCode = at + 1;
    }

    private native function mapPoint(x:Number, y:Number, toGlobal:Boolean):Point;
    public function localToGlobal(point:Point):Point {
        if (point == null) PlayerGlue.throwError(TypeError, 2007, "point");
        if (is3DObject(true)) {
            var g:Point = projectToStage(new Vector3D(point.x, point.y, 0));
            return g != null ? g : new Point(NaN, NaN);
        }
        return mapPoint(point.x, point.y, true);
    }
    public function globalToLocal(point:Point):Point {
        if (point == null) PlayerGlue.throwError(TypeError, 2007, "point");
        if (is3DObject(true))
            return new Point(stageToPlanePart(point.x, point.y, 0), stageToPlanePart(point.x, point.y, 1));
        return mapPoint(point.x, point.y, false);
    }

    // The pointer's last position, in this object's space.
    public function get mouseX():Number { return globalToLocal(new Point(pointerFact(0), pointerFact(1))).x; }
    public function get mouseY():Number { return globalToLocal(new Point(pointerFact(0), pointerFact(1))).y; }

    // Bounds in the space of targetCoordinateSpace (null: the object's own).
    private native function boundsIn(target:DisplayObject, strokes:Boolean):Rectangle;
    public function getBounds(targetCoordinateSpace:DisplayObject):Rectangle { return boundsIn(targetCoordinateSpace, true); }
    public function getRect(targetCoordinateSpace:DisplayObject):Rectangle { return boundsIn(targetCoordinateSpace, false); }

    // x, y in stage coordinates; with shapeFlag the shapes themselves are
    // tested, else the bounds.
    private native function hitPoint(x:Number, y:Number, shapeFlag:Boolean):Boolean;
    public function hitTestPoint(x:Number, y:Number, shapeFlag:Boolean = false):Boolean { return hitPoint(x, y, shapeFlag); }
    // The two objects' bounds in stage space overlap.
    private native function hitObject(obj:DisplayObject):Boolean;
    public function hitTestObject(obj:DisplayObject):Boolean {
        if (obj == null) PlayerGlue.throwError(TypeError, 2007, "hitTestObject");
        return hitObject(obj);
    }

    // The surface settings the render pass reads: filters, bitmap caching,
    // an opaque background colour and a scroll rectangle.
    private native function readFilters():*;
    // 0 done, 1 an element is not a filter, 2 a filter that cannot run here.
    private native function writeFilters(value:*):int;
    // The map bitmaps and shaders of the filters last set, by index. The
    // native list holds their pixels and programs only; reading the filters
    // back gives each displacement map filter its map bitmap and each shader
    // filter its shader again, so a list read back can be set again.
    private var _filterObjects:Array = null;
    public function get filters():Array {
        var list:Array = readFilters() as Array;
        if (list != null && _filterObjects != null) {
            var n:int = list.length < _filterObjects.length ? list.length : _filterObjects.length;
            for (var i:int = 0; i < n; ++i) {
                var kept:Object = _filterObjects[i];
                if (kept == null) continue;
                var map:tevix.filters.DisplacementMapFilter = list[i] as tevix.filters.DisplacementMapFilter;
                if (map != null && kept is BitmapData) map._mapBitmap = kept;
                var shading:tevix.filters.ShaderFilter = list[i] as tevix.filters.ShaderFilter;
                if (shading != null && kept is Shader) shading._shader = kept;
            }
        }
        return list;
    }
    public function set filters(value:Array):void {
        var status:int = writeFilters(value);
        var kept:Array = null;
        for (var i:int = 0; value != null && i < value.length; ++i) {
            var o:Object = null;
            if (value[i] is tevix.filters.DisplacementMapFilter) o = tevix.filters.DisplacementMapFilter(value[i])._mapBitmap;
            else if (value[i] is tevix.filters.ShaderFilter) o = tevix.filters.ShaderFilter(value[i])._shader;
            if (o == null) continue;
            if (kept == null) kept = [];
            kept[i] = o;
        }
        _filterObjects = kept;
        if (status == 1) PlayerGlue.throwError(ArgumentError, 2005, "0", "Filter");
        if (status == 2) PlayerGlue.throwError(ArgumentError, 2004);
    }
    public native function get cacheAsBitmap():Boolean;
    public native function set cacheAsBitmap(value:Boolean):void;
    // Kept as a copy, handed out as a fresh Matrix; one that cannot be
    // inverted is refused (and clears the one before).
    public function get cacheAsBitmapMatrix():Matrix {
        var p:Array = cacheMatrixOf(this);
        return p == null ? null : new Matrix(p[0], p[1], p[2], p[3], p[4], p[5]);
    }
    public function set cacheAsBitmapMatrix(value:Matrix):void {
        if (value == null) setCacheMatrix(this, false, 1, 0, 0, 1, 0, 0);
        else if (!setCacheMatrix(this, true, value.a, value.b, value.c, value.d, value.tx, value.ty))
            PlayerGlue.throwError(ArgumentError, 2004);
    }
    // 0xRRGGBB, or -1 for none.
    private native function get backgroundCode():Number;
    private native function set backgroundCode(value:Number):void;
    public function get opaqueBackground():Object {
        var code:Number = backgroundCode;
        return code < 0 ? null : uint(code);
    }
    public function set opaqueBackground(value:Object):void {
        backgroundCode = value == null ? -1 : Number(int(value) & 0xffffff);
    }
    // Whole pixels; a negative size counts as 0.
    private native function readScrollRect():Rectangle;
    private native function writeScrollRect(on:Boolean, x:Number, y:Number, width:Number, height:Number):void;
    public function get scrollRect():Rectangle { return readScrollRect(); }
    public function set scrollRect(value:Rectangle):void {
        if (value == null) writeScrollRect(false, 0, 0, 0, 0);
        else writeScrollRect(true, value.x, value.y, value.width, value.height);
    }
    // Edges stored in twips (each to the nearest), read back in whole pixels.
    private native function readScale9Grid():Rectangle;
    private native function writeScale9Grid(on:Boolean, x:Number, y:Number, width:Number, height:Number):Boolean;
    public function get scale9Grid():Rectangle { return readScale9Grid(); }
    // Stored even when it cannot slice the content as it stands; that is refused.
    public function set scale9Grid(innerRectangle:Rectangle):void {
        if (innerRectangle == null) writeScale9Grid(false, 0, 0, 0, 0);
        else if (!writeScale9Grid(true, innerRectangle.x, innerRectangle.y, innerRectangle.width, innerRectangle.height))
            PlayerGlue.throwError(ArgumentError, 2004);
    }
    // A Shader composes the object with what lies below it: the blend mode
    // becomes "shader". The program takes the parameters' values of the
    // moment it is set.
    private native function attachBlendShader(shader:Object):Boolean;
    private var m_blendShader:Shader = null;
    public function set blendShader(value:Shader):void {
        if (value == null) PlayerGlue.throwError(TypeError, 2007, "blendShader");
        if (value.data == null) PlayerGlue.throwError(TypeError, 2007, "data");
        // A program that cannot run leaves the blend as it was.
        if (attachBlendShader(value)) m_blendShader = value;
    }

    // The pointer flags of the node (SObject::inputFlags), its tab index
    // and its focus-rectangle mode (-1 the stage's default, 0 off, 1 on).
    player_internal native function get inputBits():int;
    player_internal native function set inputBits(value:int):void;
    player_internal native function get tabSlot():int;
    player_internal native function set tabSlot(value:int):void;
    player_internal native function get focusMode():int;
    player_internal native function set focusMode(value:int):void;

    // The node's transforms for Transform: matrix elements a, b, c, d, tx,
    // ty (pixels) and colour transform multipliers r, g, b, a then offsets,
    // its own or concatenated up to the stage.
    player_internal native function matrixPart(concatenated:Boolean, index:int):Number;
    player_internal native function setMatrixParts(a:Number, b:Number, c:Number, d:Number, tx:Number, ty:Number):void;
    player_internal native function colorPart(concatenated:Boolean, index:int):Number;
    player_internal native function setColorParts(rm:Number, gm:Number, bm:Number, am:Number,
                                                  ro:Number, go:Number, bo:Number, ao:Number):void;
    // The bounds on the stage in whole pixels.
    player_internal native function pixelRect():Rectangle;
    public function get transform():Transform { return new Transform(this); }
    public function set transform(value:Transform):void {
        if (value == null) PlayerGlue.throwError(TypeError, 2007, "transform");
        // A 3D source gives its 3D matrix (a copy), a 2D one its matrix and
        // its own perspective projection, when it has one.
        var m3:Matrix3D = value.matrix3D;
        if (m3 != null) {
            transform.matrix3D = m3.clone();
        } else {
            transform.matrix = value.matrix;
            copyProjection(value.m_target);
        }
        transform.colorTransform = value.colorTransform;
    }

    // ---- 3D ----------------------------------------------------------------
    // The Matrix3D bound to the node's 3D transform (Transform.matrix3D).
    player_internal var m_matrix3D:Matrix3D = null;
    player_internal native function get3D(code:int):Number;
    player_internal native function set3D(code:int, value:Number):void;
    player_internal native function movieContext():int;
    player_internal native function is3DObject(chain:Boolean):Boolean;
    player_internal native function matrix3DPart(concatenated:Boolean, i:int):Number;
    player_internal native function take3DMatrix(m:Matrix3D):void;
    player_internal native function drop3DMatrix():void;
    player_internal native function hasProjection():Boolean;
    player_internal native function projectionPart(k:int):Number;
    player_internal native function setProjection(fieldOfView:Number, centreX:Number, centreY:Number):void;
    player_internal native function makeProjection(on:Boolean):void;
    player_internal native function copyProjection(from:DisplayObject):void;
    player_internal native function localToStagePart(x:Number, y:Number, z:Number, k:int):Number;
    player_internal native function stageToPlanePart(x:Number, y:Number, k:int):Number;
    // A bound Matrix3D reads the node's values again after a property change.
    player_internal function refresh3D():void {
        if (m_matrix3D != null) m_matrix3D.pullFrom(this);
    }
    public function get z():Number { return get3D(22); }
    public function set z(value:Number):void { set3D(22, value); refresh3D(); }
    public function get rotationX():Number { return get3D(23); }
    public function set rotationX(value:Number):void { set3D(23, value); refresh3D(); }
    public function get rotationY():Number { return get3D(24); }
    public function set rotationY(value:Number):void { set3D(24, value); refresh3D(); }
    public function get rotationZ():Number { return get3D(25); }
    public function set rotationZ(value:Number):void { set3D(25, value); refresh3D(); }
    public function get scaleZ():Number { return get3D(26); }
    public function set scaleZ(value:Number):void { set3D(26, value); refresh3D(); }
    // Through the perspective in effect; null where the point shows nowhere
    // (on or behind the camera). An object without 3D properties of its own
    // gives (0, 0).
    public function local3DToGlobal(point3d:Vector3D):Point {
        if (point3d == null) PlayerGlue.throwError(TypeError, 2007, "position");
        if (!is3DObject(false)) return new Point(0, 0);
        return projectToStage(point3d);
    }
    private function projectToStage(point3d:Vector3D):Point {
        var x:Number = localToStagePart(point3d.x, point3d.y, point3d.z, 0);
        if (isNaN(x)) return null;
        return new Point(x, localToStagePart(point3d.x, point3d.y, point3d.z, 1));
    }
    // The point of the object's plane (z = 0) under the stage point; null
    // when the plane shows nowhere there.
    public function globalToLocal3D(point:Point):Vector3D {
        if (point == null) PlayerGlue.throwError(TypeError, 2007, "point");
        if (!is3DObject(false)) PlayerGlue.throwError(ArgumentError, 2004);
        var x:Number = stageToPlanePart(point.x, point.y, 0);
        if (isNaN(x)) return null;
        return new Vector3D(x, stageToPlanePart(point.x, point.y, 1), 0, 1);
    }

    // The child list of the node (containers use these).
    player_internal native function childCount():int;
    player_internal native function childAt(index:int):DisplayObject;
    // The first child with a script object whose name is this one, or null.
    player_internal native function childNamed(name:String):DisplayObject;
    player_internal native function childIndex(child:DisplayObject):int;
    player_internal native function insertChild(child:DisplayObject, index:int):void;
    player_internal native function unlinkChild(child:DisplayObject):void;
    player_internal native function swapChildNodes(index1:int, index2:int):void;
    // The objects under a stage point inside this one, back to front.
    player_internal native function objectsUnder(x:Number, y:Number):Array;
    // One drawing call on the node's command list (see Graphics).
    player_internal native function drawOp(op:int, a:Number, b:Number, c:Number, d:Number, e:Number, f:Number):void;

    override player_internal function flowParent():EventDispatcher { return parentUnchecked; }
}

public class InteractiveObject extends DisplayObject {
    private var m_tabEnabled:Boolean = false;
    private var m_tabEnabledSet:Boolean = false;

    public function InteractiveObject() {}

    public function get mouseEnabled():Boolean { return (inputBits & 1) != 0; }
    public function set mouseEnabled(value:Boolean):void { inputFlag(1, value); }
    public function get mouseChildren():Boolean { return (inputBits & 2) != 0; }
    public function set mouseChildren(value:Boolean):void { inputFlag(2, value); }
    public function get doubleClickEnabled():Boolean { return (inputBits & 8) != 0; }
    public function set doubleClickEnabled(value:Boolean):void { inputFlag(8, value); }

    private function inputFlag(bit:int, on:Boolean):void {
        inputBits = on ? (inputBits | bit) : (inputBits & ~bit);
    }

    // Until a script sets it: false, for a sprite its buttonMode.
    public function get tabEnabled():Boolean { return m_tabEnabledSet ? m_tabEnabled : tabEnabledDefault(); }
    player_internal function tabEnabledDefault():Boolean { return false; }
    public function set tabEnabled(value:Boolean):void {
        var before:Boolean = tabEnabled;
        m_tabEnabled = value;
        m_tabEnabledSet = true;
        // The tab order reads it from the node (32 on, 64 off).
        inputBits = (inputBits & ~96) | (value ? 32 : 64);
        if (before != value) dispatchEvent(new Event("tabEnabledChange", true));
    }

    public function get tabIndex():int { return tabSlot; }
    public function set tabIndex(index:int):void {
        if (index < -1) PlayerGlue.throwError(RangeError, 2027, "tabIndex", index);
        if (index == tabSlot) return;
        tabSlot = index;
        dispatchEvent(new Event("tabIndexChange", true));
    }

    // null: the stage's default; true: drawn; anything else: not drawn.
    public function get focusRect():Object {
        var mode:int = focusMode;
        return mode < 0 ? null : mode == 1;
    }
    public function set focusRect(value:Object):void {
        focusMode = value == null ? -1 : (value === true ? 1 : 0);
    }

    // Kept for the host's menu; anything but a menu (or null) is a TypeError.
    private var m_contextMenu:NativeMenu = null;
    public function get contextMenu():NativeMenu { return m_contextMenu; }
    public function set contextMenu(cm:NativeMenu):void { m_contextMenu = cm; }

    // A text field asks for the keyboard by taking edits, not by this flag.
    public function get needsSoftKeyboard():Boolean { return (inputBits & 128) != 0; }
    public function set needsSoftKeyboard(value:Boolean):void {
        if (this is TextField) return;
        inputFlag(128, value);
    }
    // Stage coordinates the stage keeps visible above the keyboard (null:
    // the object's bounds).
    private var m_keyboardArea:Rectangle = null;
    public function get softKeyboardInputAreaOfInterest():Rectangle { return m_keyboardArea; }
    public function set softKeyboardInputAreaOfInterest(value:Rectangle):void { m_keyboardArea = value; }
    public function requestSoftKeyboard():Boolean { return requestSoftKeyboardFor(this); }

    // Kept as given, for assistive technology (none is active here).
    private var m_accessibilityImplementation:Object = null;
    public function get accessibilityImplementation():Object { return m_accessibilityImplementation; }
    public function set accessibilityImplementation(value:Object):void { m_accessibilityImplementation = value; }
}

public class DisplayObjectContainer extends InteractiveObject {
    public function DisplayObjectContainer() {}

    public function get numChildren():int { return childCount(); }

    // Every object under the stage point inside this container, back to
    // front, leaving out those of movies the running code may not script.
    public function getObjectsUnderPoint(point:Point):Array {
        if (point == null) PlayerGlue.throwError(TypeError, 2007, "point");
        var all:Array = objectsUnder(point.x, point.y);
        var out:Array = [];
        for (var i:int = 0; i < all.length; i++)
            if (accessibleUnder(all[i])) out.push(all[i]);
        return out;
    }
    public function areInaccessibleObjectsUnderPoint(point:Point):Boolean {
        if (point == null) PlayerGlue.throwError(TypeError, 2007, "point");
        var all:Array = objectsUnder(point.x, point.y);
        for (var i:int = 0; i < all.length; i++)
            if (!accessibleUnder(all[i])) return true;
        return false;
    }
    private static function accessibleUnder(d:DisplayObject):Boolean {
        var running:int = PlayerGlue.currentContext();
        var target:int = contextOfObject(d);
        return running == target || PlayerGlue.canAccess(running, target);
    }
    public function get textSnapshot():TextSnapshot { return TextSnapshot.of(this); }

    // True until set; a change is announced with "tabChildrenChange".
    private var m_tabChildren:Boolean = true;
    public function get tabChildren():Boolean {
        if (this is TextLine && playerSwitch(kTextLineNoTabChildren)) return false;
        return m_tabChildren;
    }
    public function set tabChildren(enable:Boolean):void {
        if (enable == m_tabChildren) return;
        m_tabChildren = enable;
        inputBits = enable ? (inputBits & ~256) : (inputBits | 256);
        dispatchEvent(new Event("tabChildrenChange", true));
    }

    public function addChild(child:DisplayObject):DisplayObject {
        if (child == null) PlayerGlue.throwError(TypeError, 2007, "child");
        return addChildAt(child, child.parentUnchecked === this ? numChildren - 1 : numChildren);
    }

    // Everything is checked before anything moves, so a failed call leaves
    // both the old and the new parent as they were.
    // The checks go in this order: the child, a placed legacy movie, the
    // index, the ancestors.
    public function addChildAt(child:DisplayObject, index:int):DisplayObject {
        if (child == null) PlayerGlue.throwError(TypeError, 2007, "child");
        if (child === this) PlayerGlue.throwError(ArgumentError, 2024);
        // A loaded legacy movie stays where its loader put it.
        if (child is AVM1Movie && child.parentUnchecked != null && PlayerGlue.rootInfo().m_swfVersion > 9)
            PlayerGlue.throwError(ArgumentError, 2180);
        var count:int = numChildren;
        if (index != 0 && (index < 0 || index > count)) PlayerGlue.throwError(RangeError, 2006);
        if (child is Stage) PlayerGlue.throwError(ArgumentError, 2150);
        if (hasAncestor(child)) PlayerGlue.throwError(ArgumentError, 2150);
        if (child.parentUnchecked === this) {
            // A move within the list sends no removal, but the addition
            // events go out as for any insertion. The count itself puts it
            // last.
            insertChild(child, index < count ? index : count - 1);
        } else {
            if (child.parentUnchecked != null) child.parentUnchecked.removeChild(child);
            // A listener of the removal may have changed this list.
            if (index > numChildren) index = numChildren;
            insertChild(child, index);
        }
        child.dispatchEvent(new Event(Event.ADDED, true));
        if (child.parentUnchecked === this && stage != null) PlayerGlue.stageSubtree(child, Event.ADDED_TO_STAGE);
        return child;
    }

    public function removeChild(child:DisplayObject):DisplayObject {
        if (child == null) PlayerGlue.throwError(TypeError, 2007, "child");
        if (child.parentUnchecked !== this) PlayerGlue.throwError(ArgumentError, 2025);
        // A listener of the removal that removes the child again is refused.
        if (child.m_removing) PlayerGlue.throwError(Error, 2094);
        // The events go out while the child still hangs here.
        child.m_removing = true;
        try {
            child.dispatchEvent(new Event(Event.REMOVED, true));
            if (stage != null) PlayerGlue.stageSubtree(child, Event.REMOVED_FROM_STAGE);
        } finally {
            child.m_removing = false;
        }
        if (child.parentUnchecked === this) unlinkChild(child);
        return child;
    }

    public function removeChildAt(index:int):DisplayObject {
        var child:DisplayObject = childInRange(index);
        if (child == null) return null;
        checkChildAccess(child, "removeChildAt");
        return removeChild(child);
    }

    // Children from beginIndex to endIndex (inclusive; by default all from
    // beginIndex on), removed first to last with their events. Only an end
    // given past the last child is out of range.
    public function removeChildren(beginIndex:int = 0, endIndex:int = 0x7fffffff):void {
        if (beginIndex < 0 || endIndex < 0 || endIndex < beginIndex) PlayerGlue.throwError(RangeError, 2006);
        var count:int = numChildren;
        if (endIndex != 0x7fffffff && endIndex > count - 1) PlayerGlue.throwError(RangeError, 2006);
        var doomed:Array = [];
        for (var i:int = beginIndex; i < count && i <= endIndex; i++) doomed.push(childAt(i));
        for (var k:int = 0; k < doomed.length; k++) {
            var c:DisplayObject = doomed[k];
            // A listener of an earlier removal may have moved it already.
            if (c != null && c.parentUnchecked === this) removeChild(c);
        }
    }

    public function getChildAt(index:int):DisplayObject {
        var child:DisplayObject = childInRange(index);
        if (child != null) checkChildAccess(child, "getChildAt");
        return child;
    }

    // The child at the index (RangeError 2006 outside the list), unchecked.
    player_internal function childInRange(index:int):DisplayObject {
        // The count itself, not the stage's owner-checked numChildren.
        if (index < 0 || index >= childCount()) PlayerGlue.throwError(RangeError, 2006);
        return childAt(index);
    }

    // A child of a movie the running code may not script is refused
    // (SecurityError 2047 naming the member).
    player_internal function checkChildAccess(child:DisplayObject, member:String):void {
        var target:int = child.movieContext();
        // An object in no movie yet was made by script and is nobody's.
        if (target == -2) return;
        var running:int = PlayerGlue.currentContext();
        if (running == target || PlayerGlue.canAccess(running, target)) return;
        PlayerGlue.throwError(SecurityError, 2047, member, PlayerGlue.urlOfContext(running), PlayerGlue.urlOfContext(target));
    }

    // The first child with the name, or null.
    public function getChildByName(name:String):DisplayObject {
        if (name == null) PlayerGlue.throwError(TypeError, 2007, "name");
        // Compared natively: a long child list costs no name text per child.
        var c:DisplayObject = childNamed(name);
        if (c != null) checkChildAccess(c, "getChildByName");
        return c;
    }

    public function getChildIndex(child:DisplayObject):int {
        if (child == null) PlayerGlue.throwError(TypeError, 2007, "child");
        var at:int = childIndex(child);
        if (at < 0) PlayerGlue.throwError(ArgumentError, 2025);
        return at;
    }

    public function setChildIndex(child:DisplayObject, index:int):void {
        if (child == null) PlayerGlue.throwError(TypeError, 2007, "child");
        if (index < 0 || index >= numChildren) PlayerGlue.throwError(RangeError, 2006);
        getChildIndex(child);
        insertChild(child, index);
    }

    public function swapChildren(child1:DisplayObject, child2:DisplayObject):void {
        swapChildrenAt(getChildIndex(child1), getChildIndex(child2));
    }

    public function swapChildrenAt(index1:int, index2:int):void {
        childInRange(index1);
        childInRange(index2);
        swapChildNodes(index1, index2);
    }

    public function contains(child:DisplayObject):Boolean {
        if (child == null) PlayerGlue.throwError(TypeError, 2007, "child");
        for (var d:DisplayObject = child; d != null; d = d.parentUnchecked)
            if (d === this) return true;
        return false;
    }

    // A copy: listeners may change the list while a caller walks it. A
    // child without a script side (its class is no display object) is left
    // out: it hears nothing.
    player_internal function childList():Array {
        var out:Array = [];
        var count:int = numChildren;
        for (var i:int = 0; i < count; i++) {
            var child:DisplayObject = childAt(i);
            if (child != null) out.push(child);
        }
        return out;
    }
}

// The stage focus: set (with its focus events) when assign is true; answers
// the focused object.
[native("player_stageFocus")]
internal native function stageFocus(object:*, assign:Boolean):DisplayObject;
[native("player_requestSoftKeyboard")]
internal native function requestSoftKeyboardFor(object:*):Boolean;
// 0-3: the keyboard's rectangle (x, y, width, height), 4: its change count.
[native("player_softKeyboardFact")]
internal native function softKeyboardFact(what:int):Number;
// 0, 1: the pointer's last x and y in stage pixels (0 without stage input).
[native("player_pointerFact")]
internal native function pointerFact(what:int):Number;

// The orientation the platform's view controller keeps: 0 the interface's,
// 1 the device's (null: no controller, the stage keeps its own).
[native("stage_orientationFact")]
internal native function orientationFact(what:int):String;
// With set, turns auto-orientation on or off first; -1 without a controller.
[native("stage_autoOrients")]
internal native function autoOrientsSwitch(on:Boolean, set:Boolean):int;
[native("stage_setOrientation")]
internal native function requestOrientation(name:String):Boolean;
[native("stage_setAspectRatio")]
internal native function requestAspectRatio(name:String):void;

[native("player_startTouchDrag")]
internal native function startTouchDragNative(sprite:*, id:int, lockCenter:Boolean, bounded:Boolean,
                                              x0:Number, y0:Number, x1:Number, y1:Number):void;
[native("player_stopTouchDrag")]
internal native function stopTouchDragNative(id:int):void;
[native("player_startDrag")]
internal native function startDragNative(sprite:*, lockCenter:Boolean, bounded:Boolean,
                                         x0:Number, y0:Number, x1:Number, y1:Number):void;
[native("player_stopDrag")]
internal native function stopDragNative():void;
[native("player_dropTarget")]
internal native function dropTargetOf(sprite:*):DisplayObject;
[native("player_hitAreaChanged")]
internal native function hitAreaChanged(sprite:*):void;
[native("player_soundMixPart")]
internal native function soundMixPart(sprite:*, part:int):int;
[native("player_setSoundMix")]
internal native function setSoundMix(sprite:*, volume:int, leftToLeft:int, leftToRight:int, rightToRight:int,
                                     rightToLeft:int):void;
[native("player_cacheMatrix")]
internal native function cacheMatrixOf(object:*):Array;
[native("player_setCacheMatrix")]
internal native function setCacheMatrix(object:*, on:Boolean, a:Number, b:Number, c:Number, d:Number,
                                        tx:Number, ty:Number):Boolean;

public class Sprite extends DisplayObjectContainer {
    private var m_graphics:Graphics = null;
    public function Sprite() {}
    public function get graphics():Graphics {
        if (m_graphics == null) m_graphics = Graphics.of(this);
        return m_graphics;
    }

    // A touch point the player does not track drags nothing.
    public function startTouchDrag(touchPointID:int, lockCenter:Boolean = false, bounds:Rectangle = null):void {
        if (bounds == null) startTouchDragNative(this, touchPointID, lockCenter, false, 0, 0, 0, 0);
        else startTouchDragNative(this, touchPointID, lockCenter, true, bounds.x, bounds.y,
                                  bounds.x + bounds.width, bounds.y + bounds.height);
    }
    public function stopTouchDrag(touchPointID:int):void { stopTouchDragNative(touchPointID); }

    // The pointer drags the sprite until stopDrag; bounds in the parent's
    // pixels.
    public function startDrag(lockCenter:Boolean = false, bounds:Rectangle = null):void {
        if (bounds == null) startDragNative(this, lockCenter, false, 0, 0, 0, 0);
        else startDragNative(this, lockCenter, true, bounds.x, bounds.y,
                             bounds.x + bounds.width, bounds.y + bounds.height);
    }
    public function stopDrag():void { stopDragNative(); }
    // What lay under the sprite when its drag last moved or ended.
    public function get dropTarget():DisplayObject { return dropTargetOf(this); }

    // The object the pointer tests in place of the sprite (null: itself),
    // wherever it stands and whether it is shown or not.
    public function get hitArea():Sprite { return m_hitArea as Sprite; }
    public function set hitArea(value:Sprite):void {
        m_hitArea = value;
        hitAreaChanged(this);
    }

    // The sound mix of the sprite, in whole hundredths (volume, leftToLeft,
    // leftToRight, rightToRight, rightToLeft): its timeline's, or, for a
    // sprite made by script, its display node's; both reach the mixer.
    public function get soundTransform():SoundTransform {
        var mix:Array = [];
        for (var i:int = 0; i < 5; i++) mix.push(soundMixPart(this, i));
        return SoundTransform.transformOfHundredths(mix);
    }
    public function set soundTransform(value:SoundTransform):void {
        if (value == null) PlayerGlue.throwError(TypeError, 2007, "soundTransform");
        var mix:Array = SoundTransform.hundredthsOf(value);
        setSoundMix(this, mix[0], mix[1], mix[2], mix[3], mix[4]);
    }

    override player_internal function tabEnabledDefault():Boolean { return buttonMode; }

    public function get buttonMode():Boolean { return (inputBits & 4) != 0; }
    public function set buttonMode(value:Boolean):void { inputBits = value ? (inputBits | 4) : (inputBits & ~4); }
    public function get useHandCursor():Boolean { return (inputBits & 16) != 0; }
    public function set useHandCursor(value:Boolean):void { inputBits = value ? (inputBits | 16) : (inputBits & ~16); }
}

public class Shape extends DisplayObject {
    private var m_graphics:Graphics = null;
    public function Shape() {}
    public function get graphics():Graphics {
        if (m_graphics == null) m_graphics = Graphics.of(this);
        return m_graphics;
    }
}

// The clip's timeline, by operation (see player_clipTimeline); -1 when the
// clip has none.
[native("player_clipTimeline")]
internal native function clipTimeline(clip:*, op:int, frame:int, label:String):int;
[native("player_clipLabel")]
internal native function clipLabel(clip:*):String;
[native("player_clipScenes")]
internal native function clipScenes(clip:*, labels:Boolean):Array;
[native("player_clipFrameLabel")]
internal native function clipFrameLabel(clip:*, frame:int):String;

public dynamic class MovieClip extends Sprite {
    private var m_frameScripts:Array = [];
    player_internal var m_currentFrame:int = 1;
    // The frame whose script ran last: a frame's script runs once on arrival,
    // not again on every tick that finds the timeline still there.
    player_internal var m_scriptFrame:int = 0;
    private var m_enabled:Boolean = true;
    private var m_trackAsMenu:Boolean = false;
    // While one of this clip's frame scripts runs its gotos are held back:
    // the last one (one-based frame, op 4 stop or 5 play) is done once the
    // script has returned.
    private var m_inFrameScript:Boolean = false;
    private var m_hasPending:Boolean = false;
    private var m_pendingFrame:int = 0;
    private var m_pendingOp:int = 0;

    public function MovieClip() {}

    // The timeline's frame counted from 1 over the whole timeline.
    player_internal function get absoluteFrame():int {
        var f:int = clipTimeline(this, 0, 0, null);
        return f >= 0 ? f : m_currentFrame;
    }

    // Scenes as (name, first frame, frame count) triples, frames zero-based:
    // the movie's scene data, else one nameless scene of every frame.
    private function sceneList():Array {
        var list:Array = clipScenes(this, false);
        return list != null && list.length > 0 ? list : null;
    }
    // The index (in triples) of the scene holding the zero-based frame.
    private static function sceneAt(list:Array, frame:int):int {
        var at:int = 0;
        for (var i:int = 0; i < list.length; i += 3)
            if (int(list[i + 1]) <= frame) at = i;
        return at;
    }
    private function get sceneStart():int {
        var list:Array = sceneList();
        return list == null ? 0 : int(list[sceneAt(list, absoluteFrame - 1) + 1]);
    }

    // Counted from 1 at the first frame of the current scene.
    public function get currentFrame():int { return absoluteFrame - sceneStart; }
    public function get totalFrames():int {
        var n:int = clipTimeline(this, 1, 0, null);
        return n >= 0 ? n : 1;
    }
    // A movie's main timeline counts the frames whose tags have arrived;
    // any other clip is all there.
    public function get framesLoaded():int {
        var n:int = clipTimeline(this, 8, 0, null);
        return n >= 0 ? n : totalFrames;
    }
    // The last label at or before the current frame.
    public function get currentLabel():String {
        var labels:Array = clipScenes(this, true);
        if (labels == null) return clipLabel(this);
        var now:int = absoluteFrame - 1;
        var out:String = null;
        for (var i:int = 0; i < labels.length; i += 2)
            if (int(labels[i]) <= now) out = labels[i + 1];
        return out;
    }
    // The label on exactly the current frame.
    public function get currentFrameLabel():String { return clipFrameLabel(this, absoluteFrame); }
    public function get isPlaying():Boolean { return totalFrames >= 2 && clipTimeline(this, 7, 0, null) == 1; }

    public function get scenes():Array {
        var list:Array = sceneList();
        var out:Array = [];
        var n:int = list == null ? 1 : list.length / 3;
        for (var i:int = 0; i < n; i++) out.push(makeScene(i));
        return out;
    }
    public function get currentScene():Scene {
        var list:Array = sceneList();
        return makeScene(list == null ? 0 : sceneAt(list, absoluteFrame - 1) / 3);
    }
    // The labels of the current scene.
    public function get currentLabels():Array { return currentScene.labels; }
    private function makeScene(index:int):Scene {
        var list:Array = sceneList();
        var labels:Array = [];
        var data:Array = clipScenes(this, true);
        if (list == null) {
            if (index != 0) return null;
            // No scene data: the labels of the timeline's own tags.
            var total:int = totalFrames;
            for (var f:int = 1; f <= total; f++) {
                var l:String = clipFrameLabel(this, f);
                if (l != null) labels.push(boundLabel(l, f, 0));
            }
            return new Scene("", labels, total);
        }
        var start:int = int(list[index * 3 + 1]);
        var count:int = int(list[index * 3 + 2]);
        if (data != null)
            for (var i:int = 0; i < data.length; i += 2) {
                var at:int = int(data[i]);
                if (at >= start && at < start + count) labels.push(boundLabel(data[i + 1], at - start + 1, start));
            }
        return new Scene(list[index * 3], labels, count);
    }

    // A label that hears "frameLabel" when this clip reaches its frame.
    private function boundLabel(name:String, frame:int, sceneStart:int):FrameLabel {
        var label:FrameLabel = new FrameLabel(name, frame);
        label.bindTo(this, sceneStart);
        return label;
    }

    public function play():void { clipTimeline(this, 2, 0, null); }
    public function stop():void { clipTimeline(this, 3, 0, null); }
    public function gotoAndPlay(frame:Object, scene:String = null):void { go(frame, scene, 5); }
    public function gotoAndStop(frame:Object, scene:String = null):void { go(frame, scene, 4); }
    // Past either end the clip stays where it is, stopped.
    public function nextFrame():void { seek(absoluteFrame + 1, 4); }
    public function prevFrame():void { seek(absoluteFrame - 1, 4); }
    // The first frame of the next (previous) scene, or of this one at the
    // end (start) of the list, and play.
    public function nextScene():void { toScene(1); }
    public function prevScene():void { toScene(-1); }
    private function toScene(step:int):void {
        var list:Array = sceneList();
        if (list == null) { seek(1, 5); return; }
        var at:int = sceneAt(list, absoluteFrame - 1) + step * 3;
        if (at < 0 || at >= list.length) at -= step * 3;
        seek(int(list[at + 1]) + 1, 5);
    }

    // A decimal integer with optional sign and white space around it, else
    // NaN.
    private static function strictInteger(text:String):Number {
        var i:int = 0, n:int = text.length;
        while (i < n && isSpace(text.AS3::charCodeAt(i))) i++;
        while (n > i && isSpace(text.AS3::charCodeAt(n - 1))) n--;
        var first:int = i;
        if (i < n && (text.AS3::charCodeAt(i) == 0x2B || text.AS3::charCodeAt(i) == 0x2D)) i++;
        if (i == n) return NaN;
        for (; i < n; i++) {
            var c:int = text.AS3::charCodeAt(i);
            if (c < 0x30 || c > 0x39) return NaN;
        }
        return Number(text.AS3::substring(first, n));
    }

    private static function isSpace(c:int):Boolean { return c == 0x20 || (c >= 0x09 && c <= 0x0D); }

    // The frame is counted in the scene given (or the current one); a
    // string that is not a whole number is a label of that scene.
    private function go(frame:Object, scene:String, op:int):void {
        var list:Array = sceneList();
        var base:int = 0;
        var sceneIndex:int = 0;
        if (scene != null) {
            sceneIndex = -1;
            if (list != null)
                for (var i:int = 0; i < list.length; i += 3)
                    if (list[i] == scene) { sceneIndex = i; break; }
            if (sceneIndex < 0) PlayerGlue.throwError(ArgumentError, 2108, scene);
            base = int(list[sceneIndex + 1]);
        } else if (list != null) {
            sceneIndex = sceneAt(list, absoluteFrame - 1);
            base = int(list[sceneIndex + 1]);
        }
        var target:int;
        var number:Number = frame is int ? Number(frame) : strictInteger(String(frame));
        if (!isNaN(number)) {
            target = base + int(number);
        } else if (list != null) {
            var label:String = String(frame);
            var labels:Array = clipScenes(this, true);
            var start:int = int(list[sceneIndex + 1]);
            var end:int = start + int(list[sceneIndex + 2]);
            target = 0;
            if (labels != null)
                for (var k:int = 0; k < labels.length; k += 2)
                    if (labels[k + 1] == label && int(labels[k]) >= start && int(labels[k]) < end) {
                        target = int(labels[k]) + 1;
                        break;
                    }
            if (target == 0) PlayerGlue.throwError(ArgumentError, 2109, label, list[sceneIndex]);
        } else {
            // The timeline's own label tags, from the base on (a clip
            // without a timeline of its own, made by script, has none).
            target = clipTimeline(this, 6, base + 1, String(frame));
            // An unknown label is refused when the running code's level
            // asks for it; older content goes to the first frame.
            if (target <= 0) {
                if (playerSwitch(kUnknownLabelRefused)) PlayerGlue.throwError(ArgumentError, 2109, String(frame), String(frame));
                target = 1;
            }
        }
        seek(target, op);
    }

    // To the one-based frame of the whole timeline (op 4 stop, 5 play); the
    // new frame's script runs before the call returns.
    private function seek(target:int, op:int):void {
        if (m_inFrameScript) {
            m_hasPending = true;
            m_pendingFrame = target;
            m_pendingOp = op;
            return;
        }
        var before:int = absoluteFrame;
        if (clipTimeline(this, op, target, null) < 0) return;
        // A clip that left its frame runs the script of the frame it comes
        // to, even one it already ran earlier in this pass.
        if (absoluteFrame != before) m_scriptFrame = 0;
        // From SWF 10 on the frame reached is built and its scripts run
        // before the call returns: the player's queued actions run now
        // (older content runs them in the frame's own pass).
        clipTimeline(this, 10, 0, null);
    }

    // Pairs of (zero-based frame, function); a null function clears the frame.
    public function addFrameScript(...pairs):void {
        if (pairs.length < 2 || (pairs.length & 1) != 0)
            PlayerGlue.throwError(ArgumentError, 2001, pairs.length, pairs.length + 1);
        for (var i:int = 0; i + 1 < pairs.length; i += 2) {
            var frame:int = int(pairs[i]);
            if (frame < 0) continue;
            m_frameScripts[frame] = pairs[i + 1] as Function;
        }
        // A script for the frame the clip is on runs in this frame.
        var now:int = absoluteFrame;
        if (hasFrameScript(now)) {
            m_scriptFrame = 0;
            clipTimeline(this, 9, now, null);
        }
    }

    player_internal function hasFrameScript(frame:int):Boolean {
        return m_frameScripts[frame - 1] is Function;
    }

    // Runs the script of a one-based frame, with the clip as receiver.
    // A goto it makes waits until it returns; a script that throws drops
    // its goto and stops the clip.
    player_internal function runFrameScript(frame:int):void {
        m_currentFrame = frame;
        var f:Function = m_frameScripts[frame - 1] as Function;
        if (f == null) return;
        var outer:Boolean = m_inFrameScript;
        m_inFrameScript = true;
        try {
            f.call(this);
        } catch (e:*) {
            // The clip stops; a goto the script made before it threw is
            // still done, once the error has been reported.
            clipTimeline(this, 3, 0, null);
            throw e;
        } finally {
            m_inFrameScript = outer;
        }
        if (!outer) flushPendingGoto();
    }

    player_internal function flushPendingGoto():void {
        if (!m_hasPending) return;
        m_hasPending = false;
        seek(m_pendingFrame, m_pendingOp);
    }

    public function get enabled():Boolean { return m_enabled; }
    public function set enabled(value:Boolean):void { m_enabled = value; }
    public function get trackAsMenu():Boolean { return m_trackAsMenu; }
    public function set trackAsMenu(value:Boolean):void { m_trackAsMenu = value; }
}

// A scene of a movie clip: its name, its labels (frames counted from the
// scene's first) and its length.
public final class Scene {
    private var m_name:String;
    private var m_labels:Array;
    private var m_numFrames:int;
    public function Scene(name:String, labels:Array, numFrames:int) {
        m_name = name;
        m_labels = labels;
        m_numFrames = numFrames;
    }
    public function get name():String { return m_name; }
    public function get labels():Array { return m_labels; }
    public function get numFrames():int { return m_numFrames; }
}

// A label of a clip's scene. The clip's labels (from its scenes) know the
// clip, weakly, and the scene's first frame: each frame the player sends
// "frameLabel" to those with listeners whose frame the clip is on.
public final class FrameLabel extends EventDispatcher {
    private var m_name:String;
    private var m_frame:int;
    private var m_clip:Dictionary = null;
    private var m_sceneStart:int = 0;
    public function FrameLabel(name:String, frame:int) {
        m_name = name;
        m_frame = frame;
    }
    public function get name():String { return m_name; }
    public function get frame():int { return m_frame; }

    player_internal function bindTo(clip:MovieClip, sceneStart:int):void {
        m_clip = new Dictionary(true);
        m_clip[clip] = true;
        m_sceneStart = sceneStart;
    }
    // True when the clip it belongs to is on its frame.
    player_internal function reached():Boolean {
        for (var k:Object in m_clip) {
            var clip:MovieClip = k as MovieClip;
            if (clip != null && clip.absoluteFrame == m_frame + m_sceneStart) return true;
        }
        return false;
    }
}

[native("player_stageFact")]
internal native function stageFact(what:int):Number;
// The player's stage layout word (scale mode and alignment): flags >= 0
// stores them; the answer is the word now, -1 without a player.
[native("player_stageLayout")]
internal native function stageLayout(flags:int):int;
[native("player_stageSetFrameRate")]
internal native function stageSetFrameRate(rate:Number):void;
// The quality word (level in bits 0-2, automatic 3, best 4, linear 5):
// word >= 0 stores it; -1 without a player.
[native("player_stageQuality")]
internal native function stageQuality(word:int):int;
// 0 the focus rectangle, 1 the default context menu: value >= 0 stores it;
// the answer is 0 or 1, -1 without a player.
[native("player_stageFlag")]
internal native function stageFlag(which:int, value:int):int;
[native("player_stageColor")]
internal native function stageColor(write:Boolean, rgb:Number):Number;
// 0 normal, 1 full screen, 2 interactive full screen.
[native("player_stageDisplayState")]
internal native function stageDisplayState():int;
// 0 when done, else the id of the SecurityError.
[native("player_stageSetDisplayState")]
internal native function stageSetDisplayState(code:int):int;
// 0 and 1 the screen's size in pixels, 2 whether full screen is allowed,
// 3 whether interactive full screen still is.
[native("player_stageScreenFact")]
internal native function stageScreenFact(what:int):Number;
[native("player_stageInvalidate")]
internal native function stageInvalidate():void;
[native("player_stageSourceRect")]
internal native function stageSourceRect(write:Boolean, given:Boolean, x:Number, y:Number, w:Number, h:Number):*;

// The stage: the root movie's frame rate and nominal size, the scale mode
// and the alignment (its flag word: low 4 bits the scale mode, bit 4 left,
// bit 5 right, bit 6 top, bit 7 bottom), quality, colour, focus and full
// screen. What belongs to the root movie is for code that may script it.
public class Stage extends DisplayObjectContainer {
    private static const SCALE_MODES:Array = ["showAll", "noBorder", "exactFit", "noScale"];
    private static const DISPLAY_STATES:Array = ["normal", "fullScreen", "fullScreenInteractive"];
    // Quality names (upper case) and their words.
    private static const QUALITY_NAMES:Array = ["LOW", "MEDIUM", "HIGH", "AUTOLOW", "AUTOMEDIUM", "AUTOHIGH", "BEST",
                                                "8X8", "16X16", "8X8LINEAR", "16X16LINEAR"];
    private static const QUALITY_WORDS:Array = [0, 1, 2, 8, 9, 10, 18, 19, 20, 51, 52];
    private static const ORIENTATIONS:Array = ["default", "rotatedLeft", "rotatedRight", "upsideDown"];
    private static const ASPECT_RATIOS:Array = ["portrait", "landscape", "any"];
    public static const kInvalidParamError:uint = 2004;
    private var m_flags:int = 0;
    private var m_quality:int = 2;
    private var m_focusRect:Boolean = true;
    private var m_showMenu:Boolean = true;
    private var m_color:uint = 0xffffffff;
    private var m_orientation:String = "default";
    private var m_autoOrients:Boolean = false;

    // The one stage the glue hands out, however it was first reached.
    public function Stage() {
        if (PlayerGlue.theStage == null) PlayerGlue.theStage = this;
    }

    // The next render sends "render" to the display objects that listen
    // for it (and whose movie this code may script, and it theirs).
    public function invalidate():void {
        PlayerGlue.requestRender();
        stageInvalidate();
    }

    // The object keys go to (null: the stage itself).
    public function get focus():InteractiveObject { return stageFocus(null, false) as InteractiveObject; }
    public function set focus(newFocus:InteractiveObject):void { stageFocus(newFocus, true); }

    // The area the soft keyboard covers (all zero while it is down): one
    // object until the keyboard moves.
    private var m_keyboardRect:Rectangle = new Rectangle();
    private var m_keyboardStamp:Number = 0;
    public function get softKeyboardRect():Rectangle {
        var stamp:Number = softKeyboardFact(4);
        if (stamp != m_keyboardStamp) {
            m_keyboardStamp = stamp;
            m_keyboardRect = new Rectangle(softKeyboardFact(0), softKeyboardFact(1), softKeyboardFact(2),
                                           softKeyboardFact(3));
        }
        return m_keyboardRect;
    }

    public function get frameRate():Number {
        var rate:Number = stageFact(0);
        return rate >= 0 ? rate : 0;
    }
    // Clamped to 0.01 ... 1000 (NaN, not above 0, is 0.01); the frame clock
    // restarts at the new rate.
    public function set frameRate(value:Number):void {
        requireOwnerPermissions();
        stageSetFrameRate(value > 0 ? value : 0.01);
    }

    // A stage names no constructor, and keeps none written to it.
    public function get constructor():* { return null; }
    public function set constructor(value:*):void {}

    // Content from version 10 on sees the movie's nominal size; 0 without one.
    public function get stageWidth():int { requireOwnerPermissions(); return nominal(1); }
    public function get stageHeight():int { requireOwnerPermissions(); return nominal(2); }
    // This host does not resize its window for content: sizes are checked
    // and dropped.
    public function set stageWidth(value:int):void { requireOwnerPermissions(); }
    public function set stageHeight(value:int):void { requireOwnerPermissions(); }

    // The stage belongs to the root movie: its layout is for code that may
    // script that movie (SecurityError 2070 otherwise).
    private function requireOwnerPermissions():void {
        var running:int = PlayerGlue.currentContext();
        if (running != -1 && !PlayerGlue.canAccess(running, -1))
            PlayerGlue.throwError(SecurityError, 2070, PlayerGlue.urlOfContext(running), PlayerGlue.urlOfContext(-1));
    }

    private function nominal(what:int):int {
        var v:Number = stageFact(what);
        return v > 0 ? int(v) : 0;
    }

    // The player's word when there is one; the stage keeps its own copy
    // otherwise.
    private function get flags():int {
        var word:int = stageLayout(-1);
        if (word >= 0) m_flags = word & 0xff;
        return m_flags;
    }
    private function set flags(value:int):void {
        if (value == flags) return;
        m_flags = value;
        stageLayout(value);
    }

    public function get scaleMode():String {
        requireOwnerPermissions();
        var code:int = flags & 15;
        if (code >= SCALE_MODES.length) PlayerGlue.throwError(ArgumentError, 2008, "scaleMode");
        return SCALE_MODES[code];
    }
    public function set scaleMode(value:String):void {
        requireOwnerPermissions();
        if (value == null) PlayerGlue.throwError(TypeError, 2007, "scaleMode");
        var code:int = SCALE_MODES.indexOf(value);
        if (code < 0) PlayerGlue.throwError(ArgumentError, 2008, "scaleMode");
        flags = (flags & ~15) | code;
    }

    public function get align():String {
        requireOwnerPermissions();
        var word:int = flags;
        var out:String = "";
        if (word & 64) out += "T";
        if (word & 128) out += "B";
        if (word & 16) out += "L";
        if (word & 32) out += "R";
        return out;
    }
    // Letters in any case and order; others are ignored.
    public function set align(value:String):void {
        requireOwnerPermissions();
        if (value == null) PlayerGlue.throwError(TypeError, 2007, "align");
        var bits:int = 0;
        for (var i:int = 0; i < value.length; i++) {
            var unit:int = value.AS3::charCodeAt(i);
            if (unit >= 0x61) unit -= 0x20;
            if (unit == 0x4C) bits |= 16;
            else if (unit == 0x54) bits |= 64;
            else if (unit == 0x52) bits |= 32;
            else if (unit == 0x42) bits |= 128;
        }
        flags = (flags & 15) | bits;
    }

    // The level names the quality; the automatic and linear bits are not
    // reported.
    public function get quality():String {
        requireOwnerPermissions();
        var word:int = stageQuality(-1);
        if (word >= 0) m_quality = word;
        switch (m_quality & 7) {
        case 0: return "LOW";
        case 1: return "MEDIUM";
        case 2: return (m_quality & 16) ? "BEST" : "HIGH";
        case 3: return "8X8";
        case 4: return "16X16";
        }
        return "HIGH";
    }
    // Names in any case; an unknown name changes nothing.
    public function set quality(value:String):void {
        requireOwnerPermissions();
        if (value == null) PlayerGlue.throwError(TypeError, 2007, "quality");
        var at:int = QUALITY_NAMES.indexOf(value.AS3::toUpperCase());
        if (at < 0) return;
        m_quality = int(QUALITY_WORDS[at]);
        stageQuality(m_quality);
    }

    public function get stageFocusRect():Boolean {
        requireOwnerPermissions();
        var v:int = stageFlag(0, -1);
        if (v >= 0) m_focusRect = v != 0;
        return m_focusRect;
    }
    public function set stageFocusRect(on:Boolean):void {
        requireOwnerPermissions();
        m_focusRect = on;
        stageFlag(0, on ? 1 : 0);
    }

    public function get showDefaultContextMenu():Boolean {
        requireOwnerPermissions();
        var v:int = stageFlag(1, -1);
        if (v >= 0) m_showMenu = v != 0;
        return m_showMenu;
    }
    public function set showDefaultContextMenu(on:Boolean):void {
        requireOwnerPermissions();
        m_showMenu = on;
        stageFlag(1, on ? 1 : 0);
    }

    public function get color():uint {
        var v:Number = stageColor(false, 0);
        if (v >= 0) m_color = uint(v);
        return m_color;
    }
    // Always opaque, and above the colour the movie set.
    public function set color(value:uint):void {
        requireOwnerPermissions();
        m_color = value | 0xff000000;
        stageColor(true, value);
    }

    public function get displayState():String {
        requireOwnerPermissions();
        return DISPLAY_STATES[stageDisplayState()];
    }
    public function set displayState(value:String):void {
        requireOwnerPermissions();
        if (value == null) PlayerGlue.throwError(TypeError, 2007, "displayState");
        var code:int = DISPLAY_STATES.indexOf(value);
        if (code < 0) PlayerGlue.throwError(ArgumentError, 2008, "displayState");
        var before:int = stageDisplayState();
        var refused:int = stageSetDisplayState(code);
        if (refused != 0) PlayerGlue.throwError(SecurityError, refused);
        // The host tells of a change into or out of full screen (not of one
        // between the two full-screen kinds), and never as interactive.
        var now:int = stageDisplayState();
        if ((now != 0) != (before != 0))
            dispatchEvent(new FullScreenEvent(FullScreenEvent.FULL_SCREEN, false, false, now != 0, false));
    }

    public function get fullScreenSourceRect():Rectangle {
        requireOwnerPermissions();
        var r:Array = stageSourceRect(false, false, 0, 0, 0, 0) as Array;
        return r == null ? null : new Rectangle(r[0], r[1], r[2], r[3]);
    }
    // Null, or a negative size, shows the whole stage.
    public function set fullScreenSourceRect(value:Rectangle):void {
        requireOwnerPermissions();
        if (value == null) stageSourceRect(true, false, 0, 0, 0, 0);
        else stageSourceRect(true, true, value.x, value.y, value.width, value.height);
    }

    public function get fullScreenWidth():uint { requireOwnerPermissions(); return uint(stageScreenFact(0)); }
    public function get fullScreenHeight():uint { requireOwnerPermissions(); return uint(stageScreenFact(1)); }
    public function get allowsFullScreen():Boolean { return stageScreenFact(2) != 0; }
    public function get allowsFullScreenInteractive():Boolean { return stageScreenFact(3) != 0; }

    // The pointer is never locked on this device.
    public function get mouseLock():Boolean { requireOwnerPermissions(); return false; }
    public function set mouseLock(value:Boolean):void {
        requireOwnerPermissions();
        PlayerGlue.throwError(Error, 3708);
    }

    public function get colorCorrection():String { return null; }
    public function set colorCorrection(value:String):void {}
    public function get colorCorrectionSupport():String { return "notSupported"; }
    public function get wmodeGPU():Boolean { return false; }
    public function get contentsScaleFactor():Number { return 1; }
    public function get displayContextInfo():String { return null; }
    // The application's first window, made when first asked for from what
    // the start set down (none when the host made no window).
    private var m_nativeWindow:NativeWindow = null;
    public function get nativeWindow():NativeWindow {
        if (m_nativeWindow == null && PlayerGlue.initialWindowTitle != null)
            m_nativeWindow = NativeWindow.initialWindow(this, PlayerGlue.initialWindowTitle);
        return m_nativeWindow;
    }

    // Orientation: the platform's view controller answers and turns the
    // interface; without one the stage keeps what content set.
    public static function get supportsOrientationChange():Boolean { return true; }
    public function get orientation():String {
        var o:String = orientationFact(0);
        return o != null ? o : m_orientation;
    }
    public function get deviceOrientation():String {
        var o:String = orientationFact(1);
        return o != null ? o : "unknown";
    }
    public function get autoOrients():Boolean {
        var on:int = autoOrientsSwitch(false, false);
        return on >= 0 ? on == 1 : m_autoOrients;
    }
    public function set autoOrients(value:Boolean):void {
        m_autoOrients = value;
        autoOrientsSwitch(value, true);
    }
    public function get supportedOrientations():Vector.<String> {
        var out:Vector.<String> = new Vector.<String>();
        for (var i:int = 0; i < ORIENTATIONS.length; i++) out.push(ORIENTATIONS[i]);
        return out;
    }
    public function setOrientation(newOrientation:String):void {
        if (ORIENTATIONS.indexOf(newOrientation) < 0) PlayerGlue.throwError(ArgumentError, 2004);
        if (!requestOrientation(newOrientation)) m_orientation = newOrientation;
    }
    public function setAspectRatio(newAspectRatio:String):void {
        if (ASPECT_RATIOS.indexOf(newAspectRatio) < 0) PlayerGlue.throwError(ArgumentError, 2004);
        requestAspectRatio(newAspectRatio);
    }

    // Children of other movies are theirs: removing or swapping one needs
    // access to its movie (SecurityError 2047).
    override public function removeChildAt(index:int):DisplayObject {
        var child:DisplayObject = childInRange(index);
        if (child == null) return null;
        checkChildAccess(child, "Stage.removeChildAt");
        return removeChild(child);
    }
    override public function swapChildrenAt(index1:int, index2:int):void {
        var a:DisplayObject = childInRange(index1);
        if (a == null) return;
        checkChildAccess(a, "Stage.swapChildrenAt");
        var b:DisplayObject = childInRange(index2);
        if (b == null) return;
        checkChildAccess(b, "Stage.swapChildrenAt");
        super.swapChildrenAt(index1, index2);
    }

    override public function addChild(child:DisplayObject):DisplayObject {
        requireOwnerPermissions();
        return super.addChild(child);
    }
    override public function addChildAt(child:DisplayObject, index:int):DisplayObject {
        requireOwnerPermissions();
        return super.addChildAt(child, index);
    }
    override public function setChildIndex(child:DisplayObject, index:int):void {
        requireOwnerPermissions();
        super.setChildIndex(child, index);
    }
    override public function addEventListener(type:String, listener:Function, useCapture:Boolean = false, priority:int = 0, useWeakReference:Boolean = false):void {
        requireOwnerPermissions();
        super.addEventListener(type, listener, useCapture, priority, useWeakReference);
        // The stage videos' availability is told once the view has laid
        // them out: before the next render.
        if (type == "stageVideoAvailability") {
            stageVideos;
            PlayerGlue.videoAvailabilityPending = true;
            stageInvalidate();
        }
    }
    override public function dispatchEvent(event:Event):Boolean {
        requireOwnerPermissions();
        return super.dispatchEvent(event);
    }
    override public function get numChildren():int { requireOwnerPermissions(); return super.numChildren; }
    override public function get mouseChildren():Boolean { requireOwnerPermissions(); return super.mouseChildren; }
    override public function set mouseChildren(value:Boolean):void { requireOwnerPermissions(); super.mouseChildren = value; }
    override public function get width():Number { requireOwnerPermissions(); return super.width; }
    override public function get height():Number { requireOwnerPermissions(); return super.height; }

    // Display properties the stage does not have (IllegalOperationError 2071).
    private static function notOnStage():void { PlayerGlue.throwError(IllegalOperationError, 2071); }
    override public function get name():String { return super.name; }
    override public function set name(value:String):void { notOnStage(); }
    override public function get mask():DisplayObject { return super.mask; }
    override public function set mask(value:DisplayObject):void { notOnStage(); }
    override public function get visible():Boolean { return super.visible; }
    override public function set visible(value:Boolean):void { notOnStage(); }
    override public function get x():Number { return super.x; }
    override public function set x(value:Number):void { notOnStage(); }
    override public function get y():Number { return super.y; }
    override public function set y(value:Number):void { notOnStage(); }
    override public function get z():Number { return super.z; }
    override public function set z(value:Number):void { notOnStage(); }
    override public function get scaleX():Number { return super.scaleX; }
    override public function set scaleX(value:Number):void { notOnStage(); }
    override public function get scaleY():Number { return super.scaleY; }
    override public function set scaleY(value:Number):void { notOnStage(); }
    override public function get scaleZ():Number { return super.scaleZ; }
    override public function set scaleZ(value:Number):void { notOnStage(); }
    override public function get rotation():Number { return super.rotation; }
    override public function set rotation(value:Number):void { notOnStage(); }
    override public function get rotationX():Number { return super.rotationX; }
    override public function set rotationX(value:Number):void { notOnStage(); }
    override public function get rotationY():Number { return super.rotationY; }
    override public function set rotationY(value:Number):void { notOnStage(); }
    override public function get rotationZ():Number { return super.rotationZ; }
    override public function set rotationZ(value:Number):void { notOnStage(); }
    override public function get alpha():Number { return super.alpha; }
    override public function set alpha(value:Number):void { notOnStage(); }
    override public function get cacheAsBitmap():Boolean { return super.cacheAsBitmap; }
    override public function set cacheAsBitmap(value:Boolean):void { notOnStage(); }
    override public function get opaqueBackground():Object { return super.opaqueBackground; }
    override public function set opaqueBackground(value:Object):void { notOnStage(); }
    override public function get scrollRect():Rectangle { return super.scrollRect; }
    override public function set scrollRect(value:Rectangle):void { notOnStage(); }
    override public function get filters():Array { return super.filters; }
    override public function set filters(value:Array):void { notOnStage(); }
    override public function get blendMode():String { return super.blendMode; }
    override public function set blendMode(value:String):void { notOnStage(); }
    override public function get transform():Transform { return super.transform; }
    override public function set transform(value:Transform):void { notOnStage(); }
    override public function get accessibilityProperties():AccessibilityProperties { return super.accessibilityProperties; }
    override public function set accessibilityProperties(value:AccessibilityProperties):void { notOnStage(); }
    override public function get tabEnabled():Boolean { return super.tabEnabled; }
    override public function set tabEnabled(value:Boolean):void { notOnStage(); }
    override public function get tabIndex():int { return super.tabIndex; }
    override public function set tabIndex(index:int):void { notOnStage(); }
    override public function get focusRect():Object { return super.focusRect; }
    override public function set focusRect(value:Object):void { notOnStage(); }
    override public function get mouseEnabled():Boolean { return super.mouseEnabled; }
    override public function set mouseEnabled(value:Boolean):void { notOnStage(); }
    override public function set width(value:Number):void { notOnStage(); }
    override public function set height(value:Number):void { notOnStage(); }
    override public function get contextMenu():NativeMenu { return super.contextMenu; }
    override public function set contextMenu(cm:NativeMenu):void { notOnStage(); }
    override public function get textSnapshot():TextSnapshot { notOnStage(); return null; }
    override public function get scale9Grid():Rectangle { return super.scale9Grid; }
    override public function set scale9Grid(innerRectangle:Rectangle):void { notOnStage(); }
    override public function get accessibilityImplementation():Object { return super.accessibilityImplementation; }
    override public function set accessibilityImplementation(value:Object):void { notOnStage(); }
    override public function get tabChildren():Boolean { requireOwnerPermissions(); return super.tabChildren; }
    override public function set tabChildren(enable:Boolean):void { requireOwnerPermissions(); super.tabChildren = enable; }

    // The video planes of the view, as many as the device offers (one
    // vector for as long as the planes stay).
    private var m_stageVideos:Vector.<StageVideo> = null;
    public function get stageVideos():Vector.<StageVideo> {
        requireOwnerPermissions();
        if (m_stageVideos == null) {
            m_stageVideos = new Vector.<StageVideo>();
            for (var n:int = planeCount(); n > 0; n--) m_stageVideos.push(new StageVideo());
            for (var i:int = 0; i < m_stageVideos.length; i++) m_stageVideos[i].position = i;
        }
        return m_stageVideos;
    }
    // One Stage3D, made on first use; without a GPU it never gets a context.
    private var m_stage3Ds:Vector.<Stage3D> = null;
    public function get stage3Ds():Vector.<Stage3D> {
        requireOwnerPermissions();
        if (m_stage3Ds == null) {
            m_stage3Ds = new Vector.<Stage3D>();
            var layer:Stage3D = new Stage3D();
            layer.owner = this;
            m_stage3Ds.push(layer);
        }
        return m_stage3Ds;
    }

    // The focus moves to the object (null: none) as keys move it from the
    // direction given ("top", "bottom" or "none", else ArgumentError 2004).
    public function assignFocus(objectToFocus:InteractiveObject, direction:String):void {
        if (direction != FocusDirection.TOP && direction != FocusDirection.BOTTOM && direction != FocusDirection.NONE)
            PlayerGlue.throwError(ArgumentError, 2004);
        stageFocus(objectToFocus, true);
    }
    // Whether the focused object belongs to a movie this code may not script.
    public function isFocusInaccessible():Boolean {
        var f:DisplayObject = stageFocus(null, false);
        if (f == null) return false;
        var running:int = PlayerGlue.currentContext();
        var target:int = contextOfObject(f);
        return running != target && !PlayerGlue.canAccess(running, target);
    }
}

// The stage's GPU layer. A context request is accepted (with its checks)
// and answered on the next timer phase: "context3DCreate" with a context
// when the host gives one (a view in the direct render mode), else "error"
// 3702 and context3D stays null.
public class Stage3D extends EventDispatcher {
    private static const RENDER_MODES:Object = {"auto": 0, "software": 1, "opengl": 2, "directx9": 3,
                                                "directx10": 6, "opengles2": 4, "empty": 23};
    private static const PROFILES:Object = {"baseline": 0, "baselineConstrained": 1};
    private var m_x:Number = 0;
    private var m_y:Number = 0;
    private var m_visible:Boolean = true;
    // The pending request (mode, profile, the requesting code's context),
    // served by m_service; null when none waits.
    private var m_service:Timer = null;
    private var m_mode:int = 0;
    private var m_profile:int = 0;
    private var m_requester:int = -1;
    private var m_checks:int = 0;
    public function Stage3D() {}
    public function get x():Number { return m_x; }
    public function set x(value:Number):void {
        if (value === m_x) return;
        m_x = placed(m_x, value);
        place();
        checkConstrainedBounds();
    }
    public function get y():Number { return m_y; }
    public function set y(value:Number):void {
        if (value === m_y) return;
        m_y = placed(m_y, value);
        place();
        checkConstrainedBounds();
    }
    // The index in stage.stage3Ds: the stacking order of the layers.
    internal var slot:int = 0;
    // The stage this layer belongs to (its bounds bound a constrained context).
    internal var owner:Stage = null;
    // A context of the constrained profile must lie within the stage while
    // the layer is visible: its bounds run from the position over the
    // configured back buffer (none: the position alone).
    private function checkConstrainedBounds():void {
        if (m_context == null || !m_visible || m_context.player_internal::profile != 1) return;
        var left:Number = m_x, top:Number = m_y;
        var right:Number = m_x + m_context.player_internal::backBufferWidth;
        var bottom:Number = m_y + m_context.player_internal::backBufferHeight;
        var stageRight:int = owner == null ? 0 : owner.stageWidth;
        var stageBottom:int = owner == null ? 0 : owner.stageHeight;
        if (left >= 0 && right <= stageRight && top >= 0 && bottom <= stageBottom) return;
        PlayerGlue.throwError(Error, 3723, String(int(left)), String(int(top)), String(int(right)), String(int(bottom)),
                              "0", "0", String(stageRight), String(stageBottom));
    }
    private function place():void {
        if (m_context != null) m_context.player_internal::place(slot, m_x, m_y, m_visible);
    }
    // The same value is never refused; NaN and values outside -8192..8191 are.
    private static function placed(old:Number, value:Number):Number {
        if (value === old) return old;
        if (isNaN(value) || value < -8192 || value > 8191) PlayerGlue.throwError(ArgumentError, 2006);
        return value;
    }
    public function get visible():Boolean { return m_visible; }
    public function set visible(value:Boolean):void { m_visible = value; place(); }
    private var m_context:Context3D = null;
    public function get context3D():Context3D { return m_context; }

    public function requestContext3D(context3DRenderMode:String = "auto", profile:String = "baseline"):void {
        if (!hasEventListener("context3DCreate")) PlayerGlue.throwError(ArgumentError, 3688);
        var mode:int = lookUp(RENDER_MODES, context3DRenderMode, "renderMode");
        var level:int = profile == null ? 0 : lookUp(PROFILES, profile, "profile");
        var requester:int = PlayerGlue.currentContext();
        if (m_service != null) {
            // The same request again stands; another one while it waits cannot be served.
            if (mode != m_mode || level != m_profile || requester != m_requester) PlayerGlue.throwError(ArgumentError, 3685);
            Context3D.player_internal::recordRequest(mode, level);
            return;
        }
        m_mode = mode;
        m_profile = level;
        m_requester = requester;
        m_checks = Context3D.player_internal::requestChecks();
        startService();
        // A live context goes at once: the new one comes with the service.
        if (m_context != null) {
            m_context.player_internal::onDisposed = null;
            m_context.dispose();
            m_context = null;
        }
        Context3D.player_internal::recordRequest(mode, level);
    }
    private function startService():void {
        m_service = Timer.paced(0, 1);
        m_service.addEventListener(TimerEvent.TIMER, serve);
        m_service.start();
    }
    // The context was disposed: it is dropped, and with a listener still
    // there the same request is served again.
    private function contextDisposed():void {
        m_context = null;
        if (m_service == null && hasEventListener("context3DCreate")) startService();
    }
    private static function lookUp(table:Object, name:String, argument:String):int {
        if (name == null) PlayerGlue.throwError(TypeError, 2007, argument);
        if (!table.hasOwnProperty(name)) PlayerGlue.throwError(ArgumentError, 2008, argument);
        return table[name];
    }
    // Only the modes auto, opengl and opengles2 can get a GPU context, and
    // only when the host makes one.
    private function serve(e:TimerEvent):void {
        if (e.target != m_service) return;
        m_service = null;
        if (m_context != null) {
            m_context.player_internal::onDisposed = null;
            m_context.dispose();
        }
        m_context = m_mode == 0 || m_mode == 2 || m_mode == 4 ? Context3D.player_internal::make(m_profile, m_checks) : null;
        if (m_context != null) {
            m_context.player_internal::onDisposed = contextDisposed;
            m_context.player_internal::onConfigured = checkConstrainedBounds;
            place();
            dispatchEvent(new Event("context3DCreate"));
            return;
        }
        dispatchEvent(new ErrorEvent(ErrorEvent.ERROR, false, false, "Error #3702: Context3D not available.", 3702));
    }
}

// The stage's enumerations.
public final class StageAlign {
    public static const TOP:String = "T";
    public static const LEFT:String = "L";
    public static const BOTTOM:String = "B";
    public static const RIGHT:String = "R";
    public static const TOP_LEFT:String = "TL";
    public static const TOP_RIGHT:String = "TR";
    public static const BOTTOM_LEFT:String = "BL";
    public static const BOTTOM_RIGHT:String = "BR";
}

public final class StageQuality {
    public static const LOW:String = "low";
    public static const MEDIUM:String = "medium";
    public static const HIGH:String = "high";
    public static const BEST:String = "best";
    public static const HIGH_8X8:String = "8x8";
    public static const HIGH_8X8_LINEAR:String = "8x8linear";
    public static const HIGH_16X16:String = "16x16";
    public static const HIGH_16X16_LINEAR:String = "16x16linear";
}

public final class StageScaleMode {
    public static const SHOW_ALL:String = "showAll";
    public static const NO_BORDER:String = "noBorder";
    public static const EXACT_FIT:String = "exactFit";
    public static const NO_SCALE:String = "noScale";
}

public final class StageDisplayState {
    public static const NORMAL:String = "normal";
    public static const FULL_SCREEN:String = "fullScreen";
    public static const FULL_SCREEN_INTERACTIVE:String = "fullScreenInteractive";
}

public final class StageOrientation {
    public static const DEFAULT:String = "default";
    public static const ROTATED_LEFT:String = "rotatedLeft";
    public static const ROTATED_RIGHT:String = "rotatedRight";
    public static const UPSIDE_DOWN:String = "upsideDown";
    public static const UNKNOWN:String = "unknown";
}

public final class StageAspectRatio {
    public static const PORTRAIT:String = "portrait";
    public static const LANDSCAPE:String = "landscape";
    public static const ANY:String = "any";
}

public final class FocusDirection {
    public static const TOP:String = "top";
    public static const BOTTOM:String = "bottom";
    public static const NONE:String = "none";
}

}


// A video plane of the stage, behind the display list: the platform video
// player shows the NetStream attached to it (movie files and live stream
// playlists of a connection made to null), or it shows a camera. Planes
// stack by depth, then in the order of the stage's list.
package tevix.media {

import tevix.display.Shape;
import tevix.events.Event;
import tevix.events.EventDispatcher;
import tevix.events.PlayerGlue;
import tevix.events.StageVideoEvent;
import tevix.events.player_internal;
import tevix.geom.Point;
import tevix.geom.Rectangle;
import tevix.net.NetStream;

use namespace player_internal;

[native("geom_runningSwfVersion")]
internal native function planeSwfVersion():int;
[native("sv_showPlane")]
internal native function showPlane(plane:int, position:int, depth:int, source:Object, x:Number, y:Number,
                                   width:Number, height:Number, panX:Number, panY:Number, zoomX:Number,
                                   zoomY:Number):void;
[native("sv_pictureSize")]
internal native function planePictureSize(plane:int, height:Boolean):int;

public class StageVideo extends EventDispatcher {
    private var m_left:Number = 0, m_top:Number = 0, m_right:Number = 0, m_bottom:Number = 0;
    private var m_panX:Number = 0, m_panY:Number = 0;
    private var m_zoomX:Number = 1, m_zoomY:Number = 1;
    private var m_depth:int = 0;
    private var m_stream:NetStream = null;
    private var m_camera:Object = null;
    private var m_colorSpaces:Vector.<String> = null;
    // Counts the changes that ask the view for a new layout of its planes.
    player_internal var layoutChanges:int = 0;
    // The plane's number, and its place in the stage's list (planes of one
    // depth stack in list order).
    private var m_plane:int;
    player_internal var position:int = 0;
    private static var s_planes:int = 0;
    // Planes showing a camera, refreshed each frame with its pictures.
    private static var s_cameraPlanes:Array = [];
    private static var s_frames:Shape = null;
    private var m_cameraShown:Boolean = false;

    public function StageVideo() { m_plane = ++s_planes; }

    // ArgumentError before SWF 13, RangeError from it on.
    private static function bad(id:int):void {
        PlayerGlue.throwError(planeSwfVersion() < 13 ? ArgumentError : RangeError, id);
    }
    private static function finite(v:Number):Boolean { return !isNaN(v) && v != Infinity && v != -Infinity; }

    public function get viewPort():Rectangle { return new Rectangle(m_left, m_top, m_right - m_left, m_bottom - m_top); }
    public function set viewPort(rect:Rectangle):void {
        if (rect == null) PlayerGlue.throwError(TypeError, 2007, "rect");
        if (!finite(rect.x) || !finite(rect.y) || !finite(rect.width) || !finite(rect.height)) bad(2004);
        if (rect.x < -8192 || rect.x > 8191 || rect.y < -8192 || rect.y > 8191 || rect.width > 8191 || rect.height > 8191)
            bad(2006);
        if (rect.width < 0 || rect.height < 0) bad(2004);
        var r:Number = rect.x + rect.width, b:Number = rect.y + rect.height;
        if (rect.x == m_left && rect.y == m_top && r == m_right && b == m_bottom) return;
        m_left = rect.x; m_top = rect.y; m_right = r; m_bottom = b;
        layoutChanges++;
        refresh();
    }

    public function get pan():Point { return new Point(m_panX, m_panY); }
    public function set pan(point:Point):void {
        if (point == null) PlayerGlue.throwError(TypeError, 2007, "pan");
        if (!finite(point.x) || !finite(point.y)) bad(2004);
        if (point.x < -1 || point.x > 1 || point.y < -1 || point.y > 1) bad(2006);
        if (point.x == m_panX && point.y == m_panY) return;
        m_panX = point.x; m_panY = point.y;
        layoutChanges++;
        refresh();
    }

    public function get zoom():Point { return new Point(m_zoomX, m_zoomY); }
    public function set zoom(point:Point):void {
        if (point == null) PlayerGlue.throwError(TypeError, 2007, "zoom");
        if (!finite(point.x) || !finite(point.y)) bad(2004);
        if (point.x < 1 || point.x > 16 || point.y < 1 || point.y > 16) bad(2006);
        if (point.x == m_zoomX && point.y == m_zoomY) return;
        m_zoomX = point.x; m_zoomY = point.y;
        layoutChanges++;
        refresh();
    }

    public function get depth():int { return m_depth; }
    public function set depth(value:int):void {
        if (value == m_depth) return;
        m_depth = value;
        layoutChanges++;
        refresh();
    }

    // The size the platform player reported for the attached stream, else
    // the size of the stream's decoded picture shown; for a camera, the
    // size of the picture shown.
    public function get videoWidth():int { return sourceSize(0); }
    public function get videoHeight():int { return sourceSize(1); }
    private function sourceSize(i:int):int {
        if (m_stream == null && m_camera == null) return 0;
        var n:int = m_stream != null ? m_stream.platformVideoSize(i) : 0;
        return n != 0 ? n : planePictureSize(m_plane, i == 1);
    }

    // The colour spaces the view offers, in its order: one vector, filled
    // again on every read (what content changed in it does not stay).
    public function get colorSpaces():Vector.<String> {
        if (m_colorSpaces == null) m_colorSpaces = new Vector.<String>();
        var names:Array = ["BT.601", "BT.601 full range", "BT.709", "BT.709 full range", "SMP240M",
                           "SMP240M full range", "USFCC", "USFCC full range", "RGB"];
        m_colorSpaces.length = names.length;
        for (var i:int = 0; i < names.length; i++) m_colorSpaces[i] = names[i];
        return m_colorSpaces;
    }

    public function attachNetStream(netStream:NetStream):void {
        if (m_camera != null) showCamera(null);
        if (netStream == m_stream) return;
        if (m_stream != null && m_stream.m_stageVideo == this) m_stream.m_stageVideo = null;
        m_stream = netStream;
        if (netStream != null) netStream.m_stageVideo = this;
        refresh();
    }

    // The stage shows the stream's current picture in the viewport, under
    // the display list.
    player_internal function refresh():void {
        showPlane(m_plane, position, m_depth, m_stream != null ? m_stream : m_camera, m_left, m_top,
                  m_right - m_left, m_bottom - m_top, m_panX, m_panY, m_zoomX, m_zoomY);
    }

    // The camera's pictures in the viewport, as a stream's are.
    public function attachCamera(theCamera:Object):void {
        attachNetStream(null);
        showCamera(theCamera);
        refresh();
    }

    private function showCamera(camera:Object):void {
        m_camera = camera;
        m_cameraShown = false;
        var at:int = s_cameraPlanes.indexOf(this);
        if (camera != null && at < 0) s_cameraPlanes.push(this);
        if (camera == null && at >= 0) s_cameraPlanes.splice(at, 1);
        if (s_frames == null && s_cameraPlanes.length > 0) {
            s_frames = new Shape();
            s_frames.addEventListener(Event.ENTER_FRAME, refreshCameras);
        } else if (s_frames != null && s_cameraPlanes.length == 0) {
            s_frames.removeEventListener(Event.ENTER_FRAME, refreshCameras);
            s_frames = null;
        }
    }

    // Once the camera's first picture is on the plane, the plane tells its
    // render state: composed in software, from RGB pictures.
    private static function refreshCameras(e:Event):void {
        for each (var plane:StageVideo in s_cameraPlanes.concat()) {
            plane.refresh();
            if (!plane.m_cameraShown && plane.m_camera != null && planePictureSize(plane.m_plane, false) > 0) {
                plane.m_cameraShown = true;
                plane.renderState("software", "RGB", null);
            }
        }
    }

    player_internal function renderState(status:String, colorSpace:String, codecInfo:String):void {
        var e:StageVideoEvent = new StageVideoEvent(StageVideoEvent.RENDER_STATE, false, false, status, colorSpace);
        e.m_codecInfo = codecInfo;
        dispatchEvent(e);
    }
}

// The answers of a "stageVideoAvailability" event.
public final class StageVideoAvailability {
    public static const AVAILABLE:String = "available";
    public static const UNAVAILABLE:String = "unavailable";
}

}
