package {
import tevix.display.Sprite;
import tevix.text.engine.*;

// Where two elements meet, the ligature level and kerning of that boundary
// come from the nearest group around both that has a format, else from
// the element before; inside an element its own apply. DejaVu Sans: "fi"
// ligates into glyph 5042 (f 73, i 76); "AV" kerns to 1270 + 1401 units
// (26.084 px at 20), unkerned 1401 + 1401 (27.363 px) (hb-shape).
public class JunctionFormats extends Sprite {
    private static function format(ligatures:String, kerning:String):ElementFormat {
        var e:ElementFormat = new ElementFormat(new FontDescription("DejaVu Sans"), 20);
        e.ligatureLevel = ligatures;
        e.kerning = kerning;
        return e;
    }

    private static function show(name:String, group:ElementFormat, ...elements):void {
        var v:Vector.<ContentElement> = new Vector.<ContentElement>();
        for each (var e:ContentElement in elements) v.push(e);
        var l:TextLine = new TextBlock(new GroupElement(v, group)).createTextLine(null, 400);
        trace(name + ": " + l.dump().match(/gid='\d+'/g).join(" ") + ", width " + l.textWidth.toFixed(3));
    }

    public function JunctionFormats() {
        show("f (common) i (none)", null, new TextElement("f", format("common", "on")), new TextElement("i", format("none", "on")));
        show("f (none) i (common)", null, new TextElement("f", format("none", "on")), new TextElement("i", format("common", "on")));
        show("group none over f, i (common)", format("none", "on"), new TextElement("f", format("common", "on")),
             new TextElement("i", format("common", "on")));
        show("fi (none) inside one element", null, new TextElement("fi", format("none", "on")));
        show("A (on) V (off)", null, new TextElement("A", format("common", "on")), new TextElement("V", format("common", "off")));
        show("A (off) V (on)", null, new TextElement("A", format("common", "off")), new TextElement("V", format("common", "on")));
        show("group off over A, V (on)", format("common", "off"), new TextElement("A", format("common", "on")),
             new TextElement("V", format("common", "on")));
        show("AVA (off) after A (on)", null, new TextElement("A", format("common", "on")), new TextElement("VA", format("common", "off")));
    }
}
}
