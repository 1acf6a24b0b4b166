package {
import tevix.display.Sprite;
import tevix.geom.Point;
import tevix.geom.Rectangle;

// Point and Rectangle arithmetic, tests and string forms.
public class Geometry extends Sprite {
    public function Geometry() {
        points();
        rectangles();
    }

    private function points():void {
        trace("-- points");
        var p:Point = new Point(3, 4);
        trace(p + " " + p.length + " " + new Point());
        trace(p.add(new Point(1, -1)) + " " + p.subtract(new Point(1, 1)) + " " + p);
        var c:Point = p.clone();
        c.offset(1, 1);
        trace(c + " " + p.equals(new Point(3, 4)) + " " + p.equals(c) + " " + p.equals(null));
        c.normalize(10);
        trace(c.x.toFixed(4) + " " + c.y.toFixed(4));
        var z:Point = new Point();
        z.normalize(5);
        trace("zero stays " + z);
        trace(Point.distance(new Point(0, 0), new Point(6, 8)) + " " + Point.interpolate(new Point(10, 10), new Point(0, 0), 0.25) +
              " " + Point.interpolate(new Point(10, 10), new Point(0, 0), 1));
        var pol:Point = Point.polar(2, Math.PI / 2);
        trace(Math.abs(pol.x) < 1e-12 && pol.y == 2);
        c.setTo(7, 8);
        z.copyFrom(c);
        trace(z);
    }

    private function rectangles():void {
        trace("-- rectangles");
        var r:Rectangle = new Rectangle(10, 20, 30, 40);
        trace(r + " " + r.left + " " + r.right + " " + r.top + " " + r.bottom + " " + r.topLeft + " " + r.bottomRight + " " + r.size);
        var s:Rectangle = r.clone();
        s.left = 0;
        s.bottom = 100;
        trace(s);
        s.topLeft = new Point(5, 5);
        trace(s);
        s.bottomRight = new Point(15, 25);
        s.size = new Point(2, 3);
        trace(s);
        trace("empty " + new Rectangle().isEmpty() + " " + new Rectangle(0, 0, -1, 5).isEmpty() + " " + r.isEmpty());
        trace("contains " + [r.contains(10, 20), r.contains(40, 60), r.contains(39.9, 59.9), r.contains(9.9, 30),
                             r.containsPoint(new Point(20, 30)), r.containsRect(new Rectangle(10, 20, 30, 40)),
                             r.containsRect(new Rectangle(11, 21, 30, 40))].join(","));
        var a:Rectangle = new Rectangle(0, 0, 10, 10);
        trace("intersection " + a.intersection(new Rectangle(5, 5, 10, 10)) + " " + a.intersection(new Rectangle(10, 0, 5, 5)) +
              " " + a.intersects(new Rectangle(9, 9, 1, 1)) + " " + a.intersects(new Rectangle(10, 10, 1, 1)) +
              " " + a.intersects(new Rectangle(2, 2, 0, 0)));
        trace("union " + a.union(new Rectangle(20, -5, 5, 5)) + " " + a.union(new Rectangle(50, 50, 0, 0)) +
              " " + new Rectangle(50, 50, 0, 0).union(a));
        var g:Rectangle = a.clone();
        g.inflate(2, 3);
        trace(g);
        g.inflatePoint(new Point(-2, -3));
        g.offset(1, 1);
        g.offsetPoint(new Point(1, 2));
        trace(g + " " + g.equals(new Rectangle(2, 3, 10, 10)) + " " + g.equals(a));
        g.setEmpty();
        trace(g);
        g.copyFrom(r);
        g.setTo(1, 2, 3, 4);
        trace(g + " " + r);
    }
}
}
