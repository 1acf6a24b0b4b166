// Points and rectangles, wholly in script: the native side reads their slots
// (x, y; x, y, width, height) in this order, so the fields stay first.
package tevix.geom {

public class Point {
    public var x:Number;
    public var y:Number;

    public function Point(x:Number = 0, y:Number = 0) {
        this.x = x;
        this.y = y;
    }

    public function get length():Number { return Math.sqrt(x * x + y * y); }

    public function add(v:Point):Point { return new Point(x + v.x, y + v.y); }
    public function subtract(v:Point):Point { return new Point(x - v.x, y - v.y); }
    public function clone():Point { return new Point(x, y); }
    public function equals(toCompare:Point):Boolean { return toCompare != null && x == toCompare.x && y == toCompare.y; }
    public function offset(dx:Number, dy:Number):void { x += dx; y += dy; }
    public function setTo(xa:Number, ya:Number):void { x = xa; y = ya; }
    public function copyFrom(sourcePoint:Point):void { x = sourcePoint.x; y = sourcePoint.y; }

    // Scales the point to the given length; the zero point stays put.
    public function normalize(thickness:Number):void {
        var len:Number = length;
        if (len > 0) {
            x *= thickness / len;
            y *= thickness / len;
        }
    }

    public function toString():String { return "(x=" + x + ", y=" + y + ")"; }

    public static function distance(pt1:Point, pt2:Point):Number { return pt1.subtract(pt2).length; }

    // f = 1 gives pt1, f = 0 gives pt2.
    public static function interpolate(pt1:Point, pt2:Point, f:Number):Point {
        return new Point(pt2.x + f * (pt1.x - pt2.x), pt2.y + f * (pt1.y - pt2.y));
    }

    public static function polar(len:Number, angle:Number):Point {
        return new Point(len * Math.cos(angle), len * Math.sin(angle));
    }
}

public class Rectangle {
    public var x:Number;
    public var y:Number;
    public var width:Number;
    public var height:Number;

    public function Rectangle(x:Number = 0, y:Number = 0, width:Number = 0, height:Number = 0) {
        this.x = x;
        this.y = y;
        this.width = width;
        this.height = height;
    }

    public function get left():Number { return x; }
    public function set left(value:Number):void { width += x - value; x = value; }
    public function get right():Number { return x + width; }
    public function set right(value:Number):void { width = value - x; }
    public function get top():Number { return y; }
    public function set top(value:Number):void { height += y - value; y = value; }
    public function get bottom():Number { return y + height; }
    public function set bottom(value:Number):void { height = value - y; }
    public function get topLeft():Point { return new Point(x, y); }
    public function set topLeft(value:Point):void { left = value.x; top = value.y; }
    public function get bottomRight():Point { return new Point(right, bottom); }
    public function set bottomRight(value:Point):void { right = value.x; bottom = value.y; }
    public function get size():Point { return new Point(width, height); }
    public function set size(value:Point):void { width = value.x; height = value.y; }

    public function clone():Rectangle { return new Rectangle(x, y, width, height); }
    public function isEmpty():Boolean { return !(width > 0 && height > 0); }
    public function setEmpty():void { x = 0; y = 0; width = 0; height = 0; }
    public function setTo(xa:Number, ya:Number, widtha:Number, heighta:Number):void {
        x = xa; y = ya; width = widtha; height = heighta;
    }
    public function copyFrom(sourceRect:Rectangle):void {
        setTo(sourceRect.x, sourceRect.y, sourceRect.width, sourceRect.height);
    }
    public function equals(toCompare:Rectangle):Boolean {
        return toCompare != null && x == toCompare.x && y == toCompare.y &&
               width == toCompare.width && height == toCompare.height;
    }

    // The left and top edges are inside, the right and bottom ones are not.
    public function contains(px:Number, py:Number):Boolean {
        return px >= x && py >= y && px < x + width && py < y + height;
    }
    public function containsPoint(point:Point):Boolean { return contains(point.x, point.y); }
    public function containsRect(rect:Rectangle):Boolean {
        return rect.x >= x && rect.y >= y && rect.right <= right && rect.bottom <= bottom;
    }

    public function intersects(toIntersect:Rectangle):Boolean { return !intersection(toIntersect).isEmpty(); }

    // The empty rectangle when the two do not overlap.
    public function intersection(toIntersect:Rectangle):Rectangle {
        if (isEmpty() || toIntersect.isEmpty()) return new Rectangle();
        var l:Number = Math.max(x, toIntersect.x);
        var t:Number = Math.max(y, toIntersect.y);
        var r:Number = Math.min(right, toIntersect.right);
        var b:Number = Math.min(bottom, toIntersect.bottom);
        if (r <= l || b <= t) return new Rectangle();
        return new Rectangle(l, t, r - l, b - t);
    }

    // An empty side gives the other one unchanged.
    public function union(toUnion:Rectangle):Rectangle {
        if (isEmpty()) return toUnion.clone();
        if (toUnion.isEmpty()) return clone();
        var l:Number = Math.min(x, toUnion.x);
        var t:Number = Math.min(y, toUnion.y);
        return new Rectangle(l, t, Math.max(right, toUnion.right) - l, Math.max(bottom, toUnion.bottom) - t);
    }

    public function inflate(dx:Number, dy:Number):void {
        x -= dx; width += 2 * dx;
        y -= dy; height += 2 * dy;
    }
    public function inflatePoint(point:Point):void { inflate(point.x, point.y); }
    public function offset(dx:Number, dy:Number):void { x += dx; y += dy; }
    public function offsetPoint(point:Point):void { offset(point.x, point.y); }

    public function toString():String {
        return "(x=" + x + ", y=" + y + ", w=" + width + ", h=" + height + ")";
    }
}

}
