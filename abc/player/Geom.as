// Points and rectangles, wholly in script: the native side reads their slots
// (x, y; x, y, width, height) in this order, so the fields stay first.
package tevix.geom {

import tevix.display.DisplayObject;
import tevix.events.PlayerGlue;
import tevix.events.player_internal;

use namespace player_internal;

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


// x' = a x + c y + tx, y' = b x + d y + ty.
public class Matrix {
    public var a:Number;
    public var b:Number;
    public var c:Number;
    public var d:Number;
    public var tx:Number;
    public var ty:Number;

    public function Matrix(a:Number = 1, b:Number = 0, c:Number = 0, d:Number = 1, tx:Number = 0, ty:Number = 0) {
        setTo(a, b, c, d, tx, ty);
    }

    public function setTo(aa:Number, ba:Number, ca:Number, da:Number, txa:Number, tya:Number):void {
        a = aa; b = ba; c = ca; d = da; tx = txa; ty = tya;
    }
    public function clone():Matrix { return new Matrix(a, b, c, d, tx, ty); }
    public function copyFrom(sourceMatrix:Matrix):void {
        setTo(sourceMatrix.a, sourceMatrix.b, sourceMatrix.c, sourceMatrix.d, sourceMatrix.tx, sourceMatrix.ty);
    }
    public function identity():void { setTo(1, 0, 0, 1, 0, 0); }

    // This matrix first, then m.
    public function concat(m:Matrix):void {
        setTo(a * m.a + b * m.c, a * m.b + b * m.d, c * m.a + d * m.c, c * m.b + d * m.d,
              tx * m.a + ty * m.c + m.tx, tx * m.b + ty * m.d + m.ty);
    }

    // Without skew each scale is inverted on its own; a singular skewed
    // matrix becomes the identity.
    public function invert():void {
        if (b == 0 && c == 0) {
            a = 1 / a;
            d = 1 / d;
            b = c = 0;
            tx = -a * tx;
            ty = -d * ty;
            return;
        }
        var det:Number = a * d - b * c;
        if (det == 0) {
            identity();
            return;
        }
        var k:Number = 1 / det;
        var na:Number = d * k, nb:Number = -b * k, nc:Number = -c * k, nd:Number = a * k;
        setTo(na, nb, nc, nd, -(na * tx + nc * ty), -(nb * tx + nd * ty));
    }

    public function translate(dx:Number, dy:Number):void { tx += dx; ty += dy; }
    public function scale(sx:Number, sy:Number):void { concat(new Matrix(sx, 0, 0, sy, 0, 0)); }
    public function rotate(angle:Number):void {
        var cos:Number = Math.cos(angle), sin:Number = Math.sin(angle);
        concat(new Matrix(cos, sin, -sin, cos, 0, 0));
    }
    public function createBox(scaleX:Number, scaleY:Number, rotation:Number = 0, tx:Number = 0, ty:Number = 0):void {
        var cos:Number = Math.cos(rotation), sin:Number = Math.sin(rotation);
        setTo(scaleX * cos, scaleY * sin, -scaleX * sin, scaleY * cos, tx, ty);
    }

    // The box of a gradient fill: width and height over the gradient's
    // 1638.4 twentieths, centred on the box.
    public function createGradientBox(width:Number, height:Number, rotation:Number = 0, tx:Number = 0,
                                      ty:Number = 0):void {
        createBox(width / 1638.4, height / 1638.4, rotation, tx + width / 2, ty + height / 2);
    }

    // Rows and columns of the 3 x 3 form (a c tx / b d ty / 0 0 1); an
    // index past them leaves the vector, and the matrix, as they were.
    public function copyRowTo(row:uint, vector3D:Vector3D):void {
        if (row == 0) { vector3D.x = a; vector3D.y = c; vector3D.z = tx; }
        else if (row == 1) { vector3D.x = b; vector3D.y = d; vector3D.z = ty; }
        else if (row == 2) { vector3D.x = 0; vector3D.y = 0; vector3D.z = 1; }
    }
    public function copyColumnTo(column:uint, vector3D:Vector3D):void {
        if (column == 0) { vector3D.x = a; vector3D.y = b; vector3D.z = 0; }
        else if (column == 1) { vector3D.x = c; vector3D.y = d; vector3D.z = 0; }
        else if (column == 2) { vector3D.x = tx; vector3D.y = ty; vector3D.z = 1; }
    }
    public function copyRowFrom(row:uint, vector3D:Vector3D):void {
        if (row == 0) { a = vector3D.x; c = vector3D.y; tx = vector3D.z; }
        else if (row == 1) { b = vector3D.x; d = vector3D.y; ty = vector3D.z; }
    }
    public function copyColumnFrom(column:uint, vector3D:Vector3D):void {
        if (column == 0) { a = vector3D.x; b = vector3D.y; }
        else if (column == 1) { c = vector3D.x; d = vector3D.y; }
    }

    public function transformPoint(point:Point):Point {
        return new Point(a * point.x + c * point.y + tx, b * point.x + d * point.y + ty);
    }
    public function deltaTransformPoint(point:Point):Point {
        return new Point(a * point.x + c * point.y, b * point.x + d * point.y);
    }

    public function toString():String {
        return "(a=" + a + ", b=" + b + ", c=" + c + ", d=" + d + ", tx=" + tx + ", ty=" + ty + ")";
    }
}

// Each channel becomes channel * multiplier + offset.
public class ColorTransform {
    public var redMultiplier:Number;
    public var greenMultiplier:Number;
    public var blueMultiplier:Number;
    public var alphaMultiplier:Number;
    public var redOffset:Number;
    public var greenOffset:Number;
    public var blueOffset:Number;
    public var alphaOffset:Number;

    public function ColorTransform(redMultiplier:Number = 1, greenMultiplier:Number = 1, blueMultiplier:Number = 1,
                                   alphaMultiplier:Number = 1, redOffset:Number = 0, greenOffset:Number = 0,
                                   blueOffset:Number = 0, alphaOffset:Number = 0) {
        this.redMultiplier = redMultiplier;
        this.greenMultiplier = greenMultiplier;
        this.blueMultiplier = blueMultiplier;
        this.alphaMultiplier = alphaMultiplier;
        this.redOffset = redOffset;
        this.greenOffset = greenOffset;
        this.blueOffset = blueOffset;
        this.alphaOffset = alphaOffset;
    }

    // The offsets as one 0xRRGGBB colour; setting one clears the colour
    // multipliers.
    public function get color():uint {
        // Offsets outside 0..255 are not masked: their bits spill into the
        // neighbouring channels.
        return uint(int(redOffset) << 16 | int(greenOffset) << 8 | int(blueOffset));
    }
    public function set color(value:uint):void {
        redMultiplier = greenMultiplier = blueMultiplier = 0;
        redOffset = (value >> 16) & 0xff;
        greenOffset = (value >> 8) & 0xff;
        blueOffset = value & 0xff;
    }

    // second applies first, then this one.
    public function concat(second:ColorTransform):void {
        redOffset += redMultiplier * second.redOffset;
        greenOffset += greenMultiplier * second.greenOffset;
        blueOffset += blueMultiplier * second.blueOffset;
        alphaOffset += alphaMultiplier * second.alphaOffset;
        redMultiplier *= second.redMultiplier;
        greenMultiplier *= second.greenMultiplier;
        blueMultiplier *= second.blueMultiplier;
        alphaMultiplier *= second.alphaMultiplier;
    }

    public function toString():String {
        return "(redMultiplier=" + redMultiplier + ", greenMultiplier=" + greenMultiplier + ", blueMultiplier=" +
               blueMultiplier + ", alphaMultiplier=" + alphaMultiplier + ", redOffset=" + redOffset +
               ", greenOffset=" + greenOffset + ", blueOffset=" + blueOffset + ", alphaOffset=" + alphaOffset + ")";
    }
}

// A display object's transforms: each read makes new objects, each write
// copies the values into the object.
[native("geom_runningSwfVersion")]
internal native function runningSwfVersion():int;

public class Transform {
    player_internal var m_target:DisplayObject;

    public function Transform(displayObject:DisplayObject) {
        if (displayObject == null) PlayerGlue.throwError(TypeError, 2007, "displayObject");
        m_target = displayObject;
    }

    // Null while the object is 3D; setting null makes it 3D, setting a
    // matrix makes it 2D again.
    public function get matrix():Matrix { return m_target.is3DObject(false) ? null : matrixOf(false); }
    public function set matrix(value:Matrix):void {
        var t:DisplayObject = m_target;
        if (value == null) {
            // Content before version 10 has no 3D objects to turn into.
            if (runningSwfVersion() <= 9) PlayerGlue.throwError(TypeError, 2007, "matrix");
            t.set3D(-1, 0);
            return;
        }
        if (t.is3DObject(false)) {
            unbind3D();
            t.drop3DMatrix();
        }
        t.setMatrixParts(value.a, value.b, value.c, value.d, value.tx, value.ty);
    }
    // Null only for a 3D object itself; under a 3D ancestor the 2D matrix
    // to the stage is still answered.
    public function get concatenatedMatrix():Matrix { return m_target.is3DObject(false) ? null : matrixOf(true); }

    // The Matrix3D bound to the object (the same one while it stays bound),
    // null for a 2D object.
    public function get matrix3D():Matrix3D {
        var t:DisplayObject = m_target;
        if (!t.is3DObject(false)) return null;
        if (t.m_matrix3D == null) {
            t.m_matrix3D = new Matrix3D();
            t.m_matrix3D.m_owner = t;
        }
        t.m_matrix3D.pullFrom(t);
        return t.m_matrix3D;
    }
    public function set matrix3D(m:Matrix3D):void {
        var t:DisplayObject = m_target;
        if (m != null && m == t.m_matrix3D) return;
        if (m != null && m.m_owner != null) PlayerGlue.throwError(ArgumentError, 2189);
        if (m != null && m.determinant == 0) PlayerGlue.throwError(ArgumentError, 2188);
        unbind3D();
        if (m == null) {
            t.drop3DMatrix();
            return;
        }
        m.m_owner = t;
        t.m_matrix3D = m;
        t.take3DMatrix(m);
    }
    // The bound Matrix3D keeps a copy of the values and goes free.
    private function unbind3D():void {
        var t:DisplayObject = m_target;
        if (t.m_matrix3D == null) return;
        if (t.is3DObject(false)) t.m_matrix3D.pullFrom(t);
        t.m_matrix3D.m_owner = null;
        t.m_matrix3D = null;
    }

    // This object's space in relativeTo's: this object to the stage, then
    // the stage to relativeTo. Null for a 2D object.
    public function getRelativeMatrix3D(relativeTo:DisplayObject):Matrix3D {
        if (relativeTo == null) PlayerGlue.throwError(TypeError, 2007, "relativeTo");
        var t:DisplayObject = m_target;
        if (!t.is3DObject(false)) return null;
        var mine:Matrix3D = new Matrix3D(), other:Matrix3D = new Matrix3D();
        for (var i:int = 0; i < 16; ++i) {
            mine.setElement(i, t.matrix3DPart(true, i));
            other.setElement(i, relativeTo.matrix3DPart(true, i));
        }
        if (!other.invert()) return null;
        mine.append(other);
        return mine;
    }

    // The object's own projection; the root of a movie on the stage gets one
    // centred on the stage when it has none. Null for other objects without
    // one.
    public function get perspectiveProjection():PerspectiveProjection {
        var t:DisplayObject = m_target;
        if (!t.hasProjection()) {
            if (t.root != t || t.stage == null) return null;
            t.makeProjection(true);
        }
        var p:PerspectiveProjection = new PerspectiveProjection();
        p.m_owner = t;
        return p;
    }
    public function set perspectiveProjection(value:PerspectiveProjection):void {
        var t:DisplayObject = m_target;
        if (value == null) {
            t.makeProjection(false);
            return;
        }
        var fov:Number = value.fieldOfView * Math.PI / 180;
        var centre:Point = value.projectionCenter;
        t.makeProjection(true);
        t.setProjection(fov, centre.x, centre.y);
    }

    public function get colorTransform():ColorTransform { return colorOf(false); }
    public function set colorTransform(value:ColorTransform):void {
        if (value == null) PlayerGlue.throwError(TypeError, 2007, "colorTransform");
        m_target.setColorParts(value.redMultiplier, value.greenMultiplier, value.blueMultiplier, value.alphaMultiplier,
                               value.redOffset, value.greenOffset, value.blueOffset, value.alphaOffset);
    }
    public function get concatenatedColorTransform():ColorTransform { return colorOf(true); }

    public function get pixelBounds():Rectangle { return m_target.pixelRect(); }

    private function matrixOf(concatenated:Boolean):Matrix {
        var t:DisplayObject = m_target;
        return new Matrix(t.matrixPart(concatenated, 0), t.matrixPart(concatenated, 1), t.matrixPart(concatenated, 2),
                          t.matrixPart(concatenated, 3), t.matrixPart(concatenated, 4), t.matrixPart(concatenated, 5));
    }
    private function colorOf(concatenated:Boolean):ColorTransform {
        var t:DisplayObject = m_target;
        return new ColorTransform(t.colorPart(concatenated, 0), t.colorPart(concatenated, 1), t.colorPart(concatenated, 2),
                                  t.colorPart(concatenated, 3), t.colorPart(concatenated, 4), t.colorPart(concatenated, 5),
                                  t.colorPart(concatenated, 6), t.colorPart(concatenated, 7));
    }
}

}
