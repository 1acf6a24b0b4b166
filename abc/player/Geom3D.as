// 3D geometry: Vector3D wholly in script, Matrix3D over a native 4x4 float
// matrix (elements in rawData order, column vectors), the perspective
// projection and Utils3D. A Matrix3D may be a display object's 3D transform:
// then every change is pushed to the object.
package tevix.geom {

import tevix.display.DisplayObject;
import tevix.events.PlayerGlue;
import tevix.events.player_internal;

use namespace player_internal;

public class Vector3D {
    public static const X_AXIS:Vector3D = new Vector3D(1, 0, 0);
    public static const Y_AXIS:Vector3D = new Vector3D(0, 1, 0);
    public static const Z_AXIS:Vector3D = new Vector3D(0, 0, 1);

    public var x:Number;
    public var y:Number;
    public var z:Number;
    public var w:Number;

    public function Vector3D(x:Number = 0, y:Number = 0, z:Number = 0, w:Number = 0) {
        this.x = x;
        this.y = y;
        this.z = z;
        this.w = w;
    }

    public function clone():Vector3D { return new Vector3D(x, y, z, w); }
    public function copyFrom(sourceVector3D:Vector3D):void { x = sourceVector3D.x; y = sourceVector3D.y; z = sourceVector3D.z; }
    public function setTo(xa:Number, ya:Number, za:Number):void { x = xa; y = ya; z = za; }
    public function add(a:Vector3D):Vector3D { return new Vector3D(x + a.x, y + a.y, z + a.z); }
    public function subtract(a:Vector3D):Vector3D { return new Vector3D(x - a.x, y - a.y, z - a.z); }
    public function incrementBy(a:Vector3D):void { x += a.x; y += a.y; z += a.z; }
    public function decrementBy(a:Vector3D):void { x -= a.x; y -= a.y; z -= a.z; }
    public function scaleBy(s:Number):void { x *= s; y *= s; z *= s; }
    public function negate():void { x = -x; y = -y; z = -z; }
    public function dotProduct(a:Vector3D):Number { return x * a.x + y * a.y + z * a.z; }
    public function crossProduct(a:Vector3D):Vector3D {
        return new Vector3D(y * a.z - z * a.y, z * a.x - x * a.z, x * a.y - y * a.x, 1);
    }
    public function get lengthSquared():Number { return x * x + y * y + z * z; }
    public function get length():Number {
        var sq:Number = x * x + y * y + z * z;
        return sq > 0 ? Math.sqrt(sq) : 0;
    }
    // Returns the old length; the zero vector stays zero.
    public function normalize():Number {
        var len:Number = length;
        if (len != 0) {
            x /= len;
            y /= len;
            z /= len;
        } else {
            x = y = z = 0;
        }
        return len;
    }
    public function project():void {
        var f:Number = 1 / w;
        x *= f;
        y *= f;
        z *= f;
    }
    public function equals(toCompare:Vector3D, allFour:Boolean = false):Boolean {
        return x == toCompare.x && y == toCompare.y && z == toCompare.z && (!allFour || w == toCompare.w);
    }
    public function nearEquals(toCompare:Vector3D, tolerance:Number, allFour:Boolean = false):Boolean {
        return Math.abs(x - toCompare.x) < tolerance && Math.abs(y - toCompare.y) < tolerance &&
               Math.abs(z - toCompare.z) < tolerance && (!allFour || Math.abs(w - toCompare.w) < tolerance);
    }
    public function toString():String { return "Vector3D(" + x + ", " + y + ", " + z + ")"; }

    public static function distance(pt1:Vector3D, pt2:Vector3D):Number { return pt1.subtract(pt2).length; }
    // Content with the switch on has the cosine clamped, so that rounding
    // past 1 gives 0 and not NaN.
    public static function angleBetween(a:Vector3D, b:Vector3D):Number {
        var c:Number = a.dotProduct(b) / (a.length * b.length);
        if (watson(3109405)) {
            if (c > 1) c = 1;
            if (c < -1) c = -1;
        }
        return Math.acos(c);
    }
}

public final class Orientation3D {
    public static const EULER_ANGLES:String = "eulerAngles";
    public static const AXIS_ANGLE:String = "axisAngle";
    public static const QUATERNION:String = "quaternion";
}

// 0 euler angles, 1 axis and angle, 2 quaternion; Error 2187 for another
// name.
internal function orientationCode(style:String):int {
    if (style == null) PlayerGlue.throwError(TypeError, 2007, "orientationStyle");
    if (style == Orientation3D.EULER_ANGLES) return 0;
    if (style == Orientation3D.AXIS_ANGLE) return 1;
    if (style == Orientation3D.QUATERNION) return 2;
    PlayerGlue.throwError(Error, 2187, style);
    return -1;
}

internal function requireNonNull(value:Object, name:String):void {
    if (value == null) PlayerGlue.throwError(TypeError, 2007, name);
}

[native(cls="Matrix3DClass", instance="Matrix3DObject", methods="auto")]
public class Matrix3D {
    // The display object whose 3D transform this is, or null.
    player_internal var m_owner:DisplayObject = null;

    public function Matrix3D(v:Vector.<Number> = null) {
        if (v != null && v.length == 16) writeRaw(v, 0, false);
    }

    // ---- native matrix -----------------------------------------------------
    player_internal native function element(i:int):Number;
    player_internal native function setElement(i:int, value:Number):void;
    player_internal native function copyMatrix(from:Matrix3D):void;
    // append: this matrix first, then other; else other first.
    private native function multiplyBy(other:Matrix3D, append:Boolean):void;
    private native function translateBy(x:Number, y:Number, z:Number, append:Boolean):void;
    private native function scaleBy(x:Number, y:Number, z:Number, append:Boolean):void;
    private native function rotateBy(degrees:Number, ax:Number, ay:Number, az:Number, pivot:Boolean,
                                     px:Number, py:Number, pz:Number, append:Boolean):void;
    private native function invertMatrix():Boolean;
    private native function setIdentity():void;
    private native function transposeMatrix():void;
    private native function get det():Number;
    // Component k (0..3) of M (x, y, z, 1); delta leaves the last column out.
    player_internal native function mapComponent(x:Number, y:Number, z:Number, k:int, delta:Boolean):Number;
    // Fills the 12 parts (translation, rotation, scale with four each);
    // false when the matrix cannot be split.
    private native function split(style:int):Boolean;
    private native function part(i:int):Number;
    // 0 done, 1 a quaternion that is no unit quaternion.
    private native function build(style:int, tx:Number, ty:Number, tz:Number, qx:Number, qy:Number, qz:Number,
                                  qw:Number, sx:Number, sy:Number, sz:Number):int;
    player_internal native function aim(px:Number, py:Number, pz:Number, ax:Number, ay:Number, az:Number,
                                        ux:Number, uy:Number, uz:Number):Boolean;
    player_internal native function blend(from:Matrix3D, to:Matrix3D, percent:Number):void;

    // The owner takes the new values.
    private function changed():void {
        if (m_owner != null) m_owner.take3DMatrix(this);
    }
    // The owner's values (translation in pixels).
    player_internal function pullFrom(d:DisplayObject):void {
        for (var i:int = 0; i < 16; ++i) setElement(i, d.matrix3DPart(false, i));
    }

    private function writeRaw(v:Vector.<Number>, index:uint, transposed:Boolean):void {
        for (var i:int = 0; i < 16; ++i) {
            var at:int = transposed ? 4 * (i % 4) + int(i / 4) : i;
            setElement(at, v[index + i]);
        }
    }

    // ---- members -----------------------------------------------------------
    public function clone():Matrix3D {
        var c:Matrix3D = new Matrix3D();
        c.copyMatrix(this);
        return c;
    }
    public function copyToMatrix3D(dest:Matrix3D):void {
        requireNonNull(dest, "dest");
        dest.copyMatrix(this);
        dest.changed();
    }
    public function copyFrom(sourceMatrix3D:Matrix3D):void {
        requireNonNull(sourceMatrix3D, "source");
        copyMatrix(sourceMatrix3D);
        changed();
    }

    public function get rawData():Vector.<Number> {
        var v:Vector.<Number> = new Vector.<Number>(16);
        for (var i:int = 0; i < 16; ++i) v[i] = element(i);
        return v;
    }
    public function set rawData(v:Vector.<Number>):void {
        if (v == null || v.length != 16) return;
        if (m_owner == null) {
            writeRaw(v, 0, false);
            return;
        }
        var old:Matrix3D = clone();
        writeRaw(v, 0, false);
        if (det == 0) {
            copyMatrix(old);
            PlayerGlue.throwError(ArgumentError, 2188);
        }
        changed();
    }

    public function copyRawDataTo(vector:Vector.<Number>, index:uint = 0, transpose:Boolean = false):void {
        requireNonNull(vector, "dest");
        if (index >= 0x10000000) PlayerGlue.throwError(ArgumentError, 2004);
        if (vector.length < index + 16) vector.length = index + 16;
        for (var i:int = 0; i < 16; ++i)
            vector[index + i] = element(transpose ? 4 * (i % 4) + int(i / 4) : i);
    }
    public function copyRawDataFrom(vector:Vector.<Number>, index:uint = 0, transpose:Boolean = false):void {
        requireNonNull(vector, "source");
        if (index >= vector.length || vector.length - index < 16) PlayerGlue.throwError(ArgumentError, 2004);
        writeRaw(vector, index, transpose);
        changed();
    }

    public function copyRowTo(row:uint, vector3D:Vector3D):void {
        requireNonNull(vector3D, "vector3D");
        if (row >= 4) PlayerGlue.throwError(ArgumentError, 2004);
        vector3D.x = element(row);
        vector3D.y = element(row + 4);
        vector3D.z = element(row + 8);
        vector3D.w = element(row + 12);
    }
    public function copyColumnTo(column:uint, vector3D:Vector3D):void {
        requireNonNull(vector3D, "vector3D");
        if (column >= 4) PlayerGlue.throwError(ArgumentError, 2004);
        vector3D.x = element(4 * column);
        vector3D.y = element(4 * column + 1);
        vector3D.z = element(4 * column + 2);
        vector3D.w = element(4 * column + 3);
    }
    public function copyRowFrom(row:uint, vector3D:Vector3D):void {
        requireNonNull(vector3D, "vector3D");
        if (row >= 4) PlayerGlue.throwError(ArgumentError, 2004);
        setElement(row, vector3D.x);
        setElement(row + 4, vector3D.y);
        setElement(row + 8, vector3D.z);
        setElement(row + 12, vector3D.w);
        changed();
    }
    public function copyColumnFrom(column:uint, vector3D:Vector3D):void {
        requireNonNull(vector3D, "vector3D");
        if (column >= 4) PlayerGlue.throwError(ArgumentError, 2004);
        setElement(4 * column, vector3D.x);
        setElement(4 * column + 1, vector3D.y);
        setElement(4 * column + 2, vector3D.z);
        setElement(4 * column + 3, vector3D.w);
        changed();
    }

    public function append(lhs:Matrix3D):void {
        requireNonNull(lhs, "lhs");
        multiplyBy(lhs, true);
        changed();
    }
    public function prepend(rhs:Matrix3D):void {
        requireNonNull(rhs, "rhs");
        multiplyBy(rhs, false);
        changed();
    }
    public function appendTranslation(x:Number, y:Number, z:Number):void { translateBy(x, y, z, true); changed(); }
    public function prependTranslation(x:Number, y:Number, z:Number):void { translateBy(x, y, z, false); changed(); }
    public function appendScale(xScale:Number, yScale:Number, zScale:Number):void {
        if (xScale == 0 || yScale == 0 || zScale == 0) PlayerGlue.throwError(ArgumentError, 2183);
        scaleBy(xScale, yScale, zScale, true);
        changed();
    }
    public function prependScale(xScale:Number, yScale:Number, zScale:Number):void {
        if (xScale == 0 || yScale == 0 || zScale == 0) PlayerGlue.throwError(ArgumentError, 2183);
        scaleBy(xScale, yScale, zScale, false);
        changed();
    }
    public function appendRotation(degrees:Number, axis:Vector3D, pivotPoint:Vector3D = null):void {
        requireNonNull(axis, "axis");
        rotateBy(degrees, axis.x, axis.y, axis.z, pivotPoint != null, pivotPoint ? pivotPoint.x : 0,
                 pivotPoint ? pivotPoint.y : 0, pivotPoint ? pivotPoint.z : 0, true);
        changed();
    }
    public function prependRotation(degrees:Number, axis:Vector3D, pivotPoint:Vector3D = null):void {
        requireNonNull(axis, "axis");
        rotateBy(degrees, axis.x, axis.y, axis.z, pivotPoint != null, pivotPoint ? pivotPoint.x : 0,
                 pivotPoint ? pivotPoint.y : 0, pivotPoint ? pivotPoint.z : 0, false);
        changed();
    }

    public function invert():Boolean {
        if (!invertMatrix()) return false;
        changed();
        return true;
    }
    public function identity():void { setIdentity(); changed(); }
    public function transpose():void { transposeMatrix(); changed(); }
    public function get determinant():Number { return det; }

    public function get position():Vector3D { return new Vector3D(element(12), element(13), element(14), 0); }
    public function set position(pos:Vector3D):void {
        if (pos == null) return;
        setElement(12, pos.x);
        setElement(13, pos.y);
        setElement(14, pos.z);
        changed();
    }

    public function transformVector(v:Vector3D):Vector3D {
        requireNonNull(v, "vector");
        return new Vector3D(mapComponent(v.x, v.y, v.z, 0, false), mapComponent(v.x, v.y, v.z, 1, false),
                            mapComponent(v.x, v.y, v.z, 2, false), mapComponent(v.x, v.y, v.z, 3, false));
    }
    public function deltaTransformVector(v:Vector3D):Vector3D {
        requireNonNull(v, "vector");
        return new Vector3D(mapComponent(v.x, v.y, v.z, 0, true), mapComponent(v.x, v.y, v.z, 1, true),
                            mapComponent(v.x, v.y, v.z, 2, true), mapComponent(v.x, v.y, v.z, 3, true));
    }
    // In double arithmetic, without a division by w; vin may be vout.
    public function transformVectors(vin:Vector.<Number>, vout:Vector.<Number>):void {
        requireNonNull(vin, "vin");
        requireNonNull(vout, "vout");
        var n:uint = uint(vin.length / 3);
        if (vout.length < 3 * n) vout.length = 3 * n;
        if (vin.length < 3) return;
        var m0:Number = element(0), m1:Number = element(1), m2:Number = element(2);
        var m4:Number = element(4), m5:Number = element(5), m6:Number = element(6);
        var m8:Number = element(8), m9:Number = element(9), m10:Number = element(10);
        var m12:Number = element(12), m13:Number = element(13), m14:Number = element(14);
        for (var i:uint = 0; i < n; ++i) {
            var x:Number = vin[3 * i], y:Number = vin[3 * i + 1], z:Number = vin[3 * i + 2];
            vout[3 * i] = m0 * x + m4 * y + m8 * z + m12;
            vout[3 * i + 1] = m1 * x + m5 * y + m9 * z + m13;
            vout[3 * i + 2] = m2 * x + m6 * y + m10 * z + m14;
        }
    }

    // Translation, rotation (by the style) and scale. A matrix that cannot
    // be split reports the translation, no rotation and zero scales.
    public function decompose(orientationStyle:String = "eulerAngles"):Vector.<Vector3D> {
        var style:int = orientationCode(orientationStyle);
        split(style);
        var out:Vector.<Vector3D> = new Vector.<Vector3D>(3);
        for (var k:int = 0; k < 3; ++k)
            out[k] = new Vector3D(part(4 * k), part(4 * k + 1), part(4 * k + 2), part(4 * k + 3));
        return out;
    }
    public function recompose(components:Vector.<Vector3D>, orientationStyle:String = "eulerAngles"):Boolean {
        requireNonNull(components, "components");
        var style:int = orientationCode(orientationStyle);
        if (components.length < 3 || components[0] == null || components[1] == null || components[2] == null)
            return false;
        var t:Vector3D = components[0], q:Vector3D = components[1], s:Vector3D = components[2];
        if (build(style, t.x, t.y, t.z, q.x, q.y, q.z, q.w, s.x, s.y, s.z) != 0)
            PlayerGlue.throwError(ArgumentError, 2004);
        changed();
        return true;
    }

    public function pointAt(pos:Vector3D, at:Vector3D = null, up:Vector3D = null):void {
        requireNonNull(pos, "position");
        if (at == null) at = new Vector3D(0, 1, 0);
        if (up == null) up = new Vector3D(0, 0, 1);
        if (aim(pos.x, pos.y, pos.z, at.x, at.y, at.z, up.x, up.y, up.z)) changed();
    }

    public function interpolateTo(toMat:Matrix3D, percent:Number):void {
        requireNonNull(toMat, "toMat");
        blend(this, toMat, clampPercent(percent));
        changed();
    }
    public static function interpolate(thisMat:Matrix3D, toMat:Matrix3D, percent:Number):Matrix3D {
        requireNonNull(thisMat, "fromMat");
        requireNonNull(toMat, "toMat");
        var r:Matrix3D = new Matrix3D();
        r.blend(thisMat, toMat, clampPercent(percent));
        return r;
    }
    player_internal static function clampPercent(p:Number):Number {
        if (p < 0) return 0;
        if (p > 1) return 1;
        return p;
    }
}

// A camera: field of view, projection centre and the focal length they
// give over the viewport (500 x 500 pixels alone, the stage while it is a
// display object's projection).
public class PerspectiveProjection {
    player_internal var m_owner:DisplayObject = null;
    private var m_fieldOfView:Number = 55 * Math.PI / 180;
    private var m_centerX:Number = 250;
    private var m_centerY:Number = 250;

    public function PerspectiveProjection() {}

    // The record in use: the owner's when it has one (read back here),
    // else this object's.
    private function refresh():void {
        if (m_owner == null || !m_owner.hasProjection()) return;
        m_fieldOfView = m_owner.projectionPart(0);
        m_centerX = m_owner.projectionPart(1);
        m_centerY = m_owner.projectionPart(2);
    }
    private function store():void {
        if (m_owner != null && m_owner.hasProjection()) m_owner.setProjection(m_fieldOfView, m_centerX, m_centerY);
    }
    private function halfViewportWidth():Number {
        return m_owner != null && m_owner.hasProjection() ? m_owner.projectionPart(3) : 250;
    }

    public function get fieldOfView():Number { refresh(); return m_fieldOfView * 180 / Math.PI; }
    public function set fieldOfView(fieldOfViewAngleInDegrees:Number):void {
        var d:Number = fieldOfViewAngleInDegrees;
        if (isNaN(d) || d <= 0 || d >= 180) PlayerGlue.throwError(ArgumentError, 2182);
        refresh();
        m_fieldOfView = d * Math.PI / 180;
        store();
    }
    public function get focalLength():Number {
        refresh();
        return halfViewportWidth() / Math.tan(m_fieldOfView / 2);
    }
    public function set focalLength(value:Number):void {
        if (!(value > 0) || value == Infinity) PlayerGlue.throwError(ArgumentError, 2186, String(value));
        refresh();
        m_fieldOfView = 2 * Math.atan2(halfViewportWidth(), value);
        store();
    }
    public function get projectionCenter():Point { refresh(); return new Point(m_centerX, m_centerY); }
    public function set projectionCenter(p:Point):void {
        requireNonNull(p, "point");
        refresh();
        m_centerX = p.x;
        m_centerY = p.y;
        store();
    }
    public function toMatrix3D():Matrix3D {
        var f:Number = focalLength;
        var v:Vector.<Number> = new Vector.<Number>(16);
        v[0] = f;
        v[5] = f;
        v[10] = 1;
        v[11] = 1;
        return new Matrix3D(v);
    }
}

public class Utils3D {
    public function Utils3D() { PlayerGlue.throwError(ArgumentError, 2012, "Utils3D"); }

    public static function projectVector(m:Matrix3D, v:Vector3D):Vector3D {
        requireNonNull(m, "matrix");
        requireNonNull(v, "vector");
        var p:Vector3D = m.transformVector(v);
        return new Vector3D(p.x / p.w, p.y / p.w, p.z / p.w, p.w);
    }

    public static function projectVectors(m:Matrix3D, verts:Vector.<Number>, projectedVerts:Vector.<Number>,
                                          uvts:Vector.<Number>):void {
        requireNonNull(m, "matrix");
        requireNonNull(verts, "vertices");
        requireNonNull(projectedVerts, "projectedVertices");
        requireNonNull(uvts, "uvts");
        var n:uint = uint(verts.length / 3);
        if (projectedVerts.length < 2 * n) projectedVerts.length = 2 * n;
        if (uvts.length < 3 * n) uvts.length = 3 * n;
        if (verts.length < 3 || projectedVerts.length < 2 * n || uvts.length < verts.length) return;
        // Each vertex is transformed in single precision, as the matrix is.
        for (var k:uint = 0; k < n; ++k) {
            var x:Number = verts[3 * k], y:Number = verts[3 * k + 1], z:Number = verts[3 * k + 2];
            var w:Number = m.mapComponent(x, y, z, 3, false);
            projectedVerts[2 * k] = m.mapComponent(x, y, z, 0, false) / w;
            projectedVerts[2 * k + 1] = m.mapComponent(x, y, z, 1, false) / w;
            uvts[3 * k + 2] = 1 / w;
        }
    }

    public static function pointTowards(percent:Number, mat:Matrix3D, pos:Vector3D, at:Vector3D = null,
                                        up:Vector3D = null):Matrix3D {
        requireNonNull(mat, "fromMat");
        requireNonNull(pos, "target");
        if (at == null) at = new Vector3D(0, 1, 0);
        if (up == null) up = new Vector3D(0, 0, 1);
        var result:Matrix3D = mat.clone();
        var p:Matrix3D = new Matrix3D();
        p.position = mat.position;
        if (!p.aim(pos.x, pos.y, pos.z, at.x, at.y, at.z, up.x, up.y, up.z)) return result;
        result.blend(result, p, Matrix3D.clampPercent(percent));
        return result;
    }
}

}
