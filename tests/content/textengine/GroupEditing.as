package {
import tevix.display.Sprite;
import tevix.text.engine.*;

// Regrouping the elements of a group: groupElements moves a range into a
// new group (an empty range inserts an empty one), ungroupElements puts a
// group's elements in its place (an empty group stays), mergeTextElements
// joins text elements into the first, splitTextElement cuts one in two.
// Regrouping keeps the lines valid; merging changes the first element's
// text and so invalidates its lines. Each case traces the elements' texts
// or the id of the error it throws.
public class GroupEditing extends Sprite {
    private static function attempt(label:String, f:Function):void {
        try {
            trace(label + ": " + f());
        } catch (e:Error) {
            trace(label + ": " + e.name + " " + e.errorID);
        }
    }
    // The texts of a group's elements, a nested group in brackets.
    private static function show(g:GroupElement):String {
        var out:Array = [];
        for (var i:int = 0; i < g.elementCount; i++) {
            var e:ContentElement = g.getElementAt(i);
            if (e is GroupElement) out.push("[" + show(GroupElement(e)) + "]");
            else out.push(e is GraphicElement ? "#" : TextElement(e).text);
        }
        return out.join(",");
    }
    private static function texts(ef:ElementFormat, list:Array):GroupElement {
        var v:Vector.<ContentElement> = new Vector.<ContentElement>();
        for each (var t:* in list) v.push(t is String ? new TextElement(t, ef) : t);
        return new GroupElement(v, ef);
    }

    public function GroupEditing() {
        var ef:ElementFormat = new ElementFormat();
        var g:GroupElement = texts(ef, ["ab", "cd", "ef", "gh"]);
        var block:TextBlock = new TextBlock(g);
        var line:TextLine = block.createTextLine(null, 500);
        attempt("groupElements 1 3", function():* {
            var ng:GroupElement = g.groupElements(1, 3);
            return show(g) + " parent " + (ng.groupElement == g) + " inner parent " +
                   (ng.getElementAt(0).groupElement == ng) + " block " + (ng.getElementAt(1).textBlock == block) +
                   " begin " + ng.getElementAt(1).textBlockBeginIndex + " line " + line.validity;
        });
        attempt("groupElements 2 2", function():* { var ng:GroupElement = g.groupElements(2, 2); return show(g) + " " + ng.elementCount; });
        attempt("groupElements 3 2", function():* { return g.groupElements(3, 2); });
        attempt("groupElements 4 4", function():* { return g.groupElements(4, 4); });
        attempt("groupElements -1 0", function():* { return g.groupElements(-1, 0); });
        attempt("ungroupElements empty", function():* { g.ungroupElements(2); return show(g); });
        attempt("ungroupElements text", function():* { g.ungroupElements(0); return show(g); });
        attempt("ungroupElements 9", function():* { g.ungroupElements(9); return show(g); });
        attempt("ungroupElements 1", function():* {
            var inner:GroupElement = GroupElement(g.getElementAt(1));
            var cd:ContentElement = inner.getElementAt(0);
            g.ungroupElements(1);
            return show(g) + " parent " + (cd.groupElement == g) + " block " + (cd.textBlock == block) +
                   " old group " + inner.elementCount + " " + inner.groupElement + " line " + line.validity;
        });
        attempt("mergeTextElements 1 1", function():* { return g.mergeTextElements(1, 1).text + " " + show(g); });
        attempt("mergeTextElements over a group", function():* { return g.mergeTextElements(2, 4); });
        attempt("mergeTextElements 0 6", function():* { return g.mergeTextElements(0, 6); });
        attempt("mergeTextElements 3 2", function():* { return g.mergeTextElements(3, 2); });
        attempt("unchanged", function():* { return show(g) + " line " + line.validity; });
        attempt("mergeTextElements 0 3", function():* {
            var gone:ContentElement = g.getElementAt(2);
            var m:TextElement = g.mergeTextElements(0, 3);
            return m.text + " " + show(g) + " removed parent " + gone.groupElement + " line " + line.validity;
        });
        var g2:GroupElement = texts(ef, ["ab", "", "cd"]);
        attempt("merge with an empty text", function():* { return g2.mergeTextElements(0, 3).text + " " + g2.elementCount; });
        var mirror:Sprite = new Sprite();
        var g3:GroupElement = texts(ef, [new TextElement("hello", ef, mirror, "rotate90"), new GraphicElement()]);
        attempt("splitTextElement 0 2", function():* {
            var rest:TextElement = g3.splitTextElement(0, 2);
            var head:TextElement = TextElement(g3.getElementAt(0));
            return show(g3) + " returned " + rest.text + " head format " + (head.elementFormat == ef) + " mirror " +
                   head.eventMirror + " rotation " + head.textRotation + " kept rotation " + rest.textRotation;
        });
        attempt("splitTextElement 0 0", function():* { var rest:TextElement = g3.splitTextElement(0, 0); return show(g3) + " returned " + rest.text; });
        attempt("splitTextElement at length", function():* { return g3.splitTextElement(2, 3); });
        attempt("splitTextElement graphic", function():* { return g3.splitTextElement(3, 0); });
        attempt("splitTextElement null text", function():* { g3.replaceElements(0, 0, new <ContentElement>[new TextElement()]); return g3.splitTextElement(0, 0); });
        var empty:GroupElement = new GroupElement();
        attempt("empty groupElements", function():* { return empty.groupElements(0, 0); });
        attempt("empty ungroupElements", function():* { empty.ungroupElements(0); return 1; });
        attempt("empty mergeTextElements", function():* { return empty.mergeTextElements(0, 0); });
        attempt("empty splitTextElement", function():* { return empty.splitTextElement(0, 0); });

        // Lines come only from blocks; a line takes no focus, tab order or
        // menu of its own.
        attempt("new TextLine", function():* { return new TextLine(); });
        var l:TextLine = new TextBlock(new TextElement("hi", ef)).createTextLine();
        attempt("set focusRect", function():* { l.focusRect = true; return "set"; });
        attempt("set tabChildren", function():* { l.tabChildren = false; return "set"; });
        attempt("set tabEnabled", function():* { l.tabEnabled = true; return "set"; });
        attempt("set tabIndex", function():* { l.tabIndex = 2; return "set"; });
        attempt("set contextMenu", function():* { l.contextMenu = null; return "set"; });
        attempt("getters", function():* { return l.tabChildren + " " + l.tabEnabled + " " + l.tabIndex; });
        // A line made static takes its inline graphics back.
        var ge:GraphicElement = new GraphicElement(new Sprite(), 10, 10, ef);
        var gl:TextLine = new TextBlock(texts(ef, ["a", ge])).createTextLine();
        var elsewhere:Sprite = new Sprite();
        elsewhere.addChild(ge.graphic.parent);
        attempt("static takes its graphics back", function():* {
            gl.validity = "static";
            return (ge.graphic.parent.parent == gl) + " " + gl.numChildren + " " + elsewhere.numChildren;
        });
    }
}
}
