package {
import tevix.display.BitmapData;
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.geom.Point;
import tevix.geom.Rectangle;
import tevix.net.IDynamicPropertyOutput;
import tevix.net.IDynamicPropertyWriter;
import tevix.net.ObjectEncoding;
import tevix.net.registerClassAlias;
import tevix.profiler.Telemetry;
import tevix.text.engine.*;
import tevix.utils.ByteArray;
import tevix.utils.Dictionary;
import tevix.utils.getQualifiedClassName;
// A movie that draws a little every frame, so that each tick has work to
// measure, traces its frames, and sends custom metrics (they go out only
// once its telemetry tag switched detailed metrics on).
public class TelemetryMovie extends Sprite {
  private var frames:int = 0;
  public function TelemetryMovie() {
    addEventListener(Event.ENTER_FRAME, onFrame);
    // A still picture kept as a bitmap, under the moving one: drawn from
    // its surface whenever the moving one's area is redrawn.
    var kept:Sprite = new Sprite();
    kept.graphics.beginFill(0x993366);
    kept.graphics.drawRect(0, 0, 20, 20);
    kept.graphics.endFill();
    kept.x = 20;
    kept.y = 20;
    kept.name = "kept";
    kept.cacheAsBitmap = true;
    // Drawn inside the kept surface, and one more surface inside that:
    // their regions lie where they show on the stage.
    var inner:Sprite = new Sprite();
    inner.graphics.beginFill(0x336699);
    inner.graphics.drawRect(0, 0, 6, 6);
    inner.graphics.endFill();
    inner.x = 5;
    inner.y = 5;
    inner.name = "inner";
    inner.cacheAsBitmap = true;
    var dot:Shape = new Shape();
    dot.graphics.beginFill(0x669933);
    dot.graphics.drawRect(0, 0, 2, 2);
    dot.graphics.endFill();
    dot.x = 2;
    dot.y = 3;
    dot.name = "dot";
    inner.addChild(dot);
    kept.addChild(inner);
    addChild(kept);
    // A text-engine line reports its regions under its own name.
    var line:TextLine = new TextBlock(new TextElement("line", new ElementFormat(new FontDescription(), 12)))
        .createTextLine(null, 200);
    line.name = "line";
    line.x = 50;
    line.y = 30;
    addChild(line);
  }
  // Script work with backward branches, where the sampler takes its samples.
  private function spin(n:int):Number {
    var sum:Number = 0;
    for (var i:int = 0; i < n; i++) sum += i % 7;
    return sum;
  }
  // Answers to the profiler's commands "echo", "fail", "throwText",
  // "nothing" and "argKind"; "gone" is taken away again.
  private function registerHandlers():void {
    trace("register " + Telemetry.registerCommandHandler("echo", function(args:Array):* { return args; }));
    trace("register again " + Telemetry.registerCommandHandler("echo", function(args:Array):* { return null; }));
    Telemetry.registerCommandHandler("fail", function(args:Array):* { throw new Error("x", 7); });
    Telemetry.registerCommandHandler("throwText", function(args:Array):* { throw "text"; });
    Telemetry.registerCommandHandler("nothing", function(args:Array):void {});
    Telemetry.registerCommandHandler("argKind", function(args:*):String {
      return args === null ? "null" : "array " + args.length + " " + args[1].label;
    });
    Telemetry.registerCommandHandler("gone", function(args:Array):int { return 1; });
    registerClassAlias("test.Spot", TelemetrySpot);
    Telemetry.registerCommandHandler("kinds", function(args:Array):* { return valueKinds(); });
    Telemetry.registerCommandHandler("describe", function(args:Array):String { return describe(args); });
    trace("unregister " + Telemetry.unregisterCommandHandler("gone") + " " + Telemetry.unregisterCommandHandler("never"));
    trace("register null " + Telemetry.registerCommandHandler("none", null));
    try {
      Telemetry.registerCommandHandler(".own", function(args:Array):void {});
      trace("no register error");
    } catch (err:ArgumentError) {
      trace("register error " + err.errorID);
    }
  }
  // One of each kind of value a command's result can carry, with an
  // object met twice and an object that holds itself.
  private function valueKinds():Object {
    var bytes:ByteArray = new ByteArray();
    bytes.writeByte(1); bytes.writeByte(2); bytes.writeByte(250);
    var ints:Vector.<int> = new Vector.<int>();
    ints.push(1); ints.push(-2);
    var uints:Vector.<uint> = new Vector.<uint>(1, true);
    uints[0] = 4000000000;
    var doubles:Vector.<Number> = new Vector.<Number>();
    doubles.push(1.5);
    var objects:Vector.<*> = new Vector.<*>();
    objects.push("s"); objects.push(3);
    var dict:Dictionary = new Dictionary();
    dict[5] = "five";
    var shared:Object = {n: 1};
    var holes:Array = [1, 2];
    holes[3] = 4;
    holes.run = function():void {};
    var all:Object = {date: new Date(86400000), xml: <a b="1"><c/></a>, bytes: bytes, ints: ints,
                      uints: uints, doubles: doubles, objects: objects, dict: dict, holes: holes,
                      first: shared, second: shared, fn: function():void {}, spot: new TelemetrySpot()};
    all.self = all;
    return all;
  }
  // What the profiler's parameters arrived as, in script's own words.
  private function describe(args:Array):String {
    var out:Array = [];
    for each (var a:* in args) {
      if (a is Date) out.push("Date " + a.time);
      else if (a is XML) out.push("XML " + a.@b + " " + a.children().length());
      else if (a is ByteArray) { a.position = 0; out.push("ByteArray " + a.length + " " + a.readUnsignedByte() + " " + a.readUnsignedByte()); }
      else if (a is Vector.<int>) out.push("int " + a.join(",") + " " + a.fixed);
      else if (a is Vector.<uint>) out.push("uint " + a.join(",") + " " + a.fixed);
      else if (a is Vector.<Number>) out.push("Number " + a.join(",") + " " + a.fixed);
      else if (a is Vector.<*>) out.push(getQualifiedClassName(a).split("::")[1] + " " + a.length + " " + a[0]);
      else if (a is Dictionary) { var keys:Array = []; for (var k:* in a) keys.push(typeof k + ":" + k + "=" + a[k]); out.push("Dictionary " + keys.join(",")); }
      else if (a is Array) out.push("Array " + a.length + " " + (a[0] === a));
      else if (a is TelemetrySpot) out.push("Spot " + a.x + " " + a.label);
      else if (a !== null && typeof a == "object") out.push("Object " + (a.me === a) + " " + (a.other !== undefined && a.other === args[args.indexOf(a) + 1]));
      else out.push(typeof a + " " + a);
    }
    return out.join("|");
  }
  // Objects the allocation traces report, most of them garbage at once,
  // and arrays large enough to be reported as collector allocations.
  private var kept:Object;
  private function makeGarbage():void {
    for (var i:int = 0; i < 20000; i++) kept = {n: i};
    for (var j:int = 0; j < 20; j++) kept = new Array(4000);
    // Strings and namespaces are reported too.
    for (var k:int = 0; k < 50; k++) kept = "text " + k;
    for (var m:int = 0; m < 5; m++) kept = new Namespace("urn:telemetry:" + m);
  }
  private function onFrame(e:Event):void {
    frames++;
    graphics.clear();
    graphics.beginFill(0x336699);
    graphics.drawRect(frames % 50, 10, 40, 40);
    graphics.endFill();
    if (frames % 12 == 0) trace("frame " + frames);
    // Long enough a frame that the sampler, whatever the machine's load,
    // takes samples inside it.
    if (spin(1000000) < 0) trace("never");
    if (frames >= 8 && frames <= 10) makeGarbage();
    if (frames == 7) {
      // Bitmap operations the region reports follow.
      var bd:BitmapData = new BitmapData(30, 20);
      bd.copyPixels(bd, new Rectangle(0, 0, 10, 10), new Point(5, 5));
      bd.draw(this, null, null, null, new Rectangle(2, 3, 12, 7));
    }
    if (frames == 6) {
      trace("connected " + Telemetry.connected);
      registerHandlers();
      var marker:Number = Telemetry.spanMarker;
      if (marker > 0) trace("span marker set");
      Telemetry.sendMetric("custom.frames", frames);
      Telemetry.sendMetric("custom.info", {label: "six", list: [1, 2.5, "three"]});
      // A registered dynamic-property writer chooses the members of dynamic
      // objects, nested ones too; what it throws is dropped, keeping what it
      // wrote; an aliased sealed object has no dynamic members to choose.
      ObjectEncoding.dynamicPropertyWriter = new TelemetryChooser();
      Telemetry.sendMetric("custom.chosen", {keep: "k", drop: "d", inner: {keep: 2, drop: 3},
                                             spot: new TelemetrySpot(), boom: {keep: "b"}});
      ObjectEncoding.dynamicPropertyWriter = null;
      Telemetry.sendMetric("custom.unchosen", {keep: "k", drop: "d"});
      // From the session start: long enough for any span threshold.
      Telemetry.sendSpanMetric("custom.span", 0, "done");
      try {
        Telemetry.sendMetric(".custom", 1);
        trace("no error");
      } catch (err:ArgumentError) {
        trace("error " + err.errorID);
      }
    }
  }
}
}

// Travels under the alias "test.Spot": its public sealed members by name.
class TelemetrySpot {
  public var x:Number = 1;
  public var label:String = "spot";
  private var hidden:int = 9;
}

// Writes "keep" of an object under its own name, a number "extra", tries a
// null name, and throws for an object with a member "boom" (after writing).
class TelemetryChooser implements IDynamicPropertyWriter {
  public function writeDynamicProperties(obj:Object, output:IDynamicPropertyOutput):void {
    if (obj.keep !== undefined) output.writeDynamicProperty("keep", obj.keep);
    output.writeDynamicProperty("extra", 7);
    try {
      output.writeDynamicProperty(null, 1);
    } catch (e:TypeError) {
      output.writeDynamicProperty("nullName", e.errorID);
    }
    if (obj.keep === "b") throw new Error("boom");
    if (obj.boom !== undefined) output.writeDynamicProperty("boom", obj.boom);
    if (obj.inner !== undefined) output.writeDynamicProperty("inner", obj.inner);
    if (obj.spot !== undefined) output.writeDynamicProperty("spot", obj.spot);
  }
}
