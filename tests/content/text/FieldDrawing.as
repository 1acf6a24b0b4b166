// qel: --frames 2
package {
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.geom.Matrix;
import tevix.geom.Rectangle;
import tevix.text.TextField;
import tevix.text.TextFormat;

// How a field lays its runs out and draws them: default tabs every four
// times the font size from the device's left edge (a tab standing on a
// multiple goes a whole interval on), a tab past the last stop takes no
// room, a password field shows a black circle for every character, tabs
// included, indent only on a paragraph's first line, an underline halfway
// down the line's descent, a bullet paragraph's
// text 36 pixels further right with its bullet drawn 18 pixels left of
// the text, device text seen turned is not drawn, the first line is drawn
// even when taller than the field, a later line only when it fits whole.
public class FieldDrawing extends Sprite {
    private function mk(t:String, f:TextFormat, w:Number = 200, h:Number = 100):TextField {
        var o:TextField = new TextField();
        o.width = w;
        o.height = h;
        o.text = t;
        o.setTextFormat(f);
        addChild(o);
        return o;
    }
    private function shot(f:TextField, m:Matrix = null):BitmapData {
        var bd:BitmapData = new BitmapData(200, 60, false, 0xFFFFFF);
        bd.draw(f, m);
        return bd;
    }
    private function ink(bd:BitmapData):int {
        var n:int = 0;
        for (var y:int = 0; y < bd.height; y++)
            for (var x:int = 0; x < bd.width; x++)
                if (bd.getPixel(x, y) != 0xFFFFFF) n++;
        return n;
    }
    // The columns 0..59 of the first 16 rows: "#" where something is drawn.
    private function columns(bd:BitmapData):String {
        var s:String = "";
        for (var x:int = 0; x < 60; x++) {
            var on:Boolean = false;
            for (var y:int = 0; y < 16; y++)
                if (bd.getPixel(x, y) != 0xFFFFFF) on = true;
            s += on ? "#" : ".";
        }
        return s;
    }
    private function left(f:TextField, i:int):String {
        var r:Rectangle = f.getCharBoundaries(i);
        return r == null ? "null" : String(Math.round(r.x * 100) / 100);
    }

    public function FieldDrawing() {
        var plain:TextFormat = new TextFormat("_sans", 12);
        var t:TextField = mk("\tA", plain);
        trace("tab from the start: A at " + left(t, 1));
        var t2:TextField = mk("W\tA\t\tB", plain);
        trace("tabs: A at " + left(t2, 2) + ", third tab from " + left(t2, 4) + ", B at " + left(t2, 5));
        var stops:TextFormat = new TextFormat("_sans", 12);
        stops.tabStops = [20];
        var t3:TextField = mk("WWWWWWWW\tA", stops);
        trace("tab past the last stop: box " + t3.getCharBoundaries(8) + ", A at " + left(t3, 9) +
              ", last W ends at " + Math.round(t3.getCharBoundaries(7).right * 100) / 100);

        var p:TextField = mk("ab\tc", plain);
        p.displayAsPassword = true;
        var dots:TextField = mk("\u25CF\u25CF\u25CF\u25CF", plain);
        trace("password: textWidth " + (p.textWidth == dots.textWidth) + ", drawn as four circles " +
              (shot(p).compare(shot(dots)) == 0) + ", text kept " + (p.text == "ab\tc"));

        var ind:TextFormat = new TextFormat("_sans", 12);
        ind.indent = 10;
        ind.blockIndent = 5;
        var i1:TextField = mk("aaa bbb ccc ddd eee fff ggg", ind, 60);
        i1.wordWrap = true;
        trace("indent: line 0 at " + left(i1, 0) + ", line 1 at " + left(i1, i1.getLineOffset(1)));

        var bullet:TextFormat = new TextFormat("_sans", 12);
        bullet.bullet = true;
        var b1:TextField = mk("bullet\rnext", bullet);
        var b2:TextField = mk("bullet\rnext", plain);
        trace("bullet: text at " + left(b1, 0) + " and " + left(b1, 7) + ", plain at " + left(b2, 0));
        var cols:String = columns(shot(b1));
        trace("bullet drawn from column " + cols.indexOf("#") + ", text from " + cols.indexOf("#", cols.indexOf(".", cols.indexOf("#"))));

        var redBullet:TextFormat = new TextFormat("_sans", 12, 0xFF0000);
        redBullet.bullet = true;
        var shotR:BitmapData = shot(mk("red", redBullet));
        var bulletColour:String = "none";
        for (var by:int = 0; by < 16 && bulletColour == "none"; by++)
            for (var bxx:int = 18; bxx < 30; bxx++)
                if (shotR.getPixel(bxx, by) != 0xFFFFFF) {
                    var c:uint = shotR.getPixel(bxx, by);
                    bulletColour = ((c >> 16) > (c & 0xFF) ? "red" : "not red");
                    break;
                }
        trace("bullet of red text: " + bulletColour);

        var r:TextField = mk("turned text", plain);
        var m:Matrix = new Matrix();
        m.rotate(0.5);
        m.translate(100, 10);
        trace("turned: ink " + ink(shot(r, m)) + ", upright ink " + (ink(shot(r)) > 0));

        var u:TextFormat = new TextFormat("_sans", 40);
        u.underline = true;
        var under:TextField = mk("nnnn", u, 200, 60);
        var shotU:BitmapData = shot(under);
        var lowest:int = -1;
        for (var y:int = 0; y < shotU.height; y++)
            for (var x:int = 0; x < shotU.width; x++)
                if (shotU.getPixel(x, y) != 0xFFFFFF) lowest = y;
        var lm:* = under.getLineMetrics(0);
        trace("underline: row " + lowest + " for a line of ascent " + Math.round(lm.ascent) + " and descent " +
              Math.round(lm.descent) + " from row 2");

        var part:TextField = mk("HHH\rHHH\rHHH\rHHH", plain, 100, 40);
        var shotP:BitmapData = shot(part);
        var inkRows:Array = [];
        for (var py:int = 0; py < shotP.height; py++)
            for (var pxx:int = 0; pxx < shotP.width; pxx++)
                if (shotP.getPixel(pxx, py) != 0xFFFFFF) {
                    if (inkRows.indexOf(int(py / 15)) < 0) inkRows.push(int(py / 15));
                    break;
                }
        trace("a line that does not fit whole is not drawn: bands with ink " + inkRows + ", bottomScrollV " + part.bottomScrollV);

        var big:TextField = mk("Tall", new TextFormat("_sans", 40), 200, 30);
        trace("first line taller than the field (" + big.getLineMetrics(0).height + " in " + big.height + ") drawn: " + (ink(shot(big)) > 0));
    }
}
}
