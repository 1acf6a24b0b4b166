// qel: --frames 6
package {
import tevix.display.*;
import tevix.desktop.*;
import tevix.events.*;
import tevix.geom.Rectangle;
import tevix.media.CameraUI;
import tevix.media.MediaPromise;
import tevix.net.Responder;
import tevix.net.GroupSpecifier;
import tevix.net.NetMonitor;
import tevix.notifications.*;
import tevix.printing.*;
import tevix.system.*;
import tevix.automation.*;
import tevix.text.ime.CompositionAttributeRange;
import tevix.text.ime.IIMEClient;
import tevix.utils.ByteArray;
import vexli.utils.ProductManager;
import vexli.utils.CustomActions;
import vexli.utils.XMLUI;

// The classes of features this device lacks: their fixed answers, their
// refusals (the error class and id) and the checks that come first.
public class PlatformClassTable extends Sprite {
  private function attempt(label:String, f:Function):void {
    try {
      var r:* = f();
      trace(label + ": " + r);
    } catch (e:Error) {
      trace(label + ": " + Object(e).constructor + " " + e.errorID);
    }
  }

  public function PlatformClassTable() {
    trace("-- window options");
    var o:NativeWindowInitOptions = new NativeWindowInitOptions();
    trace([o.type, o.systemChrome, o.renderMode, o.transparent, o.minimizable, o.maximizable, o.resizable, o.owner].join(" "));
    attempt("type modal", function():* { o.type = "modal"; return o.type; });
    attempt("type Modal", function():* { o.type = "Modal"; return o.type; });
    attempt("type null", function():* { o.type = null; return o.type; });
    attempt("renderMode direct", function():* { o.renderMode = "direct"; return o.renderMode; });
    attempt("systemChrome none", function():* { o.systemChrome = "none"; return o.systemChrome; });
    attempt("systemChrome bad", function():* { o.systemChrome = "fancy"; return o.systemChrome; });
    attempt("window null options", function():* { return new NativeWindow(null); });
    attempt("window", function():* { var w:NativeWindow = new NativeWindow(o); return w.type + " " + w.renderMode + " " + NativeWindow.isSupported; });

    trace("-- icons");
    var icon:Icon = new Icon();
    icon.bitmaps = [1];
    trace("icon bitmaps " + icon.bitmaps);
    var ii:InteractiveIcon = new InteractiveIcon();
    attempt("interactive width", function():* { return ii.width; });
    attempt("interactive bitmaps", function():* { return ii.bitmaps; });
    var wi:NativeWindowIcon = new NativeWindowIcon();
    wi.bitmaps = [2, 3];
    trace("window icon " + wi.bitmaps + " " + wi.width + "x" + wi.height);

    trace("-- drag");
    trace([NativeDragManager.isSupported, NativeDragManager.dropAction, NativeDragManager.isDragging,
           NativeDragManager.dragInitiator].join(" "));
    NativeDragManager.dropAction = NativeDragActions.COPY;
    trace("after copy " + NativeDragManager.dropAction);
    attempt("doDrag null clipboard", function():* { NativeDragManager.doDrag(null, null); return "done"; });
    attempt("doDrag", function():* { NativeDragManager.doDrag(null, new Clipboard()); return "done"; });
    attempt("acceptDragDrop null", function():* { NativeDragManager.acceptDragDrop(null); return "done"; });
    trace([NativeDragActions.COPY, NativeDragActions.MOVE, NativeDragActions.LINK, NativeDragActions.NONE].join(" "));

    trace("-- printing");
    var job:PrintJob = new PrintJob();
    trace([PrintJob.isSupported, PrintJob.supportsPageSetupDialog, PrintJob.active, PrintJob.printers, job.paperWidth,
           job.pageHeight, job.copies, job.isColor, job.paperArea, job.printableArea, job.orientation].join(" "));
    job.jobName = "doc";
    job.copies = 4;
    trace("jobName " + job.jobName + " copies " + job.copies);
    attempt("start", function():* { return job.start(); });
    attempt("start2", function():* { return job.start2(); });
    attempt("send", function():* { job.send(); return "sent"; });
    attempt("addPage", function():* { job.addPage(new Sprite()); return "added"; });
    attempt("showPageSetupDialog", function():* { return job.showPageSetupDialog(); });
    var po:PrintJobOptions = new PrintJobOptions();
    trace("options " + po.printAsBitmap + " " + po.pixelsPerInch + " " + PrintJobOrientation.LANDSCAPE + " " + PrintJobOrientation.PORTRAIT);

    trace("-- product manager");
    var pm:ProductManager = new ProductManager("thing");
    trace([pm.installed, pm.running, pm.installedVersion, pm.launch()].join(" "));
    attempt("download bad path", function():* { return pm.download("c", "file", ["a.b"]); });
    attempt("download bad file", function():* { return pm.download("c", "f/x"); });
    attempt("download", function():* { return pm.download("c", "file", ["dir", "sub-dir_2"]); });
    attempt("download no file", function():* { return pm.download(); });

    trace("-- workers");
    trace([Worker.isSupported, WorkerDomain.isSupported, Worker.current.isPrimordial, Worker.current.state,
           Worker.current == Worker.current, WorkerDomain.current.createWorker(new ByteArray()),
           WorkerDomain.current.listWorkers()].join(" "));
    Worker.current.setSharedProperty("k", 1);
    trace("shared " + Worker.current.getSharedProperty("k") + " channel " + Worker.current.createMessageChannel(Worker.current) +
          " terminate " + Worker.current.terminate());
    attempt("new MessageChannel", function():* { return new MessageChannel(); });
    trace([WorkerState.NEW, WorkerState.RUNNING, WorkerState.TERMINATED, MessageChannelState.OPEN,
           MessageChannelState.CLOSING, MessageChannelState.CLOSED].join(" "));

    trace("-- notifications");
    trace("styles " + RemoteNotifier.supportedNotificationStyles);
    var so:RemoteNotifierSubscribeOptions = new RemoteNotifierSubscribeOptions();
    trace("options " + so.notificationStyles);
    var v:Vector.<String> = new Vector.<String>();
    v.push("sound", "vibrate", "alert");
    so.notificationStyles = v;
    trace("kept " + so.notificationStyles + " length " + so.notificationStyles.length);
    so.notificationStyles = null;
    trace("null gives " + so.notificationStyles.length);
    var rn:RemoteNotifier = new RemoteNotifier();
    rn.addEventListener(RemoteNotificationEvent.TOKEN, function(e:Event):void { trace("token event"); });
    rn.subscribe();
    rn.unsubscribe();
    trace([NotificationStyle.ALERT, NotificationStyle.SOUND, NotificationStyle.BADGE].join(" "));

    trace("-- automation");
    var cap:StageCapture = new StageCapture();
    cap.fileNameBase = "x";
    cap.capture(StageCapture.CURRENT);
    trace([cap.captureBitmapData(), cap.fileNameBase, cap.clipRect, cap.captureSource].join(" "));
    trace([StageCapture.CURRENT, StageCapture.NEXT, StageCapture.MULTIPLE, StageCapture.RASTER, StageCapture.STAGE,
           StageCapture.SCREEN].join(" "));
    Configuration.deviceConfiguration = "dev";
    trace("configuration [" + Configuration.testAutomationConfiguration + "] " + Configuration.deviceConfiguration);
    new ActionGenerator().generateAction({type: "click"});

    trace("-- authoring");
    attempt("installActions null name", function():* { CustomActions.installActions(null, "d"); return "done"; });
    attempt("installActions null data", function():* { CustomActions.installActions("n", null); return "done"; });
    attempt("installActions", function():* { CustomActions.installActions("n", "d"); return "done"; });
    attempt("uninstallActions null", function():* { CustomActions.uninstallActions(null); return "done"; });
    attempt("getActions", function():* { return CustomActions.getActions("n"); });
    attempt("actionsList", function():* { return CustomActions.actionsList; });
    attempt("XMLUI.getProperty null", function():* { return XMLUI.getProperty(null); });
    attempt("XMLUI.setProperty", function():* { XMLUI.setProperty("a", "b"); return "done"; });
    attempt("XMLUI.accept", function():* { XMLUI.accept(); return "done"; });
    attempt("XMLUI.cancel", function():* { XMLUI.cancel(); return "done"; });

    trace("-- host commands");
    attempt("svcommand null", function():* { svcommand(null); return "queued"; });
    attempt("svcommand quit", function():* { svcommand("quit"); return "queued"; });
    attempt("svcommand showmenu", function():* { svcommand("showmenu", "false"); return "queued"; });

    trace("-- legacy movie");
    attempt("new AVM1Movie", function():* { return new AVM1Movie(); });

    trace("-- camera, media, responder, monitor");
    attempt("CameraUI.isSupported", function():* { return CameraUI.isSupported; });
    trace("sandbox " + Security.sandboxType);
    var cam:CameraUI = new CameraUI();
    attempt("launch audio", function():* { cam.launch("audio"); return "launched"; });
    cam.addEventListener(ErrorEvent.ERROR, function(e:ErrorEvent):void {
      trace("camera " + e.type + " " + e.text + " " + e.errorID + " " + e.bubbles + " " + e.cancelable);
    });
    // Without a camera the refusal arrives about 20 ms later, after this
    // constructor has ended.
    cam.launch("image");
    trace("launch returned");
    attempt("new MediaPromise", function():* { return new MediaPromise(); });
    var calls:Array = [];
    var resp:Responder = new Responder(function(...args):void { calls.push(args.length); });
    trace("responder " + (resp != null));
    trace("monitor streams " + new NetMonitor().listStreams().length);
    attempt("group null", function():* { return new GroupSpecifier(null); });
    var g:GroupSpecifier = new GroupSpecifier("room");
    g.makeUnique();

    trace("-- updater");
    var up:SystemUpdater = new SystemUpdater();
    up.addEventListener(StatusEvent.STATUS, function(e:StatusEvent):void { trace("status " + e.level); });
    up.update("system");

    trace("-- holders and records");
    trace([TouchscreenType.FINGER, TouchscreenType.STYLUS, TouchscreenType.NONE, IMEConversionMode.ALPHANUMERIC_FULL,
           IMEConversionMode.KOREAN, IMEConversionMode.UNKNOWN, SecurityPanel.DEFAULT, SecurityPanel.PRIVACY,
           SecurityPanel.LOCAL_STORAGE, SecurityPanel.MICROPHONE].join(" "));
    trace([SecurityPrivilege.FILE, SecurityPrivilege.FILE_APPSTORE, SecurityPrivilege.FILE_WRITE_RESOURCE,
           SecurityPrivilege.HTTP_ALL, SecurityPrivilege.WINDOW, SecurityPrivilege.SCREEN].join(" "));
    var jx:JPEGXREncoderOptions = new JPEGXREncoderOptions();
    trace("jpegxr " + jx.quantization + " " + jx.colorSpace + " " + jx.trimFlexBits);
    var range:CompositionAttributeRange = new CompositionAttributeRange(1, 4, true, false);
    trace("range " + range.relativeStart + " " + range.relativeEnd + " " + range.selected + " " + range.converted);
    trace("drawable " + (this is IBitmapDrawable) + " " + (new BitmapData(1, 1) is IBitmapDrawable) + " " +
          (new Rectangle() is IBitmapDrawable));
    trace("ime client " + (this is IIMEClient));
  }
}
}
