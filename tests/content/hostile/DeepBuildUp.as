// qel: --frames 2
// sanitize: skip
package {
import tevix.display.DisplayObject;
import tevix.display.Sprite;
import tevix.events.Event;
// A chain of 30,000 sprites built from the leaf up, each new sprite taking
// the chain so far as its child, off the stage; then put on the stage, cut
// in the middle and joined again. Every node hears its own "added" once per
// addition; a node on the path hears "addedToStage" and "removedFromStage"
// in the order of the tree, parents first.
public class DeepBuildUp extends Sprite {
  public function DeepBuildUp() {
    var levels:int = 30000;
    var nodes:Array = [];
    var added:int = 0, bubbled:int = 0, onStage:int = 0, offStage:int = 0;
    var order:Array = [];
    var leaf:Sprite = new Sprite();
    nodes.push(leaf);
    var s:Sprite = leaf;
    for (var i:int = 1; i < levels; i++) {
      var p:Sprite = new Sprite();
      p.addEventListener("added", function(e:Event):void { if (e.target == e.currentTarget) added++; else bubbled++; });
      p.addChild(s);
      nodes.push(p);
      s = p;
    }
    var top:Sprite = s;
    // Watch the leaf, the middle and the top for stage events.
    for each (var w:int in [0, 15000, levels - 1]) {
      (function(at:int):void {
        nodes[at].addEventListener("addedToStage", function(e:Event):void { onStage++; order.push("on " + at); });
        nodes[at].addEventListener("removedFromStage", function(e:Event):void { offStage++; order.push("off " + at); });
      })(w);
    }
    var depth:int = 0;
    for (var d:DisplayObject = leaf; d.parent; d = d.parent) depth++;
    trace("built: depth " + depth + ", leaf stage " + leaf.stage + ", leaf root " + leaf.root +
          ", leaf parent " + (leaf.parent == nodes[1]) + ", added " + added + ", bubbled " + bubbled + ", stage events " + onStage);
    addChild(top);
    trace("joined: leaf on stage " + (leaf.stage == stage) + ", leaf root is this " + (leaf.root == this) +
          ", top parent is this " + (top.parent == this) + ", stage events " + onStage + ": " + order.join(", "));
    order = [];
    var middle:Sprite = nodes[15000];
    middle.parent.removeChild(middle);
    trace("cut: leaf stage " + leaf.stage + ", leaf root " + leaf.root +
          ", above on stage " + (nodes[15001].stage == stage) + ", middle parent " + middle.parent +
          ", removed events " + offStage + ": " + order.join(", "));
    order = [];
    // Off the stage to off the stage: under a new sprite of its own, then back
    // under the leaf's old place in a piece still off the stage.
    var holder:Sprite = new Sprite();
    holder.addChild(middle);
    trace("held: leaf root " + leaf.root + ", leaf stage " + leaf.stage + ", stage events " + onStage);
    nodes[15001].addChild(middle);
    trace("rejoined: leaf on stage " + (leaf.stage == stage) + ", leaf root is this " + (leaf.root == this) +
          ", holder children " + holder.numChildren + ", stage events " + onStage + ": " + order.join(", "));
    depth = 0;
    for (d = leaf; d != this; d = d.parent) depth++;
    trace("depth now " + depth);
  }
}
}
