// Global definitions of the VM block: the builtin namespace, the global
// constants and the global functions. The functions are native.
package {

public namespace AS3 = "http://vexli.com/AS3/2006/builtin";

public const NaN:Number = 0 / 0;
public const Infinity:Number = 1 / 0;
public const undefined:* = void 0;

[native("escape")]
public native function escape(s:String = "undefined"):String;

[native("unescape")]
public native function unescape(s:String = "undefined"):String;

[native("encodeURI")]
public native function encodeURI(uri:String = "undefined"):String;

[native("encodeURIComponent")]
public native function encodeURIComponent(uri:String = "undefined"):String;

[native("decodeURI")]
public native function decodeURI(uri:String = "undefined"):String;

[native("decodeURIComponent")]
public native function decodeURIComponent(uri:String = "undefined"):String;

[native("isNaN")]
public native function isNaN(n:Number = NaN):Boolean;

[native("isFinite")]
public native function isFinite(n:Number = NaN):Boolean;

[native("parseInt")]
public native function parseInt(s:String = "NaN", radix:int = 0):Number;

[native("parseFloat")]
public native function parseFloat(str:String = "NaN"):Number;

[native("isXMLName")]
public native function isXMLName(str:* = undefined):Boolean;

// Reports compatibility switches of the calling code by bug number.
[native("bugzilla")]
public native function bugzilla(n:int):Boolean;

}
