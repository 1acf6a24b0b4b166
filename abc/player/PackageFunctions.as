// The script API's free functions that are not members of a class: opening
// and sending URLs, the multi-byte escapes, random bytes and the profiler,
// debugger and host-command switches.
package tevix.net {

import tevix.errors.IOError;
import tevix.events.PlayerGlue;
import tevix.events.player_internal;
import tevix.utils.ByteArray;

use namespace player_internal;

[native("net_networkingRefusal")]
internal native function networkingRefusal(api:String):Array;
[native("net_navigate")]
internal native function navigate(url:String, window:String, post:Boolean, bodyText:String, body:ByteArray,
                                  headerText:String, contentType:String, customHeaders:Boolean):Array;
[native("net_sendCheck")]
internal native function sendCheck(url:String, post:Boolean, bodyText:String, body:ByteArray, contentType:String):Array;

// Throws what a check answered: [kind, id, details...] (kind 1 SecurityError,
// 2 IOError); null passes.
internal function raiseRefusal(r:Array):void {
    if (r == null || r[0] == 0) return;
    PlayerGlue.throwError(r[0] == 2 ? IOError : SecurityError, r[1], r[2], r[3], r[4], r[5], r[6]);
}

// Opens the URL in a window: on this host the navigation is recorded and
// reported by the player, never opened in a browser.
public function navigateToURL(request:URLRequest, window:String = null):void {
    if (request == null) PlayerGlue.throwError(TypeError, 2007, "request");
    raiseRefusal(networkingRefusal("navigateToURL"));
    // A signed library load is no page to open.
    if (request.digest != null) PlayerGlue.throwError(IOError, 2042);
    var url:String = request.navigationUrl();
    var headers:Array = request.buildHeaders();
    var body:ByteArray = null;
    var bodyText:String = null;
    var post:Boolean = request.hasBody();
    if (post) {
        if (request.data is ByteArray) body = request.data as ByteArray;
        else bodyText = String(request.data);
    }
    var custom:Boolean = request.requestHeaders != null && request.requestHeaders.length > 0;
    raiseRefusal(navigate(url, window, post, bodyText, body, headers[0], request.contentType, custom));
}

// The URL checks of sendToURL; true when the request may go.
internal function sendAllowed(request:URLRequest):Boolean {
    var post:Boolean = request.hasBody();
    var body:ByteArray = post ? request.data as ByteArray : null;
    var bodyText:String = post && body == null ? String(request.data) : null;
    var r:Array = sendCheck(request.buildUrl(), post, bodyText, body, request.contentType);
    raiseRefusal(r);
    return r == null;
}

}

package tevix.utils {

import skarvel.describeType;
import skarvel.getQualifiedClassName;
import skarvel.getQualifiedSuperclassName;
import skarvel.TEVIX10_FLAGS;
import tevix.system.System;

[native("player_escapeMultiByte")]
internal native function escapeText(value:String, useCodePage:Boolean):String;
[native("player_unescapeMultiByte")]
internal native function unescapeText(value:String, useCodePage:Boolean):String;

// Every byte of the UTF-8 (or, with useCodePage, system code page) form
// that is not a letter or digit as %XX.
public function escapeMultiByte(value:String):String { return escapeText(value, System.useCodePage); }
public function unescapeMultiByte(value:String):String { return unescapeText(value, System.useCodePage); }

// The class alias of the value's class, or of its base class.
[native("player_getAliasName")]
internal native function getAliasName(value:*):String;

// Type description for content: the VM's describer with the flag set of
// the script API (everything but the instance-traits switch).
public function describeType(value:*):XML { return skarvel.describeType(value, skarvel.TEVIX10_FLAGS); }

// "pkg::Name" of the value's class ("int" for 5, "void" for undefined).
public function getQualifiedClassName(value:*):String { return skarvel.getQualifiedClassName(value); }

// The qualified name of the base class of the value's class; null for Object.
public function getQualifiedSuperclassName(value:*):String { return skarvel.getQualifiedSuperclassName(value); }

}

package tevix.crypto {

import tevix.utils.ByteArray;

[native("player_generateRandomBytes")]
public native function generateRandomBytes(numberRandomBytes:uint):ByteArray;

}

package tevix.profiler {

// Profiling has no effect in this player.
public function profile(on:Boolean):void {}

// Outlines the regions each frame redraws over the stage, in the colour
// given (made opaque).
[native("player_showRedrawRegions")]
public native function showRedrawRegions(on:Boolean, color:uint = 0xFF0000):void;

}

package {

// Whether the running code has the compatibility switch of that number on;
// 3109405 is the only switch it answers for.
[native("player_watson")]
public native function watson(n:Number):Boolean;

}

package tevix.debugger {

[native("player_enterDebugger")]
public native function enterDebugger():void;

}

package vexli.utils {

import tevix.errors.IllegalOperationError;
import tevix.events.PlayerGlue;
import tevix.events.player_internal;

use namespace player_internal;

public function QzExecute(... args):void { PlayerGlue.throwError(IllegalOperationError, 2013); }
public function QzEndCommand(... args):void { PlayerGlue.throwError(IllegalOperationError, 2013); }

}
