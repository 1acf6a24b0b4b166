package {
import tevix.display.Sprite;
import tevix.events.*;
import tevix.utils.ByteArray;
import tevix.automation.StageCaptureEvent;
import tevix.media.StageVideoAvailability;

// The event classes without native members: constructor defaults, texts,
// copies and constants, one row per class.
public class EventClassTable extends Sprite {
  public function EventClassTable() {
    var rows:Array = [
      new FileListEvent(FileListEvent.SELECT_MULTIPLE, false, false, [1, 2]),
      new StorageVolumeChangeEvent(StorageVolumeChangeEvent.STORAGE_VOLUME_MOUNT),
      new AccelerometerEvent(AccelerometerEvent.UPDATE, false, false, 5, 0.5, -1, 9.8),
      new GeolocationEvent(GeolocationEvent.UPDATE, false, false, 1, 2, 3, 4, 5, 6, 7, 8),
      new HTMLUncaughtScriptExceptionEvent("boom"),
      new BrowserInvokeEvent(BrowserInvokeEvent.BROWSER_INVOKE, false, false, ["a"], "remote", "x.com", true, false),
      new NetDataEvent(NetDataEvent.MEDIA_TYPE_DATA, false, false, 12, {a: 1}),
      new NetStatusEvent(NetStatusEvent.NET_STATUS, false, false, null),
      new NetMonitorEvent(NetMonitorEvent.NET_STREAM_CREATE),
      new NetFilterEvent("filter"),
      new SyncEvent(SyncEvent.SYNC, false, false, []),
      new StageVideoEvent(StageVideoEvent.RENDER_STATE, false, false, StageVideoEvent.RENDER_STATUS_SOFTWARE, "BT.709"),
      new StageVideoAvailabilityEvent(StageVideoAvailabilityEvent.STAGE_VIDEO_AVAILABILITY, false, false, "available"),
      new VideoEvent(VideoEvent.RENDER_STATE, false, false, VideoEvent.RENDER_STATUS_ACCELERATED),
      new LocationChangeEvent(LocationChangeEvent.LOCATION_CHANGING, false, true, "http://a/"),
      new NativeWindowBoundsEvent(NativeWindowBoundsEvent.RESIZE),
      new NativeWindowDisplayStateEvent(NativeWindowDisplayStateEvent.DISPLAY_STATE_CHANGE),
      new SQLEvent(SQLEvent.ROLLBACK_TO_SAVEPOINT),
      new SQLUpdateEvent(SQLUpdateEvent.INSERT, false, false, "t", 3),
      new OutputProgressEvent(OutputProgressEvent.OUTPUT_PROGRESS, false, false, 10, 20),
      new SampleDataEvent(SampleDataEvent.SAMPLE_DATA, false, false, 4096),
      new DatagramSocketDataEvent(DatagramSocketDataEvent.DATA, false, false, "1.2.3.4", 5, "6.7.8.9", 10),
      new ServerSocketConnectEvent(ServerSocketConnectEvent.CONNECT),
      new DNSResolverEvent(DNSResolverEvent.LOOKUP, false, false, "host"),
      new NativeProcessExitEvent(NativeProcessExitEvent.EXIT),
      new MediaEvent(MediaEvent.SELECT),
      new GameInputEvent(GameInputEvent.DEVICE_ADDED),
      new RemoteNotificationEvent(RemoteNotificationEvent.TOKEN, false, false, null, "tok"),
      new NativeDragEvent(NativeDragEvent.NATIVE_DRAG_OVER, false, true, 1, 2),
      new NativeDragEvent(NativeDragEvent.NATIVE_DRAG_DROP),
      new ScreenMouseEvent(ScreenMouseEvent.RIGHT_CLICK, false, false, 100, 200, true),
      new IMEEvent(IMEEvent.IME_START_COMPOSITION, false, false, "k"),
      new SQLErrorEvent(SQLErrorEvent.ERROR),
      new StageCaptureEvent(StageCaptureEvent.CAPTURE, false, false, "file.png", 7),
      new InvokeEvent(InvokeEvent.INVOKE, false, false, null, ["-a"], "login"),
      new HTTPStatusEvent(HTTPStatusEvent.HTTP_STATUS, false, false, 404)
    ];
    for each (var e:Event in rows) {
      var c:Event = e.clone();
      trace(e.toString());
      trace("  clone " + Object(c).constructor + " " + c.type + " " + (c == e));
    }

    trace("-- edge cases");
    var err:Error = new Error("m", 1009);
    trace("async errorID " + new AsyncErrorEvent(AsyncErrorEvent.ASYNC_ERROR, false, false, "t", err).errorID);
    var sql:SQLErrorEvent = new SQLErrorEvent("error", false, false, new Error("bad", 3115));
    trace("sql text=" + sql.text + " id=" + sql.errorID);
    var drag:NativeDragEvent = new NativeDragEvent(NativeDragEvent.NATIVE_DRAG_COMPLETE);
    trace("drag complete buttonDown " + drag.buttonDown + " cancelable " + drag.cancelable);
    trace("drag over buttonDown " + new NativeDragEvent("nativeDragOver").buttonDown);
    var video:Event = new VideoEvent("renderState", false, false, "software").clone();
    trace("video clone status " + ("status" in video));
    var screen:ScreenMouseEvent = new ScreenMouseEvent("click");
    trace("screen local " + screen.localX + "," + screen.localY + " screen " + screen.screenX);
    var html:HTMLUncaughtScriptExceptionEvent = new HTMLUncaughtScriptExceptionEvent({stackTrace: [1, 2]});
    trace("html " + html.type + " " + html.cancelable + " " + html.stackTrace + " " + (html.stackTrace == html.stackTrace));
    trace("html plain " + new HTMLUncaughtScriptExceptionEvent(3).stackTrace);
    var u:UncaughtErrorEvent = new UncaughtErrorEvent();
    trace("uncaught " + u.type + " " + u.bubbles + " " + u.cancelable);
    trace("exit code " + new NativeProcessExitEvent("exit").exitCode);
    trace("display state bubbles " + new NativeWindowDisplayStateEvent("displayStateChange").bubbles);
    var f:NetFilterEvent = new NetFilterEvent("x");
    var hs:HTTPStatusEvent = new HTTPStatusEvent(HTTPStatusEvent.HTTP_RESPONSE_STATUS, false, false, 301);
    hs.responseURL = "http://a/b";
    trace("http " + hs + " redirected " + ("redirected" in hs) + " headers " + hs.responseHeaders.length);
    trace("filter text starts " + (f.toString().indexOf("[NetTransformEvent") == 0));

    trace("-- constants");
    trace([FileListEvent.DIRECTORY_LISTING, StorageVolumeChangeEvent.STORAGE_VOLUME_UNMOUNT,
           ProgressEvent.PROGRESS, LocationChangeEvent.LOCATION_CHANGE, NativeWindowBoundsEvent.MOVING,
           NativeWindowBoundsEvent.MOVE, NativeWindowBoundsEvent.RESIZING,
           NativeWindowDisplayStateEvent.DISPLAY_STATE_CHANGING].join(" "));
    trace([SQLEvent.ANALYZE, SQLEvent.ATTACH, SQLEvent.BEGIN, SQLEvent.CANCEL, SQLEvent.COMPACT, SQLEvent.CLOSE,
           SQLEvent.COMMIT, SQLEvent.DEANALYZE, SQLEvent.DETACH, SQLEvent.OPEN, SQLEvent.REENCRYPT, SQLEvent.ROLLBACK,
           SQLEvent.RESULT, SQLEvent.RELEASE_SAVEPOINT, SQLEvent.SCHEMA, SQLEvent.SET_SAVEPOINT].join(" "));
    trace([SQLUpdateEvent.UPDATE, SQLUpdateEvent.DELETE, StageVideoEvent.RENDER_STATUS_UNAVAILABLE,
           VideoEvent.RENDER_STATUS_SOFTWARE, MediaEvent.COMPLETE, GameInputEvent.DEVICE_REMOVED,
           RemoteNotificationEvent.NOTIFICATION, IMEEvent.IME_COMPOSITION].join(" "));
    trace([NativeDragEvent.NATIVE_DRAG_ENTER, NativeDragEvent.NATIVE_DRAG_EXIT, NativeDragEvent.NATIVE_DRAG_START,
           NativeDragEvent.NATIVE_DRAG_UPDATE, ScreenMouseEvent.CLICK, ScreenMouseEvent.MOUSE_DOWN,
           ScreenMouseEvent.MOUSE_UP, ScreenMouseEvent.RIGHT_MOUSE_DOWN, ScreenMouseEvent.RIGHT_MOUSE_UP].join(" "));
    trace([GesturePhase.BEGIN, GesturePhase.UPDATE, GesturePhase.END, GesturePhase.ALL, TouchEventIntent.UNKNOWN,
           TouchEventIntent.PEN, TouchEventIntent.ERASER].join(" "));
    trace([ProgressEvent.SOCKET_DATA, ProgressEvent.STANDARD_OUTPUT_DATA, ProgressEvent.STANDARD_ERROR_DATA,
           ProgressEvent.STANDARD_INPUT_PROGRESS].join(" "));
    trace([StageVideoAvailability.AVAILABLE, StageVideoAvailability.UNAVAILABLE].join(" "));
  }
}
}
