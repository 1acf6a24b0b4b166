// BitmapData and its option classes. The pixels live in the native half;
// the script side checks arguments in the order content sees their errors
// and hands points over as numbers.
package tevix.display {

import tevix.errors.IllegalOperationError;
import tevix.events.PlayerGlue;
import tevix.events.player_internal;
import tevix.filters.BitmapFilter;
import tevix.geom.Point;
import tevix.geom.Rectangle;
import tevix.utils.ByteArray;

use namespace player_internal;

public final class BitmapDataChannel {
    public static const RED:uint = 1;
    public static const GREEN:uint = 2;
    public static const BLUE:uint = 4;
    public static const ALPHA:uint = 8;
}

public final class PNGEncoderOptions {
    public var fastCompression:Boolean;
    public function PNGEncoderOptions(fastCompression:Boolean = false) { this.fastCompression = fastCompression; }
}

public final class JPEGEncoderOptions {
    public var quality:uint;
    public function JPEGEncoderOptions(quality:uint = 80) { this.quality = quality; }
}

public final class BitmapEncodingColorSpace {
    public static const COLORSPACE_AUTO:String = "auto";
    public static const COLORSPACE_4_4_4:String = "4:4:4";
    public static const COLORSPACE_4_2_2:String = "4:2:2";
    public static const COLORSPACE_4_2_0:String = "4:2:0";
}

// Blend mode names by code - 1, as display objects name them.
internal const DRAW_BLEND_MODES:Array = ["normal", "layer", "multiply", "screen", "lighten", "darken",
    "difference", "add", "subtract", "invert", "alpha", "erase", "overlay", "hardlight", "shader"];

[native(cls="BitmapDataClass", instance="BitmapDataObject", methods="auto")]
public class BitmapData implements IBitmapDrawable {
    public function BitmapData(width:int, height:int, transparent:Boolean = true, fillColor:uint = 0xFFFFFFFF) {
        ctor(width, height, transparent, fillColor);
    }
    private native function ctor(width:int, height:int, transparent:Boolean, fillColor:uint):void;
    // Set by the Loader on the pixels of an image it decoded (its URL):
    // drawing them, or a display list holding them, needs the right to read
    // content of that origin.
    // permission: the loader's data permission (1 granted, 3 no policy
    // file asked for, 4 refused by one).
    internal native function markLoadedFrom(url:String, permission:int):void;

    public native function get width():int;
    public native function get height():int;
    public native function get transparent():Boolean;
    public function get rect():Rectangle { return new Rectangle(0, 0, width, height); }

    public native function clone():BitmapData;
    public native function getPixel(x:int, y:int):uint;
    public native function getPixel32(x:int, y:int):uint;
    public native function setPixel(x:int, y:int, color:uint):void;
    public native function setPixel32(x:int, y:int, color:uint):void;
    public native function fillRect(rect:Rectangle, color:uint):void;
    public native function floodFill(x:int, y:int, color:uint):void;
    public native function scroll(x:int, y:int):void;
    public native function lock():void;
    public native function unlock(changeRect:Rectangle = null):void;
    public native function dispose():void;

    public function getPixels(rect:Rectangle):ByteArray {
        var data:ByteArray = new ByteArray();
        copyPixelsToByteArray(rect, data);
        return data;
    }
    public native function copyPixelsToByteArray(rect:Rectangle, data:ByteArray):void;
    public native function setPixels(rect:Rectangle, inputByteArray:ByteArray):void;

    public function getVector(rect:Rectangle):Vector.<uint> {
        checkValid();
        if (rect == null) PlayerGlue.throwError(TypeError, 2007, "rect");
        var bytes:ByteArray = new ByteArray();
        copyPixelsToByteArray(rect, bytes);
        var n:uint = bytes.length >> 2;
        var out:Vector.<uint> = new Vector.<uint>(n);
        bytes.position = 0;
        for (var i:uint = 0; i < n; i++) out[i] = bytes.readUnsignedInt();
        return out;
    }
    public function setVector(rect:Rectangle, inputVector:Vector.<uint>):void {
        checkValid();
        if (rect == null) PlayerGlue.throwError(TypeError, 2007, "rect");
        if (inputVector == null) PlayerGlue.throwError(TypeError, 2007, "imputVector");
        var need:int = clippedArea(rect);
        if (inputVector.length < need) PlayerGlue.throwError(RangeError, 2006);
        var bytes:ByteArray = new ByteArray();
        for (var i:int = 0; i < need; i++) bytes.writeUnsignedInt(inputVector[i]);
        bytes.position = 0;
        setPixels(rect, bytes);
    }
    // Pixels of the rectangle clipped to the bitmap.
    private native function clippedArea(rect:Rectangle):int;

    public function copyPixels(sourceBitmapData:BitmapData, sourceRect:Rectangle, destPoint:Point,
                               alphaBitmapData:BitmapData = null, alphaPoint:Point = null, mergeAlpha:Boolean = false):void {
        checkSourceArgs(sourceBitmapData, sourceRect, destPoint);
        copyPixelsImpl(sourceBitmapData, sourceRect, destPoint.x, destPoint.y, alphaBitmapData,
                       alphaPoint != null ? alphaPoint.x : 0, alphaPoint != null ? alphaPoint.y : 0, mergeAlpha);
    }
    private native function copyPixelsImpl(source:BitmapData, sourceRect:Rectangle, px:Number, py:Number,
                                           alpha:BitmapData, ax:Number, ay:Number, mergeAlpha:Boolean):void;

    public function copyChannel(sourceBitmapData:BitmapData, sourceRect:Rectangle, destPoint:Point,
                                sourceChannel:uint, destChannel:uint):void {
        checkSourceArgs(sourceBitmapData, sourceRect, destPoint);
        channelOp(0, sourceBitmapData, sourceRect, destPoint.x, destPoint.y, sourceChannel, destChannel, 0, 0);
    }
    public function merge(sourceBitmapData:BitmapData, sourceRect:Rectangle, destPoint:Point, redMultiplier:uint,
                          greenMultiplier:uint, blueMultiplier:uint, alphaMultiplier:uint):void {
        checkSourceArgs(sourceBitmapData, sourceRect, destPoint);
        channelOp(1, sourceBitmapData, sourceRect, destPoint.x, destPoint.y, redMultiplier, greenMultiplier,
                  blueMultiplier, alphaMultiplier);
    }
    // 0 copyChannel (a, b the channels), 1 merge (a to d the multipliers).
    private native function channelOp(op:int, source:BitmapData, sourceRect:Rectangle, px:Number, py:Number,
                                      a:uint, b:uint, c:uint, d:uint):void;

    public function paletteMap(sourceBitmapData:BitmapData, sourceRect:Rectangle, destPoint:Point,
                               redArray:Array = null, greenArray:Array = null, blueArray:Array = null,
                               alphaArray:Array = null):void {
        checkSourceArgs(sourceBitmapData, sourceRect, destPoint);
        paletteMapImpl(sourceBitmapData, sourceRect, destPoint.x, destPoint.y, redArray, greenArray, blueArray, alphaArray);
    }
    private native function paletteMapImpl(source:BitmapData, sourceRect:Rectangle, px:Number, py:Number,
                                           red:Array, green:Array, blue:Array, alpha:Array):void;

    public function threshold(sourceBitmapData:BitmapData, sourceRect:Rectangle, destPoint:Point, operation:String,
                              threshold:uint, color:uint = 0, mask:uint = 0xFFFFFFFF, copySource:Boolean = false):uint {
        checkSourceArgs(sourceBitmapData, sourceRect, destPoint);
        if (operation == null) PlayerGlue.throwError(TypeError, 2007, "operationStr");
        var code:int = ["<", ">", "==", "!=", "<=", ">="].indexOf(operation);
        if (code < 0) PlayerGlue.throwError(ArgumentError, 2005, "0", "Operation");
        return thresholdImpl(sourceBitmapData, sourceRect, destPoint.x, destPoint.y, code, threshold, color, mask, copySource);
    }
    private native function thresholdImpl(source:BitmapData, sourceRect:Rectangle, px:Number, py:Number, op:int,
                                          threshold:uint, color:uint, mask:uint, copySource:Boolean):uint;

    public function pixelDissolve(sourceBitmapData:BitmapData, sourceRect:Rectangle, destPoint:Point,
                                  randomSeed:int = 0, numPixels:int = 0, fillColor:uint = 0):int {
        checkSourceArgs(sourceBitmapData, sourceRect, destPoint);
        if (numPixels < 0) PlayerGlue.throwError(RangeError, 2027, "numPixels", numPixels);
        return pixelDissolveImpl(sourceBitmapData, sourceRect, destPoint.x, destPoint.y, randomSeed, numPixels, fillColor);
    }
    private native function pixelDissolveImpl(source:BitmapData, sourceRect:Rectangle, px:Number, py:Number,
                                              seed:int, numPixels:int, color:uint):int;

    public native function compare(otherBitmapData:BitmapData):Object;

    public function applyFilter(sourceBitmapData:BitmapData, sourceRect:Rectangle, destPoint:Point,
                                filter:BitmapFilter):void {
        checkSourceArgs(sourceBitmapData, sourceRect, destPoint);
        if (filter == null) PlayerGlue.throwError(TypeError, 2007, "filterObject");
        var code:int = applyFilterImpl(sourceBitmapData, sourceRect, destPoint.x, destPoint.y, filter);
        if (code == 1) PlayerGlue.throwError(ArgumentError, 2015);
        if (code == 2) PlayerGlue.throwError(IllegalOperationError, 2077);
        if (code == 3) PlayerGlue.throwError(ArgumentError, 2005, "3", "BitmapFilter");
    }
    // 0 done, 1 output too large, 2 the filter cannot run, 3 no filter.
    private native function applyFilterImpl(source:BitmapData, sourceRect:Rectangle, px:Number, py:Number,
                                            filter:Object):int;

    public function generateFilterRect(sourceRect:Rectangle, filter:BitmapFilter):Rectangle {
        checkValid();
        if (sourceRect == null) PlayerGlue.throwError(TypeError, 2007, "sourceRect");
        if (filter == null) PlayerGlue.throwError(TypeError, 2007, "filterObject");
        return generateFilterRectImpl(sourceRect, filter);
    }
    private native function generateFilterRectImpl(sourceRect:Rectangle, filter:Object):Rectangle;

    public function colorTransform(rect:Rectangle, colorTransform:Object):void {
        checkValid();
        if (rect == null) PlayerGlue.throwError(TypeError, 2007, "rect");
        if (colorTransform == null) PlayerGlue.throwError(TypeError, 2007, "colorTransform");
        var ct:Object = colorTransform;
        colorTransformImpl(rect, ct.redMultiplier, ct.greenMultiplier, ct.blueMultiplier, ct.alphaMultiplier,
                           ct.redOffset, ct.greenOffset, ct.blueOffset, ct.alphaOffset);
    }
    private native function colorTransformImpl(rect:Rectangle, rm:Number, gm:Number, bm:Number, am:Number,
                                               ro:Number, go:Number, bo:Number, ao:Number):void;

    public function noise(randomSeed:int, low:uint = 0, high:uint = 255, channelOptions:uint = 7,
                          grayScale:Boolean = false):void {
        var lo:uint = low < 255 ? low : 255;
        var hi:uint = high < lo ? lo : (high < 255 ? high : 255);
        noiseImpl(randomSeed, lo, hi, channelOptions, grayScale);
    }
    private native function noiseImpl(seed:int, low:uint, high:uint, channels:uint, grayScale:Boolean):void;

    public function perlinNoise(baseX:Number, baseY:Number, numOctaves:uint, randomSeed:int, stitch:Boolean,
                                fractalNoise:Boolean, channelOptions:uint = 7, grayScale:Boolean = false,
                                offsets:Array = null):void {
        var m:uint = numOctaves < 255 ? numOctaves : 255;
        var xs:Array = [], ys:Array = [];
        for (var i:uint = 0; i <= m; i++) {
            var p:Point = offsets != null && i < offsets.length && i < m ? offsets[i] as Point : null;
            xs.push(p != null ? p.x : 0);
            ys.push(p != null ? p.y : 0);
        }
        perlinNoiseImpl(baseX, baseY, m, randomSeed, stitch, fractalNoise, channelOptions, grayScale, xs, ys);
    }
    private native function perlinNoiseImpl(baseX:Number, baseY:Number, octaves:uint, seed:int, stitch:Boolean,
                                            fractal:Boolean, channels:uint, grayScale:Boolean, xs:Array, ys:Array):void;

    public function histogram(hRect:Rectangle = null):Vector.<Vector.<Number>> {
        var counts:Array = histogramCounts(hRect);
        var out:Vector.<Vector.<Number>> = new Vector.<Vector.<Number>>(4);
        for (var c:int = 0; c < 4; c++) {
            var v:Vector.<Number> = new Vector.<Number>(256);
            for (var i:int = 0; i < 256; i++) v[i] = counts[c * 256 + i];
            out[c] = v;
        }
        return out;
    }
    // 1024 counts: red, green, blue, alpha.
    private native function histogramCounts(rect:Rectangle):Array;

    public native function getColorBoundsRect(mask:uint, color:uint, findColor:Boolean = true):Rectangle;

    public function hitTest(firstPoint:Point, firstAlphaThreshold:uint, secondObject:Object,
                            secondBitmapDataPoint:Point = null, secondAlphaThreshold:uint = 1):Boolean {
        checkValid();
        if (firstPoint == null) PlayerGlue.throwError(TypeError, 2007, "firstPoint");
        var t1:uint = firstAlphaThreshold > 255 ? 255 : firstAlphaThreshold;
        var t2:uint = secondAlphaThreshold > 255 ? 255 : secondAlphaThreshold;
        if (secondObject is Rectangle) return hitTestImpl(0, firstPoint.x, firstPoint.y, t1, secondObject, 0, 0, 0);
        if (secondObject is Point)
            return hitTestImpl(1, firstPoint.x, firstPoint.y, t1, null, secondObject.x, secondObject.y, 0);
        var other:BitmapData = secondObject as BitmapData;
        if (other == null) {
            var b:Object = secondObject;
            other = b != null && b.hasOwnProperty("bitmapData") ? b.bitmapData as BitmapData : null;
        }
        if (other == null) PlayerGlue.throwError(ArgumentError, 2005, "0", "BitmapData");
        if (secondBitmapDataPoint == null) PlayerGlue.throwError(TypeError, 2007, "secondBitmapDataPoint");
        return hitTestImpl(2, firstPoint.x, firstPoint.y, t1, other, secondBitmapDataPoint.x, secondBitmapDataPoint.y, t2);
    }
    // kind 0 a rectangle, 1 a point, 2 another bitmap.
    private native function hitTestImpl(kind:int, x:Number, y:Number, threshold:uint, other:Object, ox:Number,
                                        oy:Number, otherThreshold:uint):Boolean;

    public function draw(source:Object, matrix:Object = null, colorTransform:Object = null, blendMode:String = null,
                         clipRect:Rectangle = null, smoothing:Boolean = false):void {
        drawCommon(source, matrix, colorTransform, blendMode, clipRect, smoothing, null);
    }
    public function drawWithQuality(source:Object, matrix:Object = null, colorTransform:Object = null,
                                    blendMode:String = null, clipRect:Rectangle = null, smoothing:Boolean = false,
                                    quality:String = null):void {
        drawCommon(source, matrix, colorTransform, blendMode, clipRect, smoothing, quality);
    }
    private function drawCommon(source:Object, matrix:Object, ct:Object, blendMode:String, clipRect:Rectangle,
                                smoothing:Boolean, quality:String):void {
        checkValid();
        if (!(source is BitmapData) && !(source is DisplayObject))
            PlayerGlue.throwError(ArgumentError, 2005, "0", "IBitmapDrawable");
        var blend:int = 1;
        if (blendMode != null) {
            blend = DRAW_BLEND_MODES.indexOf(blendMode) + 1;
            if (blend < 1) PlayerGlue.throwError(ArgumentError, 2008, "blendMode");
        }
        // 0: the default factor for the source's kind.
        var factor:int = 0;
        if (quality != null) {
            var q:int = ["low", "medium", "high", "8x8", "16x16", "8x8linear", "16x16linear", "best"].indexOf(quality);
            if (q < 0) PlayerGlue.throwError(ArgumentError, 2004);
            // "best": 4 with bitmaps smoothed (0x100); the linear ones
            // average in linear light (0x200).
            factor = [1, 2, 4, 8, 16, 0x208, 0x210, 0x104][q];
        }
        var m:Array = matrix != null ? [matrix.a, matrix.b, matrix.c, matrix.d, matrix.tx, matrix.ty] : [1, 0, 0, 1, 0, 0];
        var c:Array = ct != null ? [ct.redMultiplier, ct.greenMultiplier, ct.blueMultiplier, ct.alphaMultiplier,
                                    ct.redOffset, ct.greenOffset, ct.blueOffset, ct.alphaOffset]
                                 : [1, 1, 1, 1, 0, 0, 0, 0];
        drawImpl(source, m, c, blend, clipRect, smoothing, factor);
    }
    // m: a, b, c, d, tx, ty; c: the colour transform's multipliers then offsets;
    // factor: the anti-aliasing of a named quality (0: the stage's), 0x100
    // added for "best", 0x200 for the linear qualities.
    private native function drawImpl(source:Object, m:Array, c:Array, blend:int, clipRect:Rectangle,
                                     smoothing:Boolean, factor:int):void;

    public function encode(rect:Rectangle, compressor:Object, byteArray:ByteArray = null):ByteArray {
        if (byteArray != null && byteArray.shareable && sharedBytes(byteArray))
            PlayerGlue.throwError(ArgumentError, 3735);
        checkValid();
        if (rect == null) PlayerGlue.throwError(TypeError, 2007, "rectangle");
        if (compressor == null) PlayerGlue.throwError(TypeError, 2007, "compressor");
        if (clippedArea(rect) <= 0) PlayerGlue.throwError(ArgumentError, 2006);
        if (byteArray == null) byteArray = new ByteArray();
        var ok:Boolean;
        if (compressor is PNGEncoderOptions) {
            ok = encodeImpl(rect, 0, PNGEncoderOptions(compressor).fastCompression ? 1 : 0, byteArray);
        } else if (compressor is JPEGEncoderOptions) {
            var q:uint = JPEGEncoderOptions(compressor).quality;
            if (q > 100) PlayerGlue.throwError(RangeError, 2006);
            ok = encodeImpl(rect, 1, q, byteArray);
        } else if (compressor is JPEGXREncoderOptions) {
            var xr:JPEGXREncoderOptions = JPEGXREncoderOptions(compressor);
            if (xr.quantization > 100) PlayerGlue.throwError(RangeError, 2006);
            if (xr.colorSpace == null) PlayerGlue.throwError(TypeError, 2007, "colorspace");
            var format:int = xr.colorSpace == "4:4:4" || xr.colorSpace == "auto" ? 3 :
                             xr.colorSpace == "4:2:2" ? 2 : xr.colorSpace == "4:2:0" ? 1 : 0;
            if (format == 0) PlayerGlue.throwError(ArgumentError, 2004);
            if (xr.trimFlexBits > 255) PlayerGlue.throwError(RangeError, 2006);
            ok = encodeImpl(rect, 2, xr.quantization | format << 8 | xr.trimFlexBits << 16, byteArray);
        } else {
            PlayerGlue.throwError(ArgumentError, 2004);
        }
        if (!ok) PlayerGlue.throwError(Error, 3699);
        return byteArray;
    }
    private native function sharedBytes(bytes:ByteArray):Boolean;
    private native function checkValid():void;
    // codec 0 PNG (option: fast), 1 JPEG (option: quality), 2 JPEG XR
    // (option: quantization, colour format << 8, flex bits trimmed << 16);
    // false on failure.
    private native function encodeImpl(rect:Rectangle, codec:int, option:uint, out:ByteArray):Boolean;

    private function checkSourceArgs(source:BitmapData, sourceRect:Rectangle, destPoint:Point):void {
        checkValid();
        if (source == null) PlayerGlue.throwError(TypeError, 2007, "sourceBitmapData");
        if (sourceRect == null) PlayerGlue.throwError(TypeError, 2007, "sourceRect");
        if (destPoint == null) PlayerGlue.throwError(TypeError, 2007, "destPoint");
    }
}

}
