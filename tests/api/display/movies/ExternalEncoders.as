// The encoders and decoders of ExternalInterface's message format: members
// of the player's own namespace, which content cannot name, so the bridge
// test (external_encoders_test.cpp) runs this block as the player's code.
package {
import tevix.display.Sprite;
import tevix.events.player_internal;
import tevix.external.ExternalInterface;
import tevix.utils.getQualifiedClassName;

use namespace player_internal;

public class ExternalEncoders extends Sprite {
  public var shown:int = 7;
  public const hidden:int = 8;
  public function get readable():String { return "r"; }
  public function set writable(v:String):void {}
  public function method():void {}

  public function ExternalEncoders() {
    var i:int;
    var d:Date = new Date(1234);
    var lengthy:Object = {length: 2, 0: "a", 1: 5};
    var values:Array = ["a\"b&c<d>e'f", undefined, 1.5, -0, null, true, false, [1, "x", null], lengthy, d,
                        new Error("bad"), {k: "v"}, function():void {}];
    for (i = 0; i < values.length; i++)
      trace("xml", i, ExternalInterface._toXML(values[i]));
    trace("args", ExternalInterface._argumentsToXML([1, 2, 3], 1));
    ExternalInterface.marshallExceptions = true;
    trace("xml error", ExternalInterface._toXML(new Error("bad")));
    trace("js error", ExternalInterface._toJS(new Error("bad")));
    ExternalInterface.marshallExceptions = false;

    var js:Array = ["q\"u\no\rte\\", null, undefined, 3, true, new Date(99), [1, [2, "s"]], {a: 1}];
    for (i = 0; i < js.length; i++)
      trace("js", i, ExternalInterface._toJS(js[i]));
    trace("props", ExternalInterface._getPropNames(this).sort().join(","));
    var dyn:Object = {x: 1, f: function():void {}};
    trace("dynamic", ExternalInterface._getPropNames(dyn).join(","), ExternalInterface._getPropNames(5).length);
    trace("js object", ExternalInterface._toJS(dyn));

    var answers:Array = ["<number>5</number>", "<string>a &amp; b</string>", "<string></string>", "<true/>",
                         "<false/>", "<null/>", "<undefined/>", "<date>1234</date>", "<exception>oops</exception>",
                         "<class>tevix.display.Sprite</class>", "<other/>",
                         "<object><property id=\"a\"><number>1</number></property><property id=\"b\"><string>x</string></property></object>",
                         "<array><property id=\"0\"><true/></property><property id=\"2\"><number>3</number></property></array>"];
    for (i = 0; i < answers.length; i++) {
      var v:* = ExternalInterface._toAS(new XML(answers[i]));
      var shown:String = v is Array ? "[" + v.join("|") + "] length " + v.length
                       : (v != null && getQualifiedClassName(v) == "Object") ? "{a:" + v.a + ",b:" + v.b + "}"
                       : v is Date ? "date " + v.time : String(v);
      trace("as", i, typeof v, shown);
    }
    ExternalInterface.marshallExceptions = true;
    try {
      ExternalInterface._toAS(new XML("<exception>oops</exception>"));
    } catch (e:Error) {
      trace("thrown", getQualifiedClassName(e), e.message);
    }
    ExternalInterface.marshallExceptions = false;
    var request:String = "<invoke name=\"add\" returntype=\"xml\"><arguments><number>2</number><string>3</string></arguments></invoke>";
    trace("in xml", ExternalInterface._callIn(function(a:*, b:*):* { return a + b; }, request, null));
    trace("in js", ExternalInterface._callIn(function(a:*, b:*):* { return a + b; },
                                             request.replace("\"xml\"", "\"javascript\""), null));
    trace("in args", ExternalInterface._callIn(function(a:*, b:*):* { return [a, b]; }, null, [1, "z"]));
  }
}
}
new ExternalEncoders();
