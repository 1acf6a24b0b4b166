// qel: --frames 1
package {
import tevix.display.Sprite;
// Class chains deeper than the eight-entry supertype display: the classes
// past it are tested through their secondary arrays. A chain of ten classes
// below Sprite is defined, constructed and tested
// with is/as/instanceof in both directions, overrides and super calls run
// along the whole chain, and an interface added deep in the chain is seen
// by every class below it and by none above it.
public class DeepClassChains extends Sprite {
  public function DeepClassChains() {
    var objs:Array = [new L0(), new L1(), new L2(), new L3(), new L4(), new L5(), new L6(), new L7(), new L8(), new L9()];
    var types:Array = [L0, L1, L2, L3, L4, L5, L6, L7, L8, L9];
    var rows:Array = [];
    for (var i:int = 0; i < objs.length; i++) {
      var row:String = "";
      for (var j:int = 0; j < types.length; j++)
        row += objs[i] is types[j] ? "1" : "0";
      // twice: the second answer may come from the type's caches
      for (j = 0; j < types.length; j++)
        row += (objs[i] as types[j]) != null ? "1" : "0";
      rows.push("L" + i + " " + row + " " + (objs[i] is Deep) + " " + (objs[i] is Sprite) + " " + (objs[i] instanceof L2) + " " + objs[i].who());
    }
    for each (var r:String in rows) trace(r);
    trace(new L9().chain(), Deep(new L7()).depth(), this is L0, L0(objs[9]).who());
    try { L5(objs[3]); } catch (e:TypeError) { trace("coercion", e.errorID); }
    var deeper:L9 = new L9(); trace(deeper is DeepClassChains, (deeper as Object) is Deep, L4(deeper).who());
  }
}
}
import tevix.display.Sprite;
interface Deep { function depth():int; }

class L0 extends Sprite {
  public function who():String { return "L0"; }
  public function chain():String { return "0"; }
}
class L1 extends L0 {
  override public function who():String { return "L1"; }
  override public function chain():String { return super.chain() + "1"; }
}
class L2 extends L1 {
  override public function who():String { return "L2"; }
  override public function chain():String { return super.chain() + "2"; }
}
class L3 extends L2 {
  override public function who():String { return "L3"; }
  override public function chain():String { return super.chain() + "3"; }
}
class L4 extends L3 implements Deep {
  override public function who():String { return "L4"; }
  override public function chain():String { return super.chain() + "4"; }
  public function depth():int { return 4; }
}
class L5 extends L4 {
  override public function who():String { return "L5"; }
  override public function chain():String { return super.chain() + "5"; }
  override public function depth():int { return 5; }
}
class L6 extends L5 {
  override public function who():String { return "L6"; }
  override public function chain():String { return super.chain() + "6"; }
  override public function depth():int { return 6; }
}
class L7 extends L6 {
  override public function who():String { return "L7"; }
  override public function chain():String { return super.chain() + "7"; }
  override public function depth():int { return 7; }
}
class L8 extends L7 {
  override public function who():String { return "L8"; }
  override public function chain():String { return super.chain() + "8"; }
  override public function depth():int { return 8; }
}
class L9 extends L8 {
  override public function who():String { return "L9"; }
  override public function chain():String { return super.chain() + "9"; }
  override public function depth():int { return 9; }
}
