// qel: --frames 2
// sanitize: skip
package {
import tevix.display.DisplayObject;
import tevix.display.Sprite;
// A chain of 12,000 sprites, each added to the one before: every addition
// asks whether the container is on the stage. What the chain's nodes say
// of their stage and parents follows each move of a part of it.
public class DeepBuild extends Sprite {
  public function DeepBuild() {
    var nodes:Array = [];
    var top:Sprite = this;
    var heard:int = 0;
    for (var i:int = 0; i < 12000; i++) {
      var s:Sprite = new Sprite();
      if (i == 11999) s.addEventListener("addedToStage", function(e:*):void { heard++; });
      top.addChild(s);
      nodes.push(s);
      top = s;
    }
    var leaf:Sprite = top;
    var levels:int = 0;
    for (var p:DisplayObject = leaf; p != this; p = p.parent) levels++;
    trace("levels " + levels + ", on stage " + (leaf.stage == stage) + ", heard " + heard);
    // The middle of the chain leaves the stage: everything below it too.
    var middle:Sprite = nodes[6000];
    middle.parent.removeChild(middle);
    trace("cut: leaf on stage " + (leaf.stage != null) + ", upper on stage " + (nodes[5999].stage != null) +
          ", leaf root " + (leaf.root == middle ? "the middle" : String(leaf.root)));
    // A leaf moved off the stage and back.
    var loose:Sprite = nodes[11999];
    nodes[3000].addChild(loose);
    trace("leaf moved up: on stage " + (loose.stage != null) + ", heard " + heard);
    middle.addChild(loose);
    trace("leaf moved below the cut: on stage " + (loose.stage != null));
    // The lower half back in, under another node of the upper half.
    nodes[2].addChild(middle);
    trace("joined: leaf on stage " + (loose.stage != null) + ", old leaf on stage " + (nodes[11998].stage != null));
    levels = 0;
    for (p = nodes[11998]; p != this; p = p.parent) levels++;
    trace("levels now " + levels);
  }
}
}
