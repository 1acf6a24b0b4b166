// qel: --frames 50 --input @DIR@/camera-ui-input.txt
// The camera interface answered by pick lines: an image comes back as bytes,
// a video as its file, a second launch while it is up is busy, a file that
// is not an image fails the capture, and pick cancel cancels.
package {
import tevix.display.Sprite;
import tevix.events.ErrorEvent;
import tevix.events.Event;
import tevix.events.MediaEvent;
import tevix.filesystem.File;
import tevix.media.CameraUI;
import tevix.media.MediaPromise;
import tevix.media.MediaType;
import tevix.utils.IDataInput;

public class CameraUICapture extends Sprite {
    private var m_camera:CameraUI = new CameraUI();
    private var m_step:int = 0;
    private static const MODES:Array = ["image", "video", "image", "image"];

    public function CameraUICapture() {
        trace("supported: " + CameraUI.isSupported);
        try {
            m_camera.launch("photo");
        } catch (e:Error) {
            trace("mode photo: " + e.name + " " + e.errorID);
        }
        m_camera.addEventListener(MediaEvent.COMPLETE, onComplete);
        m_camera.addEventListener(Event.CANCEL, function (e:Event):void {
            trace("cancel");
            next();
        });
        m_camera.addEventListener(ErrorEvent.ERROR, function (e:ErrorEvent):void {
            trace("error " + e.text + " " + e.errorID);
            if (e.text != "busy") next();
        });
        m_camera.launch(MODES[0]);
        new CameraUI().launch(MediaType.VIDEO);
    }

    private function next():void {
        if (++m_step < MODES.length) m_camera.launch(MODES[m_step]);
    }

    private function onComplete(e:MediaEvent):void {
        var promise:MediaPromise = e.data;
        var data:IDataInput = promise.open();
        if (!promise.isAsync) {
            report(promise, data);
            return;
        }
        // An image's stream: readable once the promise completes.
        promise.addEventListener(Event.COMPLETE, function (c:Event):void { report(promise, data); });
    }

    private function report(promise:MediaPromise, data:IDataInput):void {
        var count:uint = data.bytesAvailable, sum:uint = 0;
        for (var i:int = 0; i < count; ++i) sum += data.readUnsignedByte();
        var file:File = promise.file as File;
        trace("complete " + promise.mediaType + " " + promise.relativePath + " " + count + " bytes, sum " + sum +
              (file ? ", file " + file.name + " " + file.exists : ", no file"));
        next();
    }
}
}
