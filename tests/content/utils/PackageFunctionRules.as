package {
// The package-level functions' rules: trace's separators, the multi-byte
// escapes (a broken escape is dropped with what it spoils), random bytes
// up to 1024, the definition lookup's errors and vector names, and the
// refusals of navigateToURL and sendToURL (a digest is IOError 2042 before
// anything is opened or sent).
import tevix.display.*;
import tevix.utils.*;
import tevix.crypto.generateRandomBytes;
import tevix.net.*;
import vexli.utils.*;
public class PackageFunctionRules extends Sprite {
  private function t(label:String, f:Function):void {
    try { trace(label + ": " + f()); } catch (e:Error) { trace(label + ": " + e.name + " " + e.errorID); }
  }
  public function PackageFunctionRules() {
    trace();
    trace(null, 1);
    t("escape", function():* { return escapeMultiByte("a b-c1\u00e9"); });
    t("escape null", function():* { return escapeMultiByte(null); });
    t("unescape %4G!", function():* { return unescapeMultiByte("%4G!"); });
    t("unescape %G1", function():* { return unescapeMultiByte("%G1"); });
    t("unescape ab%4", function():* { return unescapeMultiByte("ab%4"); });
    t("unescape ab%", function():* { return unescapeMultiByte("ab%"); });
    t("unescape %C3%A9x", function():* { return unescapeMultiByte("%C3%A9x"); });
    t("unescape null", function():* { return unescapeMultiByte(null); });
    t("random 0", function():* { return generateRandomBytes(0); });
    t("random 1024", function():* { return generateRandomBytes(1024).length; });
    t("random 1025", function():* { return generateRandomBytes(1025); });
    t("watson 1", function():* { return watson(1); });
    t("QzExecute", function():* { return QzExecute("x"); });
    t("QzEndCommand", function():* { return QzEndCommand(); });
    t("getTimer int", function():* { return getTimer() is int; });
    t("getDefinitionByName null", function():* { return getDefinitionByName(null); });
    t("getDefinitionByName nope", function():* { return getDefinitionByName("no.such.Thing"); });
    t("getDefinitionByName Vector.<int>", function():* { return getDefinitionByName("Vector.<int>") === Vector.<int>; });
    t("getDefinitionByName __AS3__.vec::Vector.<String>", function():* { return getDefinitionByName("__AS3__.vec::Vector.<String>") === Vector.<String>; });
    t("getDefinitionByName Foo>", function():* { return getDefinitionByName("abcdefghij>"); });
    t("navigate null", function():* { navigateToURL(null); return "ok"; });
    t("navigate digest", function():* { var r:URLRequest = new URLRequest("http://x/"); r.digest = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"; navigateToURL(r); return "ok"; });
    t("sendToURL digest", function():* { var r:URLRequest = new URLRequest("http://127.0.0.1:9/"); r.digest = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"; sendToURL(r); return "ok"; });
    t("navigate asfunction", function():* { navigateToURL(new URLRequest("asfunction:foo")); return "ok"; });
    t("sendToURL null", function():* { sendToURL(null); return "ok"; });
    t("blendMode opaque", function():* { var s:Sprite = new Sprite(); s.blendMode = "opaque"; return s.blendMode; });
    t("blendMode NORMAL", function():* { var s:Sprite = new Sprite(); s.blendMode = "NORMAL"; return s.blendMode; });
  }
}
}
