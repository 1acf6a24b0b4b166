// qel: --frames 10
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.net.SharedObject;

// A value nested deeper than the coder can write, in both encodings: the
// flush fails with Error 2130 and writes nothing, the file keeps what the
// last good flush stored, and a flush after the value is gone stores the
// other properties. Run twice in one storage folder: the second run reads
// back what the first left, including the shutdown flush of an object that
// still held the deep value.
public class SharedObjectDeep extends Sprite {
  // One object's part a frame (each frame keeps its own script time budget,
  // so a slow build on a loaded machine stays clear of the time-out).
  private var steps:Array = [];

  public function SharedObjectDeep() {
    for each (var encoding:uint in [3, 0]) {
      var retried:SharedObject = SharedObject.getLocal("retried" + encoding);
      var kept:SharedObject = SharedObject.getLocal("kept" + encoding);
      if (retried.data.a == undefined)
        steps.push(deepFlushes, [retried, encoding], deepFlushes, [kept, encoding], deepRemote, [retried, encoding]);
      else
        steps.push(secondRun, [retried, kept, encoding]);
    }
    addEventListener(Event.ENTER_FRAME, step);
  }

  private function step(event:Event):void {
    if (steps.length == 0) {
      removeEventListener(Event.ENTER_FRAME, step);
      return;
    }
    var f:Function = steps.shift();
    f.apply(this, steps.shift());
  }

  private function deepFlushes(so:SharedObject, encoding:uint):void {
    so.objectEncoding = encoding;
    so.data.a = 1;
    so.data.b = "other";
    trace("encoding " + encoding + " first flush " + so.flush());
    so.data.a = 2;
    so.data.deep = nested(200000);
    try {
      trace("flush with the deep value: " + so.flush());
    } catch (e:Error) {
      trace("flush with the deep value: " + e.name + " " + e.errorID);
    }
    try {
      trace("flush again: " + so.flush());
    } catch (e:Error) {
      trace("flush again: " + e.name + " " + e.errorID);
    }
    try {
      trace("size with the deep value: " + so.size);
    } catch (e:Error) {
      trace("size with the deep value: " + e.name + " " + e.errorID);
    }
  }

  private function deepRemote(retried:SharedObject, encoding:uint):void {
    // A remote object kept on this device: its change scan meets the
    // value too; nothing is written and the flush fails the same way.
    var remote:SharedObject = SharedObject.getRemote("deepRemote" + encoding, "rtmp://localhost/app", "/");
    remote.data.a = 1;
    remote.data.deep = nested(200000);
    for each (var step:String in ["flush", "size", "close"]) {
      try {
        trace("remote " + step + " with the deep value: " +
              (step == "flush" ? remote.flush() : step == "size" ? remote.size : remote.close()));
      } catch (e:Error) {
        trace("remote " + step + " with the deep value: " + e.name + " " + e.errorID);
      }
    }
    // Without the deep value the other properties are stored; the
    // other object keeps it up to the shutdown flush.
    delete retried.data.deep;
    trace("flush without it: " + retried.flush());
  }

  private function secondRun(retried:SharedObject, kept:SharedObject, encoding:uint):void {
    trace("encoding " + encoding + " second run: retried a " + retried.data.a + " b " + retried.data.b +
          " deep " + retried.data.deep + "; kept a " + kept.data.a + " b " + kept.data.b + " deep " + kept.data.deep);
    retried.clear();
    kept.clear();
  }

  private static function nested(depth:int):Object {
    var o:Object = {end: true};
    for (var i:int = 0; i < depth; i++) o = {inner: o};
    return o;
  }
}
}
