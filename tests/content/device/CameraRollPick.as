// qel: --frames 40 --input @DIR@/camera-input.txt
// The picker answered by pick lines: a picked file's bytes come back whole,
// readable in steps of 8192 bytes,
// through the promise, a second browse while one is open fails with 2041, a
// file that is not an image and a cancel both cancel. A saved bitmap
// completes; the album cannot take a disposed one.
package {
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.events.ErrorEvent;
import tevix.events.Event;
import tevix.events.IEventDispatcher;
import tevix.events.MediaEvent;
import tevix.events.ProgressEvent;
import tevix.geom.Rectangle;
import tevix.media.CameraRoll;
import tevix.media.CameraRollBrowseOptions;
import tevix.media.MediaPromise;
import tevix.utils.ByteArray;
import tevix.utils.IDataInput;

public class CameraRollPick extends Sprite {
    private var m_roll:CameraRoll = new CameraRoll();
    private var m_browses:int = 0;

    public function CameraRollPick() {
        trace("supports: " + CameraRoll.supportsAddBitmapData + " " + CameraRoll.supportsBrowseForImage);
        var o:CameraRollBrowseOptions = new CameraRollBrowseOptions();
        for each (var bad:Number in [-1, NaN]) {
            try {
                o.width = bad;
            } catch (e:Error) {
                trace("width " + bad + ": " + e.name + " " + e.errorID + " kept " + o.width);
            }
        }
        o.origin = new Rectangle(1.5, 2.5, 10.2, 3);
        trace("origin: " + o.origin);
        try {
            o.origin = new Rectangle(0, 0, -2, 1);
        } catch (e:Error) {
            trace("negative origin: " + e.errorID);
        }
        m_roll.addEventListener(MediaEvent.SELECT, onSelect);
        m_roll.addEventListener(Event.CANCEL, function (e:Event):void {
            trace("cancel");
            next();
        });
        m_roll.addEventListener(ErrorEvent.ERROR, function (e:ErrorEvent):void {
            trace("error " + e.errorID + " " + e.text);
        });
        m_roll.addEventListener(Event.COMPLETE, function (e:Event):void { trace("saved"); });
        m_roll.browseForImage(o);
        m_roll.browseForImage();

        var bitmap:BitmapData = new BitmapData(4, 4, false, 0xFF336699);
        m_roll.addBitmapData(bitmap);
        bitmap.dispose();
        try {
            m_roll.addBitmapData(bitmap);
        } catch (e:Error) {
            trace("disposed: " + e.errorID);
        }
        try {
            m_roll.addBitmapData(null);
        } catch (e:Error) {
            trace("null: " + e.name + " " + e.errorID);
        }
    }

    private function next():void {
        if (++m_browses < 3) m_roll.browseForImage();
    }

    private function onSelect(e:MediaEvent):void {
        var promise:MediaPromise = e.data;
        var data:IDataInput = promise.open();
        trace("select: async " + promise.isAsync);
        // The image's stream is readable from its first step on, in steps
        // of 8192 bytes, each a "progress" (the promise's too).
        try {
            data.readByte();
        } catch (err:Error) {
            trace("read at once: " + err.name + " " + err.errorID);
        }
        var stream:IEventDispatcher = data as IEventDispatcher;
        stream.addEventListener(ProgressEvent.PROGRESS, function (p:ProgressEvent):void {
            trace("progress " + p.bytesLoaded + "/" + p.bytesTotal + ", available " + data.bytesAvailable);
        });
        promise.addEventListener(Event.COMPLETE, function (c:Event):void {
            try {
                data.endian = "middle";
            } catch (err:Error) {
                trace("endian middle: " + err.name + " " + err.errorID);
            }
            try {
                data.objectEncoding = 1;
            } catch (err:Error) {
                trace("objectEncoding 1: " + err.name + " " + err.errorID);
            }
            var past:ByteArray = new ByteArray();
            try {
                data.readBytes(past, 0, data.bytesAvailable + 1);
            } catch (err:Error) {
                trace("one byte too many: " + err.name + " " + err.errorID + ", available " + data.bytesAvailable);
            }
            report(e, data);
        });
    }

    private function report(e:MediaEvent, data:IDataInput):void {
        var sum:uint = 0, first:String = "";
        var count:uint = data.bytesAvailable;
        for (var i:int = 0; i < count; ++i) {
            var b:uint = data.readUnsignedByte();
            sum += b;
            if (i < 8) first += (b < 16 ? "0" : "") + b.toString(16);
        }
        trace("select " + e.data.mediaType + " " + count + " bytes, sum " + sum + ", " + first);
        next();
    }
}
}
