// The graphics-data value classes that Graphics.drawGraphicsData replays:
// fills, strokes, paths and triangle paths with public fields, and the
// constants of path commands and windings. Keyword fields are checked when
// set (ArgumentError 2008 naming the field).
package tevix.display {

import tevix.events.PlayerGlue;
import tevix.events.player_internal;
import tevix.geom.Matrix;

use namespace player_internal;

// What every graphics-data object is, for typed vectors of them.
public interface IGraphicsData {}

internal function checkKeyword(value:String, accepted:Array, field:String):String {
    if (accepted.indexOf(value) < 0) PlayerGlue.throwError(ArgumentError, 2008, field);
    return value;
}

public final class GraphicsPathCommand {
    public static const NO_OP:int = 0;
    public static const MOVE_TO:int = 1;
    public static const LINE_TO:int = 2;
    public static const CURVE_TO:int = 3;
    public static const WIDE_MOVE_TO:int = 4;
    public static const WIDE_LINE_TO:int = 5;
    public static const CUBIC_CURVE_TO:int = 6;
}

public final class GraphicsPathWinding {
    public static const EVEN_ODD:String = "evenOdd";
    public static const NON_ZERO:String = "nonZero";
}

public final class GraphicsSolidFill implements IGraphicsData {
    public var color:uint;
    public var alpha:Number;
    public function GraphicsSolidFill(color:uint = 0, alpha:Number = 1.0) {
        this.color = color;
        this.alpha = alpha;
    }
}

public final class GraphicsGradientFill implements IGraphicsData {
    private var m_type:String;
    private var m_spreadMethod:String;
    private var m_interpolationMethod:String;
    public var colors:Array;
    public var alphas:Array;
    public var ratios:Array;
    public var matrix:Matrix;
    public var focalPointRatio:Number;

    // The arguments are kept as given; only the setters check.
    public function GraphicsGradientFill(type:String = "linear", colors:Array = null, alphas:Array = null,
                                         ratios:Array = null, matrix:Matrix = null, spreadMethod:String = "pad",
                                         interpolationMethod:String = "rgb", focalPointRatio:Number = 0.0) {
        m_type = type;
        this.colors = colors;
        this.alphas = alphas;
        this.ratios = ratios;
        this.matrix = matrix;
        m_spreadMethod = spreadMethod;
        m_interpolationMethod = interpolationMethod;
        this.focalPointRatio = focalPointRatio;
    }

    public function get type():String { return m_type; }
    public function set type(value:String):void { m_type = checkKeyword(value, ["linear", "radial"], "type"); }
    public function get spreadMethod():String { return m_spreadMethod; }
    public function set spreadMethod(value:String):void {
        m_spreadMethod = checkKeyword(value, ["none", "pad", "reflect", "repeat"], "spreadMethod");
    }
    public function get interpolationMethod():String { return m_interpolationMethod; }
    public function set interpolationMethod(value:String):void {
        m_interpolationMethod = checkKeyword(value, ["rgb", "linearRGB"], "interpolationMethod");
    }
}

public final class GraphicsBitmapFill implements IGraphicsData {
    public var bitmapData:BitmapData;
    public var matrix:Matrix;
    public var repeat:Boolean;
    public var smooth:Boolean;
    public function GraphicsBitmapFill(bitmapData:BitmapData = null, matrix:Matrix = null, repeat:Boolean = true,
                                       smooth:Boolean = false) {
        this.bitmapData = bitmapData;
        this.matrix = matrix;
        this.repeat = repeat;
        this.smooth = smooth;
    }
}

public final class GraphicsShaderFill implements IGraphicsData {
    public var shader:Shader;
    public var matrix:Matrix;
    public function GraphicsShaderFill(shader:Shader = null, matrix:Matrix = null) {
        this.shader = shader;
        this.matrix = matrix;
    }
}

public final class GraphicsEndFill implements IGraphicsData {
    public function GraphicsEndFill() {}
}

public final class GraphicsStroke implements IGraphicsData {
    public var thickness:Number;
    public var pixelHinting:Boolean;
    public var miterLimit:Number;
    public var fill:*;
    private var m_scaleMode:String;
    private var m_caps:String;
    private var m_joints:String;

    public function GraphicsStroke(thickness:Number = NaN, pixelHinting:Boolean = false, scaleMode:String = "normal",
                                   caps:String = "none", joints:String = "round", miterLimit:Number = 3.0,
                                   fill:* = null) {
        this.thickness = thickness;
        this.pixelHinting = pixelHinting;
        this.scaleMode = scaleMode;
        this.caps = caps;
        this.joints = joints;
        this.miterLimit = miterLimit;
        this.fill = fill;
    }

    public function get scaleMode():String { return m_scaleMode; }
    public function set scaleMode(value:String):void {
        m_scaleMode = checkKeyword(value, ["normal", "none", "vertical", "horizontal"], "scaleMode");
    }
    public function get caps():String { return m_caps; }
    public function set caps(value:String):void { m_caps = checkKeyword(value, ["none", "round", "square"], "caps"); }
    public function get joints():String { return m_joints; }
    public function set joints(value:String):void {
        m_joints = checkKeyword(value, ["bevel", "miter", "round"], "joints");
    }
}

public final class GraphicsPath implements IGraphicsData {
    public var commands:Vector.<int>;
    public var data:Vector.<Number>;
    private var m_winding:String;

    public function GraphicsPath(commands:Vector.<int> = null, data:Vector.<Number> = null,
                                 winding:String = "evenOdd") {
        this.commands = commands;
        this.data = data;
        this.winding = winding;
    }

    public function get winding():String { return m_winding; }
    public function set winding(value:String):void {
        m_winding = checkKeyword(value, ["evenOdd", "nonZero"], "winding");
    }

    public function moveTo(x:Number, y:Number):void { add(1, x, y); }
    public function lineTo(x:Number, y:Number):void { add(2, x, y); }
    public function curveTo(controlX:Number, controlY:Number, anchorX:Number, anchorY:Number):void {
        add(3, controlX, controlY, anchorX, anchorY);
    }
    public function cubicCurveTo(controlX1:Number, controlY1:Number, controlX2:Number, controlY2:Number,
                                 anchorX:Number, anchorY:Number):void {
        add(6, controlX1, controlY1, controlX2, controlY2, anchorX, anchorY);
    }
    public function wideMoveTo(x:Number, y:Number):void { add(4, 0, 0, x, y); }
    public function wideLineTo(x:Number, y:Number):void { add(5, 0, 0, x, y); }

    private function add(command:int, ...values):void {
        if (commands == null) commands = new Vector.<int>();
        if (data == null) data = new Vector.<Number>();
        commands.push(command);
        for (var i:int = 0; i < values.length; i++) data.push(values[i]);
    }
}

public final class GraphicsTrianglePath implements IGraphicsData {
    public var vertices:Vector.<Number>;
    public var indices:Vector.<int>;
    public var uvtData:Vector.<Number>;
    private var m_culling:String;

    public function GraphicsTrianglePath(vertices:Vector.<Number> = null, indices:Vector.<int> = null,
                                         uvtData:Vector.<Number> = null, culling:String = "none") {
        this.vertices = vertices;
        this.indices = indices;
        this.uvtData = uvtData;
        this.culling = culling;
    }

    public function get culling():String { return m_culling; }
    public function set culling(value:String):void {
        m_culling = checkKeyword(value, ["none", "positive", "negative"], "culling");
    }
}

}
