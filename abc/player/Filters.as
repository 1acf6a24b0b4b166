// The bitmap filter classes. Each keeps its parameters in the form the
// native filters use (colour words with their alpha byte, strength in 8.8
// fixed point, angles in radians, single-precision weights), so a filter
// list is built from these slots and read back into them without loss. The
// property setters validate and clamp; the constructors and clone go
// through them.
package tevix.filters {

import tevix.events.PlayerGlue;
import tevix.events.player_internal;
import tevix.geom.Point;
import tevix.geom.Rectangle;
import tevix.display.BitmapData;
import tevix.display.Shader;

use namespace player_internal;

// The value as a single-precision float, the precision the native filter
// stores.
[native("filters_toFloat")]
internal native function toFloat(value:Number):Number;

public final class BitmapFilterQuality {
    public static const LOW:int = 1;
    public static const MEDIUM:int = 2;
    public static const HIGH:int = 3;
}

public final class BitmapFilterType {
    public static const INNER:String = "inner";
    public static const OUTER:String = "outer";
    public static const FULL:String = "full";
}

public final class DisplacementMapFilterMode {
    public static const WRAP:String = "wrap";
    public static const CLAMP:String = "clamp";
    public static const IGNORE:String = "ignore";
    public static const COLOR:String = "color";
}

public class BitmapFilter {
    // The filter type code: 0 drop shadow, 1 blur, 2 glow, 3 bevel, 4
    // gradient bevel, 5 convolution, 6 colour matrix, 7 gradient glow, 8
    // displacement map, 10 shader; -1 for the abstract base.
    player_internal var _type:int = -1;

    public function BitmapFilter() {}

    public function clone():BitmapFilter { return null; }

    // The clamping rules the filters share.
    player_internal static function blurValue(v:Number):Number {
        if (v < 0) return 0;
        if (v > 255) return 255;
        return v;
    }
    player_internal static function qualityValue(v:int):int {
        return v < 0 ? 0 : (v > 15 ? 15 : v);
    }
    player_internal static function alphaByte(a:Number):uint {
        if (a < 0) return 0;
        if (a > 1) return 255;
        return uint(int(a * 255));
    }
    player_internal static function withAlpha(word:uint, a:Number):uint {
        return (word & 0xffffff) | (alphaByte(a) << 24);
    }
    player_internal static function withColour(word:uint, c:uint):uint {
        return (word & 0xff000000) | (c & 0xffffff);
    }
    player_internal static function strengthValue(s:Number):int {
        var v:int = int(s * 256);
        return v < 0 ? 0 : (v > 65280 ? 65280 : v);
    }
    player_internal static function radians(degrees:Number):Number {
        return (degrees % 360) * Math.PI / 180;
    }
    player_internal static function degrees(r:Number):Number {
        return r * 180 / Math.PI;
    }
}

public class BlurFilter extends BitmapFilter {
    player_internal var _blurX:Number = 4;
    player_internal var _blurY:Number = 4;
    player_internal var _quality:int = 1;

    public function BlurFilter(blurX:Number = 4.0, blurY:Number = 4.0, quality:int = 1) {
        _type = 1;
        this.blurX = blurX;
        this.blurY = blurY;
        this.quality = quality;
    }

    public function get blurX():Number { return _blurX; }
    public function set blurX(v:Number):void { _blurX = blurValue(v); }
    public function get blurY():Number { return _blurY; }
    public function set blurY(v:Number):void { _blurY = blurValue(v); }
    public function get quality():int { return _quality; }
    public function set quality(v:int):void { _quality = qualityValue(v); }

    override public function clone():BitmapFilter { return new BlurFilter(blurX, blurY, quality); }
}

// The record of the shadow family: drop shadow, glow, bevel and the two
// gradient filters keep the same fields in the same slots.
public class ShadowFilterRecord extends BitmapFilter {
    player_internal var _color:uint = 0xff000000;
    player_internal var _shadowColor:uint = 0xff000000;
    player_internal var _blurX:Number = 4;
    player_internal var _blurY:Number = 4;
    player_internal var _quality:int = 1;
    player_internal var _strength:int = 256;
    player_internal var _angle:Number = 0.785398163;
    player_internal var _distance:Number = 4;
    player_internal var _inner:Boolean = false;
    player_internal var _knockout:Boolean = false;
    player_internal var _compositeSource:Boolean = true;
    player_internal var _onTop:Boolean = false;
    // Gradient entries: straight ARGB words and ratios 0..255.
    player_internal var _colors:Array = [];
    player_internal var _ratios:Array = [];

    public function ShadowFilterRecord() {}

    player_internal function get typeName():String {
        if (_onTop) return "full";
        return _inner ? "inner" : "outer";
    }
    player_internal function set typeName(v:String):void {
        if (v == null) PlayerGlue.throwError(TypeError, 2007, "type");
        if (v == "inner") {
            _inner = true;
            _onTop = false;
        } else if (v == "outer") {
            _inner = false;
            _onTop = false;
        } else {
            _inner = false;
            _onTop = true;
        }
    }

    player_internal function get gradientColors():Array {
        var out:Array = [];
        for (var i:int = 0; i < _colors.length; ++i) out.push(uint(_colors[i]) & 0xffffff);
        return out;
    }
    player_internal function set gradientColors(v:Array):void {
        if (v == null) PlayerGlue.throwError(TypeError, 2007, "colors Array");
        var n:int = v.length < 16 ? v.length : 16;
        var next:Array = [];
        for (var i:int = 0; i < n; ++i) {
            var keep:uint = i < _colors.length ? uint(_colors[i]) & 0xff000000 : 0;
            next.push(keep | (uint(int(v[i])) & 0xffffff));
        }
        _colors = next;
        while (_ratios.length < n) _ratios.push(0);
        _ratios.length = n;
    }
    player_internal function get gradientAlphas():Array {
        var out:Array = [];
        for (var i:int = 0; i < _colors.length; ++i) out.push((uint(_colors[i]) >>> 24) / 255);
        return out;
    }
    player_internal function set gradientAlphas(v:Array):void {
        if (v == null) PlayerGlue.throwError(TypeError, 2007, "alphas Array");
        for (var i:int = 0; i < _colors.length; ++i) {
            var a:uint = 255;
            if (i < v.length) {
                var x:Number = Number(v[i]) * 255;
                a = x < 0 ? 0 : (x > 255 ? 255 : uint(int(x)));
            }
            _colors[i] = (uint(_colors[i]) & 0xffffff) | (a << 24);
        }
    }
    player_internal function get gradientRatios():Array {
        var out:Array = [];
        for (var i:int = 0; i < _ratios.length; ++i) out.push(Number(_ratios[i]));
        return out;
    }
    player_internal function set gradientRatios(v:Array):void {
        if (v == null) PlayerGlue.throwError(TypeError, 2007, "ratios");
        var n:int = v.length < _colors.length ? v.length : _colors.length;
        _colors.length = n;
        _ratios.length = n;
        for (var i:int = 0; i < n; ++i) {
            var r:int = int(v[i]);
            _ratios[i] = r < 0 ? 0 : (r > 255 ? 255 : r);
        }
    }
}

public class DropShadowFilter extends ShadowFilterRecord {
    public function DropShadowFilter(distance:Number = 4.0, angle:Number = 45, color:uint = 0, alpha:Number = 1.0,
                                     blurX:Number = 4.0, blurY:Number = 4.0, strength:Number = 1.0, quality:int = 1,
                                     inner:Boolean = false, knockout:Boolean = false, hideObject:Boolean = false) {
        _type = 0;
        this.distance = distance;
        this.angle = angle;
        this.color = color;
        this.alpha = alpha;
        this.blurX = blurX;
        this.blurY = blurY;
        this.strength = strength;
        this.quality = quality;
        this.inner = inner;
        this.knockout = knockout;
        this.hideObject = hideObject;
    }

    public function get distance():Number { return _distance; }
    public function set distance(v:Number):void { _distance = v; }
    public function get angle():Number { return degrees(_angle); }
    public function set angle(v:Number):void { _angle = radians(v); }
    public function get color():uint { return _color & 0xffffff; }
    public function set color(v:uint):void { _color = withColour(_color, v); }
    public function get alpha():Number { return (_color >>> 24) / 255; }
    public function set alpha(v:Number):void { _color = withAlpha(_color, v); }
    public function get blurX():Number { return _blurX; }
    public function set blurX(v:Number):void { _blurX = blurValue(v); }
    public function get blurY():Number { return _blurY; }
    public function set blurY(v:Number):void { _blurY = blurValue(v); }
    public function get strength():Number { return _strength / 256; }
    public function set strength(v:Number):void { _strength = strengthValue(v); }
    public function get quality():int { return _quality; }
    public function set quality(v:int):void { _quality = qualityValue(v); }
    public function get inner():Boolean { return _inner; }
    public function set inner(v:Boolean):void { _inner = v; }
    public function get knockout():Boolean { return _knockout; }
    public function set knockout(v:Boolean):void { _knockout = v; }
    public function get hideObject():Boolean { return !_compositeSource; }
    public function set hideObject(v:Boolean):void { _compositeSource = !v; }

    override public function clone():BitmapFilter {
        return new DropShadowFilter(distance, angle, color, alpha, blurX, blurY, strength, quality, inner, knockout,
                                    hideObject);
    }
}

public class GlowFilter extends ShadowFilterRecord {
    public function GlowFilter(color:uint = 0xff0000, alpha:Number = 1.0, blurX:Number = 6.0, blurY:Number = 6.0,
                               strength:Number = 2, quality:int = 1, inner:Boolean = false, knockout:Boolean = false) {
        _type = 2;
        _angle = 0;
        _distance = 0;
        this.color = color;
        this.alpha = alpha;
        this.blurX = blurX;
        this.blurY = blurY;
        this.strength = strength;
        this.quality = quality;
        this.inner = inner;
        this.knockout = knockout;
    }

    public function get color():uint { return _color & 0xffffff; }
    public function set color(v:uint):void { _color = withColour(_color, v); }
    public function get alpha():Number { return (_color >>> 24) / 255; }
    public function set alpha(v:Number):void { _color = withAlpha(_color, v); }
    public function get blurX():Number { return _blurX; }
    public function set blurX(v:Number):void { _blurX = blurValue(v); }
    public function get blurY():Number { return _blurY; }
    public function set blurY(v:Number):void { _blurY = blurValue(v); }
    public function get strength():Number { return _strength / 256; }
    public function set strength(v:Number):void { _strength = strengthValue(v); }
    public function get quality():int { return _quality; }
    public function set quality(v:int):void { _quality = qualityValue(v); }
    public function get inner():Boolean { return _inner; }
    public function set inner(v:Boolean):void { _inner = v; }
    public function get knockout():Boolean { return _knockout; }
    public function set knockout(v:Boolean):void { _knockout = v; }

    override public function clone():BitmapFilter {
        return new GlowFilter(color, alpha, blurX, blurY, strength, quality, inner, knockout);
    }
}

public class BevelFilter extends ShadowFilterRecord {
    public function BevelFilter(distance:Number = 4.0, angle:Number = 45, highlightColor:uint = 0xffffff,
                                highlightAlpha:Number = 1.0, shadowColor:uint = 0, shadowAlpha:Number = 1.0,
                                blurX:Number = 4.0, blurY:Number = 4.0, strength:Number = 1, quality:int = 1,
                                type:String = "inner", knockout:Boolean = false) {
        _type = 3;
        this.distance = distance;
        this.angle = angle;
        this.highlightColor = highlightColor;
        this.highlightAlpha = highlightAlpha;
        this.shadowColor = shadowColor;
        this.shadowAlpha = shadowAlpha;
        this.blurX = blurX;
        this.blurY = blurY;
        this.strength = strength;
        this.quality = quality;
        this.type = type;
        this.knockout = knockout;
    }

    public function get distance():Number { return _distance; }
    public function set distance(v:Number):void { _distance = v; }
    public function get angle():Number { return degrees(_angle); }
    public function set angle(v:Number):void { _angle = radians(v); }
    public function get highlightColor():uint { return _color & 0xffffff; }
    public function set highlightColor(v:uint):void { _color = withColour(_color, v); }
    public function get highlightAlpha():Number { return (_color >>> 24) / 255; }
    public function set highlightAlpha(v:Number):void { _color = withAlpha(_color, v); }
    public function get shadowColor():uint { return _shadowColor & 0xffffff; }
    public function set shadowColor(v:uint):void { _shadowColor = withColour(_shadowColor, v); }
    public function get shadowAlpha():Number { return (_shadowColor >>> 24) / 255; }
    public function set shadowAlpha(v:Number):void { _shadowColor = withAlpha(_shadowColor, v); }
    public function get blurX():Number { return _blurX; }
    public function set blurX(v:Number):void { _blurX = blurValue(v); }
    public function get blurY():Number { return _blurY; }
    public function set blurY(v:Number):void { _blurY = blurValue(v); }
    public function get strength():Number { return _strength / 256; }
    public function set strength(v:Number):void { _strength = strengthValue(v); }
    public function get quality():int { return _quality; }
    public function set quality(v:int):void { _quality = qualityValue(v); }
    public function get type():String { return typeName; }
    public function set type(v:String):void { typeName = v; }
    public function get knockout():Boolean { return _knockout; }
    public function set knockout(v:Boolean):void { _knockout = v; }

    override public function clone():BitmapFilter {
        return new BevelFilter(distance, angle, highlightColor, highlightAlpha, shadowColor, shadowAlpha, blurX, blurY,
                               strength, quality, type, knockout);
    }
}

// What the two gradient filters share; each sets its own type code.
public class GradientFilterRecord extends ShadowFilterRecord {
    public function GradientFilterRecord(code:int, distance:Number, angle:Number, colors:Array, alphas:Array,
                                         ratios:Array, blurX:Number, blurY:Number, strength:Number, quality:int,
                                         type:String, knockout:Boolean) {
        _type = code;
        this.distance = distance;
        this.angle = angle;
        if (colors != null) this.colors = colors;
        if (alphas != null) this.alphas = alphas;
        if (ratios != null) this.ratios = ratios;
        this.blurX = blurX;
        this.blurY = blurY;
        this.strength = strength;
        this.quality = quality;
        this.type = type;
        this.knockout = knockout;
    }

    public function get distance():Number { return _distance; }
    public function set distance(v:Number):void { _distance = v; }
    public function get angle():Number { return degrees(_angle); }
    public function set angle(v:Number):void { _angle = radians(v); }
    public function get colors():Array { return gradientColors; }
    public function set colors(v:Array):void { gradientColors = v; }
    public function get alphas():Array { return gradientAlphas; }
    public function set alphas(v:Array):void { gradientAlphas = v; }
    public function get ratios():Array { return gradientRatios; }
    public function set ratios(v:Array):void { gradientRatios = v; }
    public function get blurX():Number { return _blurX; }
    public function set blurX(v:Number):void { _blurX = blurValue(v); }
    public function get blurY():Number { return _blurY; }
    public function set blurY(v:Number):void { _blurY = blurValue(v); }
    public function get strength():Number { return _strength / 256; }
    public function set strength(v:Number):void { _strength = strengthValue(v); }
    public function get quality():int { return _quality; }
    public function set quality(v:int):void { _quality = qualityValue(v); }
    public function get type():String { return typeName; }
    public function set type(v:String):void { typeName = v; }
    public function get knockout():Boolean { return _knockout; }
    public function set knockout(v:Boolean):void { _knockout = v; }
}

public class GradientGlowFilter extends GradientFilterRecord {
    public function GradientGlowFilter(distance:Number = 4.0, angle:Number = 45, colors:Array = null,
                                       alphas:Array = null, ratios:Array = null, blurX:Number = 4.0,
                                       blurY:Number = 4.0, strength:Number = 1, quality:int = 1,
                                       type:String = "inner", knockout:Boolean = false) {
        super(7, distance, angle, colors, alphas, ratios, blurX, blurY, strength, quality, type, knockout);
    }

    override public function clone():BitmapFilter {
        return new GradientGlowFilter(distance, angle, colors, alphas, ratios, blurX, blurY, strength, quality, type,
                                      knockout);
    }
}

public class GradientBevelFilter extends GradientFilterRecord {
    public function GradientBevelFilter(distance:Number = 4.0, angle:Number = 45, colors:Array = null,
                                        alphas:Array = null, ratios:Array = null, blurX:Number = 4.0,
                                        blurY:Number = 4.0, strength:Number = 1, quality:int = 1,
                                        type:String = "inner", knockout:Boolean = false) {
        super(4, distance, angle, colors, alphas, ratios, blurX, blurY, strength, quality, type, knockout);
    }

    override public function clone():BitmapFilter {
        return new GradientBevelFilter(distance, angle, colors, alphas, ratios, blurX, blurY, strength, quality, type,
                                       knockout);
    }
}

public class ColorMatrixFilter extends BitmapFilter {
    // 20 single-precision values, row after row.
    player_internal var _matrix:Array = [1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0];

    public function ColorMatrixFilter(matrix:Array = null) {
        _type = 6;
        if (matrix != null) this.matrix = matrix;
    }

    public function get matrix():Array { return _matrix.concat(); }
    public function set matrix(v:Array):void {
        if (v == null) PlayerGlue.throwError(TypeError, 2007, "matrix");
        var next:Array = [];
        for (var i:int = 0; i < 20; ++i) next.push(i < v.length ? toFloat(Number(v[i])) : 0);
        _matrix = next;
    }

    override public function clone():BitmapFilter { return new ColorMatrixFilter(matrix); }
}

public class ConvolutionFilter extends BitmapFilter {
    player_internal var _matrixX:int = 0;
    player_internal var _matrixY:int = 0;
    // The stored weights: as many as the largest matrixX * matrixY reached.
    player_internal var _matrix:Array = [];
    player_internal var _divisor:Number = 1;
    player_internal var _bias:Number = 0;
    player_internal var _preserveAlpha:Boolean = true;
    player_internal var _clamp:Boolean = true;
    player_internal var _color:uint = 0;

    public function ConvolutionFilter(matrixX:Number = 0, matrixY:Number = 0, matrix:Array = null,
                                      divisor:Number = 1.0, bias:Number = 0.0, preserveAlpha:Boolean = true,
                                      clamp:Boolean = true, color:uint = 0, alpha:Number = 0.0) {
        _type = 5;
        this.matrixX = matrixX;
        this.matrixY = matrixY;
        if (matrix != null) this.matrix = matrix;
        this.divisor = divisor;
        this.bias = bias;
        this.preserveAlpha = preserveAlpha;
        this.clamp = clamp;
        this.color = color;
        this.alpha = alpha;
    }

    private function sizeValue(v:Number):int {
        var n:int = int(v);
        return n < 0 ? 0 : (n > 15 ? 15 : n);
    }
    private function resize():void {
        var want:int = _matrixX * _matrixY;
        while (_matrix.length < want) _matrix.push(0);
    }

    public function get matrixX():Number { return _matrixX; }
    public function set matrixX(v:Number):void {
        _matrixX = sizeValue(v);
        resize();
    }
    public function get matrixY():Number { return _matrixY; }
    public function set matrixY(v:Number):void {
        _matrixY = sizeValue(v);
        resize();
    }
    public function get matrix():Array { return _matrix.concat(); }
    public function set matrix(v:Array):void {
        if (v == null) PlayerGlue.throwError(TypeError, 2007, "matrix");
        for (var i:int = 0; i < _matrix.length; ++i) _matrix[i] = i < v.length ? toFloat(Number(v[i])) : 0;
    }
    public function get divisor():Number { return _divisor; }
    public function set divisor(v:Number):void { _divisor = toFloat(v); }
    public function get bias():Number { return _bias; }
    public function set bias(v:Number):void { _bias = toFloat(v); }
    public function get preserveAlpha():Boolean { return _preserveAlpha; }
    public function set preserveAlpha(v:Boolean):void { _preserveAlpha = v; }
    public function get clamp():Boolean { return _clamp; }
    public function set clamp(v:Boolean):void { _clamp = v; }
    public function get color():uint { return _color & 0xffffff; }
    public function set color(v:uint):void { _color = withColour(_color, v); }
    public function get alpha():Number { return (_color >>> 24) / 255; }
    public function set alpha(v:Number):void { _color = withAlpha(_color, v); }

    override public function clone():BitmapFilter {
        var c:ConvolutionFilter = new ConvolutionFilter(matrixX, matrixY, null, divisor, bias, preserveAlpha, clamp,
                                                        color, alpha);
        c._matrix = _matrix.concat();
        return c;
    }
}

public class DisplacementMapFilter extends BitmapFilter {
    player_internal var _mapBitmap:Object = null;
    player_internal var _mapPointX:int = 0;
    player_internal var _mapPointY:int = 0;
    player_internal var _componentX:uint = 0;
    player_internal var _componentY:uint = 0;
    player_internal var _scaleX:Number = 0;
    player_internal var _scaleY:Number = 0;
    player_internal var _mode:int = 0;
    player_internal var _color:uint = 0;

    public function DisplacementMapFilter(mapBitmap:Object = null, mapPoint:Point = null, componentX:uint = 0,
                                          componentY:uint = 0, scaleX:Number = 0.0, scaleY:Number = 0.0,
                                          mode:String = "wrap", color:uint = 0, alpha:Number = 0.0) {
        _type = 8;
        if (mapBitmap != null) this.mapBitmap = mapBitmap;
        if (mapPoint != null) this.mapPoint = mapPoint;
        this.componentX = componentX;
        this.componentY = componentY;
        this.scaleX = scaleX;
        this.scaleY = scaleY;
        this.mode = mode;
        this.color = color;
        this.alpha = alpha;
    }

    private function scaleValue(v:Number):Number {
        if (v < -65535) return -65535;
        if (v > 65535) return 65535;
        return toFloat(v);
    }

    public function get mapBitmap():Object { return _mapBitmap; }
    public function set mapBitmap(v:Object):void {
        if (v == null) PlayerGlue.throwError(TypeError, 2007, "mapBitmap");
        // A disposed map has no pixels: its size asks and throws 2015.
        if (v is BitmapData) BitmapData(v).width;
        _mapBitmap = v;
    }
    public function get mapPoint():Point { return new Point(_mapPointX, _mapPointY); }
    public function set mapPoint(v:Point):void {
        if (v == null) PlayerGlue.throwError(TypeError, 2007, "mapPoint");
        _mapPointX = int(v.x);
        _mapPointY = int(v.y);
    }
    public function get componentX():uint { return _componentX; }
    public function set componentX(v:uint):void { _componentX = v; }
    public function get componentY():uint { return _componentY; }
    public function set componentY(v:uint):void { _componentY = v; }
    public function get scaleX():Number { return _scaleX; }
    public function set scaleX(v:Number):void { _scaleX = scaleValue(v); }
    public function get scaleY():Number { return _scaleY; }
    public function set scaleY(v:Number):void { _scaleY = scaleValue(v); }
    public function get mode():String {
        if (_mode == 1) return "clamp";
        if (_mode == 3) return "color";
        if (_mode == 2) return "ignore";
        return "wrap";
    }
    public function set mode(v:String):void {
        if (v == null) PlayerGlue.throwError(TypeError, 2007, "mode");
        if (v == "clamp") _mode = 1;
        else if (v == "color") _mode = 3;
        else if (v == "ignore") _mode = 2;
        else if (v == "wrap") _mode = 0;
        else PlayerGlue.throwError(ArgumentError, 2008, "mode");
    }
    public function get color():uint { return _color & 0xffffff; }
    public function set color(v:uint):void { _color = withColour(_color, v); }
    public function get alpha():Number { return (_color >>> 24) / 255; }
    public function set alpha(v:Number):void { _color = withAlpha(_color, v); }

    override public function clone():BitmapFilter {
        var c:DisplacementMapFilter = new DisplacementMapFilter(null, mapPoint, componentX, componentY, scaleX, scaleY,
                                                                mode, color, alpha);
        c._mapBitmap = _mapBitmap;
        return c;
    }
}

// Runs its shader over every pixel, the filtered image being the shader's
// first input. Without a shader that can run, applying it fails with error
// 2004. The extensions grow the filtered area on each side.
public class ShaderFilter extends BitmapFilter {
    player_internal var _shader:Object = null;
    player_internal var _left:int = 0;
    player_internal var _top:int = 0;
    player_internal var _right:int = 0;
    player_internal var _bottom:int = 0;

    public function ShaderFilter(shader:Object = null) {
        _type = 10;
        if (shader != null) this.shader = shader;
    }

    public function get shader():Object { return _shader; }
    // A shader without byte code has nothing to run: 2171.
    public function set shader(v:Object):void {
        if (v == null) PlayerGlue.throwError(TypeError, 2007, "shader");
        var s:Shader = v as Shader;
        if (s != null && (s.data == null || s.data._code == null)) PlayerGlue.throwError(ArgumentError, 2171);
        _shader = v;
    }

    player_internal function get _extendBy():Rectangle {
        return new Rectangle(_left, _top, _right - _left, _bottom - _top);
    }
    player_internal function set _extendBy(r:Rectangle):void {
        if (r == null) {
            _left = _top = _right = _bottom = 0;
            return;
        }
        var l:int = Math.round(r.x), t:int = Math.round(r.y);
        var rr:int = Math.round(r.x + r.width), b:int = Math.round(r.y + r.height);
        if (l < 0 || t < 0 || rr < 0 || b < 0) PlayerGlue.throwError(RangeError, 2006);
        _left = l;
        _top = t;
        _right = rr;
        _bottom = b;
    }

    public function get leftExtension():int { return _extendBy.left; }
    public function set leftExtension(v:int):void {
        var r:Rectangle = _extendBy;
        r.left = v;
        _extendBy = r;
    }
    public function get topExtension():int { return _extendBy.top; }
    public function set topExtension(v:int):void {
        var r:Rectangle = _extendBy;
        r.top = v;
        _extendBy = r;
    }
    public function get rightExtension():int { return _extendBy.right; }
    public function set rightExtension(v:int):void {
        var r:Rectangle = _extendBy;
        r.right = v;
        _extendBy = r;
    }
    public function get bottomExtension():int { return _extendBy.bottom; }
    public function set bottomExtension(v:int):void {
        var r:Rectangle = _extendBy;
        r.bottom = v;
        _extendBy = r;
    }

    override public function clone():BitmapFilter {
        var c:ShaderFilter = new ShaderFilter(_shader);
        c._left = _left;
        c._top = _top;
        c._right = _right;
        c._bottom = _bottom;
        return c;
    }
}

}
