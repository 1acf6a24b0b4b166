// env: FONTCONFIG_FILE=@SOURCE@/tests/text/engine/fontconfig/fonts.conf
package {
import tevix.display.BitmapData;
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.geom.Matrix;
import tevix.geom.Point;
import tevix.geom.Rectangle;
import tevix.text.engine.*;

// An element turned in its line (its own textRotation, or its group's) is
// one run laid out along its own baseline, unbreakable, and turned whole: a
// quarter turn advances by the run's own ascent and descent and stands its
// length across the line, centred on the line's ideographic centre; a half
// turn stands upside down in its own box. Digits turned "rotate270" in a
// line turned "rotate90" stand upright side by side ("tate-chu-yoko").
// Noto Sans CJK JP at 1000 pixels, one pixel a font unit.
// text_engine.vertical_runs_reference recomputes the glyphs and positions
// with hb-shape and fontTools.
//
// An ElementFormat's textRotation turns its characters within the line:
// "auto" stands the characters upright in vertical text (Han, kana, the
// ideographic full stop) back upright in a line turned "rotate90" (turned a
// quarter back, with their vertical metrics and forms) and leaves the others
// (Latin, the brackets) turned with the line; in other lines "auto" turns
// nothing. Lines turned a quarter align by the vertical baseline record of
// their font, and an upright glyph aligns by its box across the line (its
// horizontal advance): with "ideographicCenter" its middle sits on the
// line's centre, so the line's extents are the glyphs' em box. Traced per
// glyph: id @ x, y and rotation as the dump gives them. Upright glyphs kern
// by the font's vertical pairs ("vkrn", the fixture font "QEL Vertical
// Kerning": closer by its y advances, the first kana moved up by its y
// placement, that is back along the line). A mark attached to an upright
// ideograph ("QEL Vertical Marks") sits where its anchor meets the base's,
// in the glyphs' own axes: the anchors' x difference across the line, their
// y difference back along it, and it takes no room down the column.
//
// A GraphicElement turned a quarter lays its height along the line, stands
// on the baseline with its width across, and its sprite turns with it.
public class VerticalRuns extends Sprite {
    private static function placed(l:TextLine):String {
        var out:Array = [];
        var x:XML = new XML(l.dump());
        for each (var g:XML in x..glyph) out.push(g.@gid + "@" + g.@x + "," + g.@y + "," + g.@rotation);
        return out.join(" ");
    }
    private static function box(r:Rectangle):String {
        return Math.round(r.x) + " " + Math.round(r.y) + " " + Math.round(r.width) + " " + Math.round(r.height);
    }

    public function VerticalRuns() {
        // element rotation, line rotation, text, in a group (turned by it)
        var ideographs:String = "\u6F22\uFF08\u5B57\uFF09\u3002";
        var cases:Array = [["rotate90", "rotate0", ideographs], ["rotate270", "rotate0", ideographs],
                           ["rotate180", "rotate0", "Ab\u6F22"], ["rotate0", "rotate0", ideographs],
                           ["rotate90", "rotate90", "\u6F22A"], ["rotate270", "rotate90", "\u6F22A"],
                           ["rotate270", "rotate0", ideographs, true]];
        for each (var c:Array in cases) {
            var f:ElementFormat = new ElementFormat(new FontDescription("Noto Sans CJK JP"), 1000);
            f.kerning = "off";
            var content:ContentElement = new TextElement(c[2], f, null, c.length > 3 ? "rotate0" : c[0]);
            if (c.length > 3) {
                var inner:Vector.<ContentElement> = new Vector.<ContentElement>();
                inner.push(content);
                content = new GroupElement(inner, null, null, c[0]);
            }
            var b:TextBlock = new TextBlock(content);
            b.lineRotation = c[1];
            var l:TextLine = b.createTextLine(null, 100000);
            // Inside a turned element "auto" turns nothing more: the
            // element's own turn is every atom's.
            var eturns:Array = [];
            for (var ea:int = 0; ea < l.atomCount; ea++) eturns.push(l.getAtomTextRotation(ea));
            trace((c.length > 3 ? "group " : "element ") + c[0] + " " + c[1] + " " + escape(c[2]) + ": width " +
                  l.textWidth + " ascent " + l.ascent + " descent " + l.descent + " | " + placed(l));
            trace("  atoms " + eturns.join(" "));
        }
        // format textRotation, lineRotation, dominantBaseline, text
        var mixed:String = "\u6F22\uFF08\u5B57\uFF09\u3002Ab";
        var formats:Array = [["auto", "rotate90", "roman", mixed], ["auto", "rotate90", "ideographicCenter", mixed],
                             ["auto", "rotate0", "roman", mixed], ["auto", "rotate270", "roman", mixed],
                             ["rotate270", "rotate0", "ideographicCenter", "\u6F22\u5B57\u3002"],
                             ["auto", "rotate90", "ideographicCenter", "\u6F22\u5B57\u3002\u30AB\u30CA"],
                             ["auto", "rotate90", "roman", "\u6F22\u5B57\u30AB\u30CA", "QEL Vertical Kerning"],
                             ["auto", "rotate90", "ideographicCenter", "\u6F22\u3099\u5B57", "QEL Vertical Marks"],
                             ["auto", "rotate90", "roman", "\u6F22\u3099\u5B57", "QEL Vertical Marks"]];
        for each (var d:Array in formats) {
            var font:String = d.length > 4 ? d[4] : "Noto Sans CJK JP";
            var ef:ElementFormat = new ElementFormat(new FontDescription(font), 1000);
            ef.textRotation = d[0];
            ef.dominantBaseline = d[2];
            var block:TextBlock = new TextBlock(new TextElement(d[3], ef));
            block.lineRotation = d[1];
            var tl:TextLine = block.createTextLine(null, 100000);
            trace("format " + d[0] + " " + d[1] + " " + d[2] + " " + escape(d[3]) + (d.length > 4 ? " " + escape(font) : "") +
                  ": width " + tl.textWidth +
                  " ascent " + tl.ascent + " descent " + tl.descent + " | " + placed(tl));
            var turns:Array = [];
            for (var a:int = 0; a < tl.atomCount; a++) turns.push(tl.getAtomTextRotation(a));
            trace("  atoms " + turns.join(" "));
        }
        // No format setting asks for proportional alternate metrics ("palt"
        // along a row, "vpal" down a column): with the settings that speak
        // of proportions or East Asian text (digitWidth "proportional",
        // locale "ja", ligatureLevel "exotic") the brackets and kana keep
        // their full-width advances.
        for each (var pl2:String in ["rotate0", "rotate90"]) {
            var pf2:ElementFormat = new ElementFormat(new FontDescription("Noto Sans CJK JP"), 1000);
            pf2.digitWidth = "proportional";
            pf2.locale = "ja";
            pf2.ligatureLevel = "exotic";
            var ptext:String = "\u300C\u6F22\u300D\u304B\u306A";
            var pblock:TextBlock = new TextBlock(new TextElement(ptext, pf2));
            pblock.lineRotation = pl2;
            var ptl:TextLine = pblock.createTextLine(null, 100000);
            trace("settings auto " + pl2 + " roman " + escape(ptext) + ": width " + ptl.textWidth + " | " + placed(ptl));
        }
        // A TrueType font whose "vert" lies under another script only (the
        // fixture "QEL Vertical Addition": under "kana", A to V and a to o)
        // gives Latin text standing upright its vertical forms all the same;
        // text along the line keeps its letters. Traced: the glyph ids.
        for each (var vr:String in ["rotate270", "rotate0"]) {
            var vf:ElementFormat = new ElementFormat(new FontDescription("QEL Vertical Addition"), 100);
            vf.kerning = "off";
            vf.textRotation = vr;
            var vl:TextLine = new TextBlock(new TextElement("AaeT", vf)).createTextLine(null, 100000);
            var vgids:Array = [];
            for each (var vg:XML in new XML(vl.dump())..glyph) vgids.push(vg.@gid);
            trace("vertical addition " + vr + " AaeT: " + vgids.join(" "));
        }
            // Digits turned "rotate270" between ideographs in a line turned
        // "rotate90" ("tate-chu-yoko"): the ideographs stand upright by
        // "auto", the digits read upright side by side, each atom's box
        // turned with them; no line ends inside the turned run, however
        // narrow the line.
        for each (var dom:String in ["roman", "ideographicCenter"]) {
            var tf:ElementFormat = new ElementFormat(new FontDescription("Noto Sans CJK JP"), 1000);
            tf.kerning = "off";
            tf.dominantBaseline = dom;
            var tv:Vector.<ContentElement> = new Vector.<ContentElement>();
            tv.push(new TextElement("\u6F22\u5B57", tf), new TextElement("12", tf, null, "rotate270"),
                    new TextElement("\u5B57", tf));
            var tb:TextBlock = new TextBlock(new GroupElement(tv));
            tb.lineRotation = "rotate90";
            var tcy:TextLine = tb.createTextLine(null, 100000);
            trace("turned rotate270 rotate90 " + dom + " " + escape("\u6F22\u5B57") + " 12 " + escape("\u5B57") +
                  ": width " + tcy.textWidth + " ascent " + tcy.ascent + " descent " + tcy.descent + " | " + placed(tcy));
            var tboxes:Array = [];
            for (var ta:int = 0; ta < tcy.atomCount; ta++)
                tboxes.push(tcy.getAtomTextRotation(ta) + " " + box(tcy.getAtomBounds(ta)));
            trace("  atoms " + tboxes.join(", "));
            addChild(tcy);
            var hits:Array = [];
            for (ta = 0; ta < tcy.atomCount; ta++) {
                var ab:Rectangle = tcy.getAtomBounds(ta);
                hits.push(tcy.getAtomIndexAtPoint(ab.x + ab.width / 2, ab.y + ab.height / 2));
            }
            removeChild(tcy);
            trace("  atoms at their centres " + hits.join(" "));
            var dx:XML = new XML(tcy.dump());
            // ("elements" is a method of XML: the children by child().)
            var outer:XML = dx.child("elements")[0];
            var run:XML = outer.embeddedRun[0];
            var innerClusters:Array = [];
            for each (var ic:XML in run.line.clusters.cluster) innerClusters.push(ic.@xLeft + "-" + ic.@xRight);
            trace("  dump: " + outer.glyph.length() + " glyphs, " + dx.clusters.cluster.length() + " clusters, " +
                  outer.embeddedRun.length() + " embedded run at " + run.@x + "," + run.@y + ": rotation " +
                  run.line.@rotation + " ascent " + run.line.@ascent + " descent " + run.line.@descent + ", " +
                  run.line.child("elements")[0].glyph.length() + " glyphs, clusters " + innerClusters.join(" "));
            for each (var bw:Number in [2500, 500]) {
                var texts:Array = [];
                for (var pl:TextLine = tb.createTextLine(null, bw, 0, true); pl != null;
                     pl = tb.createTextLine(pl, bw, 0, true))
                    texts.push(escape(tb.content.rawText.substr(pl.textBlockBeginIndex, pl.rawTextLength)));
                trace("  lines at width " + bw + ": " + texts.join(" / "));
            }
        }
        // Drawn: an ideograph upright in a line turned "rotate90" shows the
        // same pixels as in an unturned line; a Latin letter of that line lies
        // turned, its ink the unturned letter's turned a quarter clockwise.
        // A turned group of two sizes: inside the run the small ideographs
        // centre on the run's own ideographic centre (its largest font's),
        // 190 pixels up from its roman baseline where they would sit at 0.
        var mixed2:Vector.<ContentElement> = new Vector.<ContentElement>();
        for each (var px2:int in [1000, 500]) {
            var sf:ElementFormat = new ElementFormat(new FontDescription("Noto Sans CJK JP"), px2);
            sf.kerning = "off";
            sf.dominantBaseline = "ideographicCenter";
            mixed2.push(new TextElement("\u6F22", sf));
        }
        var ml:TextLine = new TextBlock(new GroupElement(mixed2, null, null, "rotate270")).createTextLine(null, 100000);
        trace("turned group of two sizes: width " + ml.textWidth + " ascent " + ml.ascent + " descent " + ml.descent +
              " | " + placed(ml));
        // Justified, the ideographs spread apart and the turned run stays
        // whole: its digits keep their places in it.
        var jf:ElementFormat = new ElementFormat(new FontDescription("Noto Sans CJK JP"), 1000);
        jf.kerning = "off";
        var jv:Vector.<ContentElement> = new Vector.<ContentElement>();
        jv.push(new TextElement("\u6F22\u5B57", jf), new TextElement("12", jf, null, "rotate270"),
                new TextElement("\u5B57\u6F22", jf));
        var jb:TextBlock = new TextBlock(new GroupElement(jv));
        jb.lineRotation = "rotate90";
        jb.textJustifier = new EastAsianJustifier("ja", "allIncludingLast");
        var jl:TextLine = jb.createTextLine(null, 6000);
        trace("justified with a turned run: width " + jl.textWidth + " | " + placed(jl));
        // Digits turned "rotate270" in a line turned "rotate90" show the
        // pixels of the same digits in an unturned line.
        for each (var ch:String in ["\u6F22", "A", "12"]) {
            var pics:Array = [];
            for each (var rot:String in ["rotate0", "rotate90"]) {
                // (The digits at 200 pixels: their run, 222 pixels, centres
                // on whole pixels.)
                var pf:ElementFormat = new ElementFormat(new FontDescription("Noto Sans CJK JP"), ch == "12" ? 200 : 100);
                var pb:TextBlock = new TextBlock(new TextElement(ch, pf, null,
                                                                 ch == "12" && rot == "rotate90" ? "rotate270" : "rotate0"));
                pb.lineRotation = rot;
                var bd:BitmapData = new BitmapData(600, 600, true, 0);
                bd.draw(pb.createTextLine(null, 1000), new Matrix(1, 0, 0, 1, 300, 300));
                var ink:Rectangle = bd.getColorBoundsRect(0xFF000000, 0, false);
                var crop:BitmapData = new BitmapData(Math.max(1, ink.width), Math.max(1, ink.height), true, 0);
                crop.copyPixels(bd, ink, new Point(0, 0));
                ink.offset(-300, -300);
                pics.push([crop, ink]);
            }
            var flat:BitmapData = pics[0][0], seen:BitmapData = pics[1][0];
            if (ch == "A") {
                // The unturned letter turned a quarter clockwise.
                var turnedPic:BitmapData = new BitmapData(flat.height, flat.width, true, 0);
                turnedPic.draw(flat, new Matrix(0, 1, -1, 0, flat.height, 0));
                flat = turnedPic;
            }
            // Pixels whose coverage differs by more than a quarter.
            var off:int = 0;
            if (flat.width == seen.width && flat.height == seen.height)
                for (var py:int = 0; py < flat.height; py++)
                    for (var px:int = 0; px < flat.width; px++)
                        if (Math.abs((flat.getPixel32(px, py) >>> 24) - (seen.getPixel32(px, py) >>> 24)) > 64) off++;
            trace("drawn " + escape(ch) + ": unturned ink " + box(pics[0][1]) + ", in rotate90 " + box(pics[1][1]) +
                  ", " + off + " of " + flat.width * flat.height + " pixels off");
        }
        // Digits in a group turned "rotate270" inside a group turned
        // "rotate90" stand upright in the line: drawn, the pixels of the
        // same digits in a plain line.
        var nestedPics:Array = [];
        for each (var nested2:Boolean in [false, true]) {
            var df:ElementFormat = new ElementFormat(new FontDescription("Noto Sans CJK JP"), 200);
            var digits:ContentElement = new TextElement("12", df);
            if (nested2) {
                var dv:Vector.<ContentElement> = new Vector.<ContentElement>();
                dv.push(digits);
                var dov:Vector.<ContentElement> = new Vector.<ContentElement>();
                dov.push(new GroupElement(dv, null, null, "rotate270"));
                digits = new GroupElement(dov, null, null, "rotate90");
            }
            var dbd:BitmapData = new BitmapData(600, 600, true, 0);
            dbd.draw(new TextBlock(digits).createTextLine(null, 1000), new Matrix(1, 0, 0, 1, 300, 300));
            var dink:Rectangle = dbd.getColorBoundsRect(0xFF000000, 0, false);
            var dcrop:BitmapData = new BitmapData(Math.max(1, dink.width), Math.max(1, dink.height), true, 0);
            dcrop.copyPixels(dbd, dink, new Point(0, 0));
            dink.offset(-300, -300);
            nestedPics.push([dcrop, dink]);
        }
        var doff:int = 0;
        var dflat:BitmapData = nestedPics[0][0], dseen:BitmapData = nestedPics[1][0];
        if (dflat.width == dseen.width && dflat.height == dseen.height)
            for (var qy:int = 0; qy < dflat.height; qy++)
                for (var qx:int = 0; qx < dflat.width; qx++)
                    if (Math.abs((dflat.getPixel32(qx, qy) >>> 24) - (dseen.getPixel32(qx, qy) >>> 24)) > 64) doff++;
        trace("drawn nested 12: unturned ink " + box(nestedPics[0][1]) + ", upright in turned groups " +
              box(nestedPics[1][1]) + ", " + doff + " of " + dflat.width * dflat.height + " pixels off");
        // A turned run's own zero baseline is the block's baselineZero of its
        // font: its extents and origin are counted from there, its glyphs
        // keep their places in it (the line's own glyphs move with the
        // line's zero baseline).
        for each (var bz:String in ["ideographicCenter", "ideographicTop"]) {
            var zf:ElementFormat = new ElementFormat(new FontDescription("Noto Sans CJK JP"), 1000);
            zf.kerning = "off";
            var zv:Vector.<ContentElement> = new Vector.<ContentElement>();
            zv.push(new TextElement("\u6F22\u5B57", zf), new TextElement("12", zf, null, "rotate270"),
                    new TextElement("\u5B57", zf));
            var zb:TextBlock = new TextBlock(new GroupElement(zv));
            zb.lineRotation = "rotate90";
            zb.baselineZero = bz;
            var zl:TextLine = zb.createTextLine(null, 100000);
            var zrun:XML = new XML(zl.dump()).child("elements")[0].embeddedRun[0];
            var zboxes:Array = [];
            for (var za:int = 0; za < zl.atomCount; za++) zboxes.push(box(zl.getAtomBounds(za)));
            trace("zero " + bz + " turned rotate270 rotate90 roman " + escape("\u6F22\u5B57") + " 12 " + escape("\u5B57") +
                  ": width " + zl.textWidth + " ascent " + zl.ascent + " descent " + zl.descent + " | " + placed(zl));
            trace("  embedded run at " + zrun.@x + "," + zrun.@y + " ascent " + zrun.line.@ascent + " descent " +
                  zrun.line.@descent + ", atoms " + zboxes.join(", "));
        }
        // A graphic in a turned group belongs to the group's run: its box
        // (300 wide, 1200 high, above the font's 880) lies along the run
        // between the digits, widens the run's ascent and turns with it; no
        // line ends inside the run. A graphic turned within the group as
        // well ("rotate270" in a "rotate90" group, no turn in all) still
        // lies in the group's run, its box turned by its own rotation in it.
        for each (var gcase:Array in [["rotate270", "rotate90"], ["rotate90", "rotate0"],
                                      ["rotate90", "rotate0", "rotate270"]]) {
            var gshape:Shape = new Shape();
            gshape.graphics.beginFill(0x00FF00);
            gshape.graphics.drawRect(0, 0, 300, 1200);
            var nf:ElementFormat = new ElementFormat(new FontDescription("Noto Sans CJK JP"), 1000);
            nf.kerning = "off";
            var gv:Vector.<ContentElement> = new Vector.<ContentElement>();
            gv.push(new TextElement("12", nf), new GraphicElement(gshape, 300, 1200, nf, null, gcase.length > 2 ? gcase[2] : "rotate0"),
                    new TextElement("3", nf));
            var ov:Vector.<ContentElement> = new Vector.<ContentElement>();
            ov.push(new TextElement("\u6F22", nf), new GroupElement(gv, null, null, gcase[0]), new TextElement("\u5B57", nf));
            var gtb:TextBlock = new TextBlock(new GroupElement(ov));
            gtb.lineRotation = gcase[1];
            var gtl:TextLine = gtb.createTextLine(null, 100000);
            trace("graphic group " + gcase[0] + " " + gcase[1] + " " + escape("\u6F22") + " 12 300x1200 " +
                  (gcase.length > 2 ? gcase[2] + " " : "") + "3 " +
                  escape("\u5B57") + ": width " + gtl.textWidth + " ascent " + gtl.ascent + " descent " + gtl.descent +
                  " | " + placed(gtl));
            var gdump:XML = new XML(gtl.dump());
            var grun:XML = gdump.child("elements")[0].embeddedRun[0];
            trace("  sprite " + box(gshape.getBounds(gtl)) + ", atom " +
                  box(gtl.getAtomBounds(3)) + " " + gtl.getAtomTextRotation(3) + (gtl.getAtomGraphic(3) === gshape ?
                  " (the graphic)" : "") + ", " + gdump.child("elements")[0].embeddedRun.length() +
                  " embedded run: ascent " + grun.line.@ascent + " descent " + grun.line.@descent + ", " +
                  grun.line.clusters.cluster.length() + " clusters");
            var gtexts:Array = [];
            for (var gpl:TextLine = gtb.createTextLine(null, 500, 0, true); gpl != null;
                 gpl = gtb.createTextLine(gpl, 500, 0, true))
                gtexts.push(escape(gtb.content.rawText.substr(gpl.textBlockBeginIndex, gpl.rawTextLength)));
            trace("  lines at width 500: " + gtexts.join(" / "));
        }
        // Below a turned group no text element turns on its own (2004, and
        // setting even "rotate0" on one is refused), nor does a group turn
        // over turned text; a turned group inside a turned group is taken.
        var rf:ElementFormat = new ElementFormat(new FontDescription("Noto Sans CJK JP"), 12);
        var attempts:Array = [];
        var turnedText:Vector.<ContentElement> = new Vector.<ContentElement>();
        turnedText.push(new TextElement("a", rf, null, "rotate90"));
        try { new GroupElement(turnedText, null, null, "rotate90"); attempts.push("taken"); }
        catch (err1:Error) { attempts.push(err1.errorID); }
        var plainText:Vector.<ContentElement> = new Vector.<ContentElement>();
        var inTurned:TextElement = new TextElement("a", rf);
        plainText.push(inTurned);
        new GroupElement(plainText, null, null, "rotate90");
        try { inTurned.textRotation = "rotate0"; attempts.push("taken"); } catch (err2:Error) { attempts.push(err2.errorID); }
        var overTurned:Vector.<ContentElement> = new Vector.<ContentElement>();
        overTurned.push(new TextElement("a", rf, null, "rotate270"));
        var overGroup:GroupElement = new GroupElement(overTurned);
        try { overGroup.textRotation = "rotate90"; attempts.push("taken"); } catch (err3:Error) { attempts.push(err3.errorID); }
        var innerGroups:Vector.<ContentElement> = new Vector.<ContentElement>();
        innerGroups.push(new GroupElement(null, null, null, "rotate270"));
        try { new GroupElement(innerGroups, null, null, "rotate90"); attempts.push("taken"); }
        catch (err4:Error) { attempts.push(err4.errorID); }
        trace("turned text below turned groups: " + attempts.join(" "));
        // A group turned inside a turned group is a run of its own inside
        // the outer one: laid along its own baseline, turned within the
        // outer run by its own rotation and centred on the outer run's
        // ideographic centre; the two turns compose. One that undoes the
        // outer turn ("rotate270" in "rotate90") stands upright in the line
        // and still belongs to the outer run: no line ends inside it.
        for each (var ncase:Array in [["rotate90", "rotate270", "rotate0"], ["rotate90", "rotate90", "rotate0"],
                                      ["rotate270", "rotate90", "rotate90"]]) {
            var nf2:ElementFormat = new ElementFormat(new FontDescription("Noto Sans CJK JP"), 1000);
            nf2.kerning = "off";
            var nin:Vector.<ContentElement> = new Vector.<ContentElement>();
            nin.push(new TextElement("12", nf2));
            var nout:Vector.<ContentElement> = new Vector.<ContentElement>();
            nout.push(new TextElement("\u6F22", nf2), new GroupElement(nin, null, null, ncase[1]),
                      new TextElement("\u5B57", nf2));
            var nb:TextBlock = new TextBlock(new GroupElement(nout, null, null, ncase[0]));
            nb.lineRotation = ncase[2];
            var nl:TextLine = nb.createTextLine(null, 100000);
            trace("nested " + ncase[0] + " " + ncase[1] + " " + ncase[2] + " " + escape("\u6F22") + " 12 " +
                  escape("\u5B57") + ": width " + nl.textWidth + " ascent " + nl.ascent + " descent " + nl.descent +
                  " | " + placed(nl));
            var nturns:Array = [];
            for (var na:int = 0; na < nl.atomCount; na++)
                nturns.push(nl.getAtomTextRotation(na) + " " + box(nl.getAtomBounds(na)));
            trace("  atoms " + nturns.join(", "));
            var nrun:XML = new XML(nl.dump()).child("elements")[0].embeddedRun[0];
            var ninner:XML = nrun.line.child("elements")[0].embeddedRun[0];
            var nclusters:Array = [];
            for each (var nc:XML in ninner.line.clusters.cluster) nclusters.push(nc.@xLeft + "-" + nc.@xRight);
            trace("  dump: embedded run rotation " + nrun.line.@rotation + " ascent " + nrun.line.@ascent + " descent " +
                  nrun.line.@descent + ", " + nrun.line.child("elements")[0].glyph.length() + " glyphs, " +
                  nrun.line.clusters.cluster.length() + " clusters; nested at " + ninner.@x + "," + ninner.@y +
                  " rotation " + ninner.line.@rotation + " ascent " + ninner.line.@ascent + " descent " +
                  ninner.line.@descent + ", " + ninner.line.child("elements")[0].glyph.length() + " glyphs, clusters " +
                  nclusters.join(" "));
            var ntexts:Array = [];
            for (var npl:TextLine = nb.createTextLine(null, 500, 0, true); npl != null;
                 npl = nb.createTextLine(npl, 500, 0, true))
                ntexts.push(escape(nb.content.rawText.substr(npl.textBlockBeginIndex, npl.rawTextLength)));
            trace("  lines at width 500: " + ntexts.join(" / "));
        }
        // Graphics (10 wide, 20 high) turned in an unturned line and in a
        // line turned "rotate90", between two letters.
        for each (var lr:String in ["rotate0", "rotate90"]) {
            for each (var gr:String in ["rotate0", "rotate270", "rotate180", "rotate90"]) {
                var shape:Shape = new Shape();
                shape.graphics.beginFill(0x0000FF);
                shape.graphics.drawRect(0, 0, 10, 20);
                var gf:ElementFormat = new ElementFormat(new FontDescription("DejaVu Sans"), 24);
                var parts:Vector.<ContentElement> = new Vector.<ContentElement>();
                parts.push(new TextElement("x", gf), new GraphicElement(shape, 10, 20, gf, null, gr),
                           new TextElement("x", gf));
                var gb:TextBlock = new TextBlock(new GroupElement(parts));
                gb.lineRotation = lr;
                var gl:TextLine = gb.createTextLine(null, 1000);
                trace("graphic " + gr + " in " + lr + ": width " + gl.textWidth + " ascent " + gl.ascent + " descent " +
                      gl.descent + " atom " + box(gl.getAtomBounds(1)) + " sprite " + box(shape.getBounds(gl)) +
                      " next atom " + box(gl.getAtomBounds(2)));
            }
        }
    }
}
}
