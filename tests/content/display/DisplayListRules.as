// qel: --frames 2
package {
import tevix.display.*;
import tevix.geom.Point;
import tevix.events.Event;
import tevix.system.*;
import tevix.utils.ByteArray;
import tevix.net.URLRequest;

// The child list, geometry and identity of display objects, case by case.
public class DisplayListRules extends MovieClip {
  public function DisplayListRules() {
    childList();
    geometry();
    identity();
    abstracts();
    loading();
    timeline();
  }

  private function timeline():void {
    var clip:MovieClip = this;
    run("unknown scene", function():* { clip.gotoAndStop(1, "nowhere"); return clip.currentFrame; });
    run("frame string", function():* { clip.gotoAndStop(" 1 "); return clip.currentFrame; });
    var server:String = Capabilities.serverString;
    trace("serverString head: " + server.substr(0, server.indexOf("&M=") + 3));
    trace("serverString platform: " + server.substring(server.indexOf("&M="), server.indexOf("&PT=")));
    trace("serverString tail: " + server.substr(server.indexOf("&PT=")));
    trace("serverString DP is screenDPI: " + (server.substr(server.lastIndexOf("&DP=") + 4) == String(Capabilities.screenDPI)));
  }

  private function run(name:String, f:Function):void {
    try {
      trace(name + ": " + f());
    } catch (err:Error) {
      trace(name + ": " + Object(err).constructor + " " + err.errorID);
    }
  }

  private function names(c:DisplayObjectContainer):String {
    var out:Array = [];
    for (var i:int = 0; i < c.numChildren; i++) out.push(c.getChildAt(i).name);
    return out.join(",");
  }

  private function named(n:String):Sprite {
    var s:Sprite = new Sprite();
    s.name = n;
    return s;
  }

  private function childList():void {
    var p:Sprite = named("p");
    var c:Sprite = named("c");
    var a:Sprite = named("a");
    var b:Sprite = named("b");
    p.addChild(c);
    c.addChild(a);
    c.addChild(b);
    run("addChild null", function():* { return c.addChild(null); });
    run("addChild self", function():* { return c.addChild(c); });
    run("addChild parent", function():* { return c.addChild(p); });
    run("addChildAt parent bad index", function():* { return c.addChildAt(p, 99); });
    run("addChildAt self bad index", function():* { return c.addChildAt(c, 99); });
    run("addChildAt null bad index", function():* { return c.addChildAt(null, -1); });
    var e:Sprite = new Sprite();
    run("addChildAt 0 empty", function():* { return e.addChildAt(named("x"), 0).name; });
    run("addChildAt 2 on one", function():* { return e.addChildAt(named("y"), 2); });
    run("addChildAt own at count", function():* { return c.addChildAt(a, 2).name + " " + names(c); });
    var other:Sprite = named("o");
    other.addChild(named("o1"));
    var moving:Sprite = named("m");
    other.addChild(moving);
    run("failed move keeps old parent", function():* {
      try { c.addChildAt(moving, 9); } catch (err:Error) {}
      return (moving.parent == other) + " " + names(other) + " / " + names(c);
    });
    run("removeChild null", function():* { return c.removeChild(null); });
    run("removeChild stranger", function():* { return c.removeChild(other); });
    run("removeChildAt -1", function():* { return c.removeChildAt(-1); });
    run("removeChildAt count", function():* { return c.removeChildAt(c.numChildren); });
    run("getChildAt count", function():* { return c.getChildAt(2); });
    run("getChildIndex null", function():* { return c.getChildIndex(null); });
    run("getChildIndex stranger", function():* { return c.getChildIndex(p); });
    run("setChildIndex stranger bad index", function():* { c.setChildIndex(p, 5); return names(c); });
    run("setChildIndex stranger", function():* { c.setChildIndex(p, 0); return names(c); });
    run("setChildIndex null", function():* { c.setChildIndex(null, 9); return names(c); });
    run("swapChildrenAt 0 0", function():* { c.swapChildrenAt(0, 0); return names(c); });
    run("swapChildrenAt 0 5", function():* { c.swapChildrenAt(0, 5); return names(c); });
    run("swapChildren null", function():* { c.swapChildren(a, null); return names(c); });
    run("getChildByName null", function():* { return c.getChildByName(null); });
    run("contains self", function():* { return c.contains(c) + " " + p.contains(a) + " " + a.contains(c); });
    run("contains null", function():* { return c.contains(null); });
    run("removeChildren 2 1", function():* { c.removeChildren(2, 1); return names(c); });
    run("removeChildren 0 5", function():* { c.removeChildren(0, 5); return names(c); });
    run("removeChildren -1", function():* { c.removeChildren(-1); return names(c); });
    run("removeChildren 5", function():* { c.removeChildren(5); return names(c); });
    run("removeChildren all", function():* { c.removeChildren(); return c.numChildren; });
  }

  private function geometry():void {
    var s:Sprite = new Sprite();
    s.graphics.beginFill(0);
    s.graphics.drawRect(0, 0, 10, 20);
    s.x = 5; s.x = NaN;
    trace("x NaN: " + s.x);
    s.y = 1.234;
    trace("y 1.234: " + s.y);
    s.x = -7.5;
    trace("x -7.5: " + s.x);
    s.alpha = 0.3; trace("alpha 0.3: " + s.alpha);
    s.alpha = NaN; trace("alpha NaN: " + s.alpha);
    s.alpha = -2; trace("alpha -2: " + s.alpha);
    s.width = -5; trace("width -5: " + s.width);
    s.width = NaN; trace("width NaN: " + s.width);
    s.height = 40; trace("height 40: " + s.height + " scaleY " + s.scaleY);
    s.scaleX = NaN; trace("scaleX NaN: " + s.scaleX + " width " + s.width);
    s.scaleX = -2; trace("scaleX -2: " + s.scaleX + " width " + s.width);
    s.rotation = NaN; trace("rotation NaN: " + s.rotation);
    s.rotation = 370; trace("rotation 370: " + s.rotation);
    s.rotation = -190; trace("rotation -190: " + s.rotation);
    s.scaleZ; trace("scaleZ 2D: " + s.scaleZ);
    var t:Sprite = new Sprite();
    t.x = 10; t.y = 20;
    run("localToGlobal NaN", function():* { return t.localToGlobal(new Point(NaN, 3)); });
    run("globalToLocal NaN", function():* { return t.globalToLocal(new Point(NaN, NaN)); });
    run("globalToLocal frac", function():* { return t.globalToLocal(new Point(10.06, -0.07)); });
    run("localToGlobal null", function():* { return t.localToGlobal(null); });
    run("getBounds empty", function():* { return new Sprite().getBounds(null); });
    run("hitTestObject null", function():* { return t.hitTestObject(null); });
  }

  private function identity():void {
    var loose:Sprite = new Sprite();
    trace("loose: parent " + loose.parent + " stage " + loose.stage + " named " + /^instance\d+$/.test(loose.name));
    var inner:Sprite = new Sprite();
    loose.addChild(inner);
    trace("document: root is this " + (root == this) + " parent is stage " + (parent == stage) + " name " + name + " loaderInfo " + (loaderInfo != null));
    var onStage:Sprite = new Sprite();
    stage.addChild(onStage);
    trace("on stage: parent is stage " + (onStage.parent == stage) + " loaderInfo is doc's " + (onStage.loaderInfo == loaderInfo));
    stage.removeChild(onStage);
    trace("stage: root " + (stage.root == stage) + " parent " + stage.parent + " loaderInfo is doc's " + (stage.loaderInfo == loaderInfo) + " name " + stage.name);
    run("name null", function():* { loose.name = null; return loose.name; });
  }

  private function abstracts():void {
    run("new DisplayObject", function():* { return new DisplayObject(); });
    run("new InteractiveObject", function():* { return new InteractiveObject(); });
    run("new DisplayObjectContainer", function():* { return new DisplayObjectContainer(); });
    run("new Stage", function():* { return new Stage(); });
    run("new LoaderInfo", function():* { return new LoaderInfo(); });
    run("new Shape", function():* { return new Shape() != null; });
  }

  private function loading():void {
    var li:LoaderInfo = loaderInfo;
    var me:Sprite = this;
    run("swfVersion", function():* { return li.swfVersion; });
    run("actionScriptVersion", function():* { return li.actionScriptVersion; });
    run("frameRate", function():* { return li.frameRate; });
    run("contentType", function():* { return li.contentType; });
    run("width height", function():* { return li.width + "x" + li.height; });
    run("content", function():* { return li.content == me; });
    run("loader", function():* { return li.loader; });
    run("sameDomain", function():* { return li.sameDomain; });
    run("childAllowsParent", function():* { return li.childAllowsParent; });
    run("parentAllowsChild", function():* { return li.parentAllowsChild; });
    run("bytesTotal", function():* { return li.bytesTotal > 0; });
    run("bytes", function():* { return li.bytes.length == li.bytesTotal; });
    run("dispatchEvent", function():* { return li.dispatchEvent(new Event("x")); });
    run("parameters fresh", function():* { var a:Object = li.parameters; a.k = 1; return li.parameters.k; });
    run("sharedEvents", function():* { return li.sharedEvents != null; });
    run("applicationDomain", function():* { return li.applicationDomain != null; });
    run("parentSandboxBridge 5", function():* { li.parentSandboxBridge = 5; return li.parentSandboxBridge; });
    run("childSandboxBridge null", function():* { li.childSandboxBridge = null; return li.childSandboxBridge; });
    run("getLoaderInfoByDefinition", function():* { return LoaderInfo.getLoaderInfoByDefinition(me); });
    var l:Loader = new Loader();
    var cli:LoaderInfo = l.contentLoaderInfo;
    run("unloaded width", function():* { return cli.width; });
    run("unloaded swfVersion", function():* { return cli.swfVersion; });
    run("unloaded content", function():* { return cli.content; });
    run("unloaded url", function():* { return cli.url; });
    run("unloaded bytes", function():* { return cli.bytes; });
    run("unloaded contentType", function():* { return cli.contentType; });
    run("loader addChild", function():* { return l.addChild(new Sprite()); });
    run("loader addChildAt", function():* { return l.addChildAt(new Sprite(), 0); });
    run("loader removeChild", function():* { return l.removeChild(new Sprite()); });
    run("loader removeChildAt", function():* { return l.removeChildAt(0); });
    run("loader setChildIndex", function():* { return l.setChildIndex(new Sprite(), 0); });
    run("loader close", function():* { l.close(); return "ok"; });
    run("loader unload", function():* { l.unload(); return "ok"; });
    run("load null", function():* { l.load(null); return "ok"; });
    run("loadBytes null", function():* { l.loadBytes(null); return "ok"; });
    run("loadBytes empty", function():* { l.loadBytes(new ByteArray()); return "ok"; });
    var one:ByteArray = new ByteArray(); one.writeByte(1);
    run("loadBytes policy", function():* { var c:LoaderContext = new LoaderContext(true); l.loadBytes(one, c); return "ok"; });
    run("loadBytes securityDomain", function():* { var c:LoaderContext = new LoaderContext(true, null, tevix.system.SecurityDomain.currentDomain); l.loadBytes(one, c); return "ok"; });
    run("loadBytes policy text", function():* { var c:LoaderContext = new LoaderContext(); c.imageDecodingPolicy = "sometimes"; l.loadBytes(one, c); return "ok"; });
    run("load null policy", function():* { var c:LoaderContext = new LoaderContext(); c.imageDecodingPolicy = null; l.load(new URLRequest("x.swf"), c); return "ok"; });
    run("loadBytes number parameters", function():* { var c:LoaderContext = new LoaderContext(); c.parameters = {a: 1}; l.loadBytes(one, c); return "ok"; });
    run("loadBytes loader parent", function():* { var c:LoaderContext = new LoaderContext(); c.requestedContentParent = new Loader(); l.loadBytes(one, c); return "ok"; });
    run("currentDomain parent", function():* { return ApplicationDomain.currentDomain.parentDomain; });
    run("new domain getDefinition", function():* { return new ApplicationDomain().getDefinition("tevix.display.Sprite"); });
    run("new domain hasDefinition", function():* { return new ApplicationDomain().hasDefinition("tevix.display.Sprite"); });
    run("getDefinition null", function():* { return ApplicationDomain.currentDomain.getDefinition(null); });
    run("hasDefinition null", function():* { return ApplicationDomain.currentDomain.hasDefinition(null); });
    run("MIN_DOMAIN_MEMORY_LENGTH", function():* { return ApplicationDomain.MIN_DOMAIN_MEMORY_LENGTH; });
    run("domainMemory 1023", function():* { var b:ByteArray = new ByteArray(); b.length = 1023; ApplicationDomain.currentDomain.domainMemory = b; return "ok"; });
    run("domainMemory 1024", function():* { var b:ByteArray = new ByteArray(); b.length = 1024; var d:ApplicationDomain = ApplicationDomain.currentDomain; d.domainMemory = b; return d.domainMemory == b; });
    run("domainMemory null", function():* { var d:ApplicationDomain = ApplicationDomain.currentDomain; d.domainMemory = null; return d.domainMemory; });
  }
}
}
