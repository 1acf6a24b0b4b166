// The event classes without native members of their own: each stores its
// constructor arguments, clones itself from them and prints them. Classes
// whose clone or text is that of a plain Event leave those out.
package tevix.events {

import tevix.display.InteractiveObject;
import tevix.desktop.Clipboard;
import tevix.geom.Rectangle;
import tevix.net.Socket;
import tevix.text.ime.IIMEClient;
import tevix.utils.ByteArray;
import tevix.media.MediaPromise;

use namespace AS3;

public class FileListEvent extends Event {
    public static const DIRECTORY_LISTING:String = "directoryListing";
    public static const SELECT_MULTIPLE:String = "selectMultiple";
    public var files:Array;
    public function FileListEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, files:Array = null) {
        super(type, bubbles, cancelable);
        this.files = files;
    }
}

public class StorageVolumeChangeEvent extends Event {
    public static const STORAGE_VOLUME_MOUNT:String = "storageVolumeMount";
    public static const STORAGE_VOLUME_UNMOUNT:String = "storageVolumeUnmount";
    private var m_rootDirectory:Object;
    private var m_volume:Object;
    public function StorageVolumeChangeEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                             rootDirectory:Object = null, volume:Object = null) {
        super(type, bubbles, cancelable);
        m_rootDirectory = rootDirectory;
        m_volume = volume;
    }
    public function get rootDirectory():Object { return m_rootDirectory; }
    public function get storageVolume():Object { return m_volume; }
    override public function clone():Event {
        return new StorageVolumeChangeEvent(type, bubbles, cancelable, m_rootDirectory, m_volume);
    }
    override public function toString():String {
        return formatToString("StorageVolumeChangeEvent", "type", "bubbles", "cancelable", "rootDirectory", "storageVolume");
    }
}

public class AccelerometerEvent extends Event {
    public static const UPDATE:String = "update";
    private var m_timestamp:Number;
    private var m_x:Number;
    private var m_y:Number;
    private var m_z:Number;
    public function AccelerometerEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                       timestamp:Number = 0, accelerationX:Number = 0, accelerationY:Number = 0,
                                       accelerationZ:Number = 0) {
        super(type, bubbles, cancelable);
        m_timestamp = timestamp;
        m_x = accelerationX;
        m_y = accelerationY;
        m_z = accelerationZ;
    }
    public function get timestamp():Number { return m_timestamp; }
    public function set timestamp(value:Number):void { m_timestamp = value; }
    public function get accelerationX():Number { return m_x; }
    public function set accelerationX(value:Number):void { m_x = value; }
    public function get accelerationY():Number { return m_y; }
    public function set accelerationY(value:Number):void { m_y = value; }
    public function get accelerationZ():Number { return m_z; }
    public function set accelerationZ(value:Number):void { m_z = value; }
    override public function clone():Event {
        return new AccelerometerEvent(type, bubbles, cancelable, m_timestamp, m_x, m_y, m_z);
    }
    override public function toString():String {
        return formatToString("AccelerometerEvent", "type", "bubbles", "cancelable", "timestamp", "accelerationX",
                              "accelerationY", "accelerationZ");
    }
}

public class GeolocationEvent extends Event {
    public static const UPDATE:String = "update";
    private var m_latitude:Number;
    private var m_longitude:Number;
    private var m_altitude:Number;
    private var m_hAccuracy:Number;
    private var m_vAccuracy:Number;
    private var m_speed:Number;
    private var m_heading:Number;
    private var m_timestamp:Number;
    public function GeolocationEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                     latitude:Number = 0, longitude:Number = 0, altitude:Number = 0,
                                     horizontalAccuracy:Number = 0, verticalAccuracy:Number = 0, speed:Number = 0,
                                     heading:Number = 0, timestamp:Number = 0) {
        super(type, bubbles, cancelable);
        m_latitude = latitude;
        m_longitude = longitude;
        m_altitude = altitude;
        m_hAccuracy = horizontalAccuracy;
        m_vAccuracy = verticalAccuracy;
        m_speed = speed;
        m_heading = heading;
        m_timestamp = timestamp;
    }
    public function get latitude():Number { return m_latitude; }
    public function set latitude(value:Number):void { m_latitude = value; }
    public function get longitude():Number { return m_longitude; }
    public function set longitude(value:Number):void { m_longitude = value; }
    public function get altitude():Number { return m_altitude; }
    public function set altitude(value:Number):void { m_altitude = value; }
    public function get horizontalAccuracy():Number { return m_hAccuracy; }
    public function set horizontalAccuracy(value:Number):void { m_hAccuracy = value; }
    public function get verticalAccuracy():Number { return m_vAccuracy; }
    public function set verticalAccuracy(value:Number):void { m_vAccuracy = value; }
    public function get speed():Number { return m_speed; }
    public function set speed(value:Number):void { m_speed = value; }
    public function get heading():Number { return m_heading; }
    public function set heading(value:Number):void { m_heading = value; }
    public function get timestamp():Number { return m_timestamp; }
    public function set timestamp(value:Number):void { m_timestamp = value; }
    override public function clone():Event {
        return new GeolocationEvent(type, bubbles, cancelable, m_latitude, m_longitude, m_altitude, m_hAccuracy,
                                    m_vAccuracy, m_speed, m_heading, m_timestamp);
    }
    override public function toString():String {
        return formatToString("GeolocationEvent", "type", "bubbles", "cancelable", "latitude", "longitude", "altitude",
                              "horizontalAccuracy", "verticalAccuracy", "speed", "heading", "timestamp");
    }
}

// An uncaught script error of an HTML page; its stack trace is copied from
// the value on first read.
public class HTMLUncaughtScriptExceptionEvent extends Event {
    public static const UNCAUGHT_SCRIPT_EXCEPTION:String = "uncaughtScriptException";
    public var exceptionValue:*;
    private var m_sourceTrace:* = null;
    private var m_stackTrace:Array = null;
    public function HTMLUncaughtScriptExceptionEvent(exceptionValue:*) {
        super(UNCAUGHT_SCRIPT_EXCEPTION, false, true);
        this.exceptionValue = exceptionValue;
        if (exceptionValue is Object && exceptionValue != null && "stackTrace" in Object(exceptionValue))
            m_sourceTrace = exceptionValue.stackTrace;
    }
    public function get stackTrace():Array {
        if (m_stackTrace == null && m_sourceTrace != null) {
            m_stackTrace = [];
            for each (var item:* in m_sourceTrace) m_stackTrace.push(item);
        }
        return m_stackTrace;
    }
    override public function clone():Event { return new HTMLUncaughtScriptExceptionEvent(exceptionValue); }
}

public class BrowserInvokeEvent extends Event {
    public static const BROWSER_INVOKE:String = "browserInvoke";
    private var m_arguments:Array;
    private var m_sandboxType:String;
    private var m_securityDomain:String;
    private var m_isHTTPS:Boolean;
    private var m_isUserEvent:Boolean;
    public function BrowserInvokeEvent(type:String, bubbles:Boolean, cancelable:Boolean, arguments:Array,
                                       sandboxType:String, securityDomain:String, isHTTPS:Boolean,
                                       isUserEvent:Boolean) {
        super(type, bubbles, cancelable);
        m_arguments = arguments;
        m_sandboxType = sandboxType;
        m_securityDomain = securityDomain;
        m_isHTTPS = isHTTPS;
        m_isUserEvent = isUserEvent;
    }
    public function get arguments():Array { return m_arguments; }
    public function get sandboxType():String { return m_sandboxType; }
    public function get securityDomain():String { return m_securityDomain; }
    public function get isHTTPS():Boolean { return m_isHTTPS; }
    public function get isUserEvent():Boolean { return m_isUserEvent; }
    override public function clone():Event {
        return new BrowserInvokeEvent(type, bubbles, cancelable, m_arguments, m_sandboxType, m_securityDomain,
                                      m_isHTTPS, m_isUserEvent);
    }
}

public class NetDataEvent extends Event {
    public static const MEDIA_TYPE_DATA:String = "mediaTypeData";
    private var m_timestamp:Number;
    private var m_info:Object;
    public function NetDataEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                 timestamp:Number = 0, info:Object = null) {
        super(type, bubbles, cancelable);
        m_timestamp = timestamp;
        m_info = info;
    }
    public function get timestamp():Number { return m_timestamp; }
    public function get info():Object { return m_info; }
    override public function clone():Event { return new NetDataEvent(type, bubbles, cancelable, m_timestamp, m_info); }
    override public function toString():String {
        return formatToString("NetDataEvent", "type", "bubbles", "cancelable", "eventPhase", "timestamp");
    }
}

public class NetStatusEvent extends Event {
    public static const NET_STATUS:String = "netStatus";
    private var m_info:Object;
    public function NetStatusEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, info:Object = null) {
        super(type, bubbles, cancelable);
        m_info = info;
    }
    public function get info():Object { return m_info; }
    public function set info(value:Object):void { m_info = value; }
    override public function clone():Event { return new NetStatusEvent(type, bubbles, cancelable, m_info); }
    override public function toString():String {
        return formatToString("NetStatusEvent", "type", "bubbles", "cancelable", "eventPhase", "info");
    }
}

public class NetMonitorEvent extends Event {
    public static const NET_STREAM_CREATE:String = "netStreamCreate";
    private var m_netStream:Object;
    public function NetMonitorEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                    netStream:Object = null) {
        super(type, bubbles, cancelable);
        m_netStream = netStream;
    }
    public function get netStream():Object { return m_netStream; }
    override public function clone():Event { return new NetMonitorEvent(type, bubbles, cancelable, m_netStream); }
    override public function toString():String {
        return formatToString("NetMonitorEvent", "type", "bubbles", "cancelable", "eventPhase", "netStream");
    }
}

public class NetFilterEvent extends Event {
    public var header:ByteArray;
    public var data:ByteArray;
    public function NetFilterEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                   header:ByteArray = null, data:ByteArray = null) {
        super(type, bubbles, cancelable);
        this.header = header;
        this.data = data;
    }
    override public function clone():Event { return new NetFilterEvent(type, bubbles, cancelable, header, data); }
    override public function toString():String {
        return formatToString("NetTransformEvent", "type", "bubbles", "cancelable", "eventPhase", "header", "data");
    }
}

public class SyncEvent extends Event {
    public static const SYNC:String = "sync";
    private var m_changeList:Array;
    public function SyncEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, changeList:Array = null) {
        super(type, bubbles, cancelable);
        m_changeList = changeList;
    }
    public function get changeList():Array { return m_changeList; }
    public function set changeList(value:Array):void { m_changeList = value; }
    override public function clone():Event { return new SyncEvent(type, bubbles, cancelable, m_changeList); }
    override public function toString():String {
        return formatToString("SyncEvent", "type", "bubbles", "cancelable", "eventPhase", "changeList");
    }
}

public class StageVideoEvent extends Event {
    public static const RENDER_STATE:String = "renderState";
    public static const RENDER_STATUS_UNAVAILABLE:String = "unavailable";
    public static const RENDER_STATUS_SOFTWARE:String = "software";
    public static const RENDER_STATUS_ACCELERATED:String = "accelerated";
    private var m_status:String;
    private var m_colorSpace:String;
    // Written by the player when it reports a render state.
    player_internal var m_codecInfo:String = null;
    public function StageVideoEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                    status:String = null, colorSpace:String = null) {
        super(type, bubbles, cancelable);
        m_status = status;
        m_colorSpace = colorSpace;
    }
    public function get status():String { return m_status; }
    public function get colorSpace():String { return m_colorSpace; }
    public function get codecInfo():String { return player_internal::m_codecInfo; }
}

public class StageVideoAvailabilityEvent extends Event {
    public static const STAGE_VIDEO_AVAILABILITY:String = "stageVideoAvailability";
    private var m_availability:String;
    public function StageVideoAvailabilityEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                                availability:String = null) {
        super(type, bubbles, cancelable);
        m_availability = availability;
    }
    public function get availability():String { return m_availability; }
}

public class VideoEvent extends Event {
    public static const RENDER_STATE:String = "renderState";
    public static const RENDER_STATUS_UNAVAILABLE:String = "unavailable";
    public static const RENDER_STATUS_SOFTWARE:String = "software";
    public static const RENDER_STATUS_ACCELERATED:String = "accelerated";
    private var m_status:String;
    // Written by the player when it reports a render state.
    player_internal var m_codecInfo:String = null;
    public function VideoEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, status:String = null) {
        super(type, bubbles, cancelable);
        m_status = status;
    }
    public function get status():String { return m_status; }
    public function get codecInfo():String { return player_internal::m_codecInfo; }
}

public class LocationChangeEvent extends Event {
    public static const LOCATION_CHANGE:String = "locationChange";
    public static const LOCATION_CHANGING:String = "locationChanging";
    private var m_location:String;
    public function LocationChangeEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                        location:String = null) {
        super(type, bubbles, cancelable);
        m_location = location;
    }
    public function get location():String { return m_location; }
    public function set location(value:String):void { m_location = value; }
    override public function clone():Event { return new LocationChangeEvent(type, bubbles, cancelable, m_location); }
    override public function toString():String {
        return formatToString("LocationChangeEvent", "type", "bubbles", "cancelable", "eventPhase", "location");
    }
}

public class NativeWindowBoundsEvent extends Event {
    public static const MOVING:String = "moving";
    public static const MOVE:String = "move";
    public static const RESIZING:String = "resizing";
    public static const RESIZE:String = "resize";
    private var m_before:Rectangle;
    private var m_after:Rectangle;
    public function NativeWindowBoundsEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                            beforeBounds:Rectangle = null, afterBounds:Rectangle = null) {
        super(type, bubbles, cancelable);
        m_before = beforeBounds;
        m_after = afterBounds;
    }
    public function get beforeBounds():Rectangle { return m_before; }
    public function get afterBounds():Rectangle { return m_after; }
    override public function clone():Event {
        return new NativeWindowBoundsEvent(type, bubbles, cancelable, m_before, m_after);
    }
    override public function toString():String {
        return formatToString("NativeWindowBoundsEvent", "type", "bubbles", "cancelable", "beforeBounds", "afterBounds");
    }
}

public class NativeWindowDisplayStateEvent extends Event {
    public static const DISPLAY_STATE_CHANGING:String = "displayStateChanging";
    public static const DISPLAY_STATE_CHANGE:String = "displayStateChange";
    private var m_before:String;
    private var m_after:String;
    public function NativeWindowDisplayStateEvent(type:String, bubbles:Boolean = true, cancelable:Boolean = false,
                                                  beforeDisplayState:String = "", afterDisplayState:String = "") {
        super(type, bubbles, cancelable);
        m_before = beforeDisplayState;
        m_after = afterDisplayState;
    }
    public function get beforeDisplayState():String { return m_before; }
    public function get afterDisplayState():String { return m_after; }
    override public function clone():Event {
        return new NativeWindowDisplayStateEvent(type, bubbles, cancelable, m_before, m_after);
    }
    override public function toString():String {
        return formatToString("NativeWindowDisplayStateEvent", "type", "bubbles", "cancelable", "beforeDisplayState",
                              "afterDisplayState");
    }
}

public class SQLEvent extends Event {
    public static const ANALYZE:String = "analyze";
    public static const ATTACH:String = "attach";
    public static const BEGIN:String = "begin";
    public static const CANCEL:String = "cancel";
    public static const COMPACT:String = "compact";
    public static const CLOSE:String = "close";
    public static const COMMIT:String = "commit";
    public static const DEANALYZE:String = "deanalyze";
    public static const DETACH:String = "detach";
    public static const OPEN:String = "open";
    public static const REENCRYPT:String = "reencrypt";
    public static const ROLLBACK:String = "rollback";
    public static const RESULT:String = "result";
    public static const RELEASE_SAVEPOINT:String = "releaseSavepoint";
    public static const ROLLBACK_TO_SAVEPOINT:String = "rollbackToSavepoint";
    public static const SCHEMA:String = "schema";
    public static const SET_SAVEPOINT:String = "setSavepoint";
    public function SQLEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false) {
        super(type, bubbles, cancelable);
    }
    override public function clone():Event { return new SQLEvent(type, bubbles, cancelable); }
}

public class SQLUpdateEvent extends Event {
    public static const UPDATE:String = "update";
    public static const INSERT:String = "insert";
    public static const DELETE:String = "delete";
    private var m_table:String;
    private var m_rowID:Number;
    public function SQLUpdateEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                   table:String = null, rowID:Number = 0) {
        super(type, bubbles, cancelable);
        m_table = table;
        m_rowID = rowID;
    }
    public function get table():String { return m_table; }
    public function get rowID():Number { return m_rowID; }
    override public function clone():Event { return new SQLUpdateEvent(type, bubbles, cancelable, m_table, m_rowID); }
}

public class OutputProgressEvent extends Event {
    public static const OUTPUT_PROGRESS:String = "outputProgress";
    private var m_pending:Number;
    private var m_total:Number;
    public function OutputProgressEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                        bytesPending:Number = 0, bytesTotal:Number = 0) {
        super(type, bubbles, cancelable);
        m_pending = bytesPending;
        m_total = bytesTotal;
    }
    public function get bytesPending():Number { return m_pending; }
    public function set bytesPending(value:Number):void { m_pending = value; }
    public function get bytesTotal():Number { return m_total; }
    public function set bytesTotal(value:Number):void { m_total = value; }
    override public function clone():Event {
        return new OutputProgressEvent(type, bubbles, cancelable, m_pending, m_total);
    }
    override public function toString():String {
        return formatToString("OutputProgressEvent", "type", "bubbles", "cancelable", "eventPhase", "bytesPending",
                              "bytesTotal");
    }
}

public class SampleDataEvent extends Event {
    public static const SAMPLE_DATA:String = "sampleData";
    private var m_position:Number;
    private var m_data:ByteArray;
    public function SampleDataEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                    theposition:Number = 0, thedata:ByteArray = null) {
        super(type, bubbles, cancelable);
        m_position = theposition;
        m_data = thedata;
    }
    public function get position():Number { return m_position; }
    public function set position(value:Number):void { m_position = value; }
    public function get data():ByteArray { return m_data; }
    public function set data(value:ByteArray):void { m_data = value; }
    override public function clone():Event { return new SampleDataEvent(type, bubbles, cancelable, m_position, m_data); }
    override public function toString():String {
        return formatToString("SampleDataEvent", "type", "bubbles", "cancelable", "eventPhase", "position", "data");
    }
}

public class DatagramSocketDataEvent extends Event {
    public static const DATA:String = "data";
    private var m_srcAddress:String;
    private var m_srcPort:int;
    private var m_dstAddress:String;
    private var m_dstPort:int;
    private var m_data:ByteArray;
    public function DatagramSocketDataEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                            srcAddress:String = "", srcPort:int = 0, dstAddress:String = "",
                                            dstPort:int = 0, data:ByteArray = null) {
        super(type, bubbles, cancelable);
        m_srcAddress = srcAddress;
        m_srcPort = srcPort;
        m_dstAddress = dstAddress;
        m_dstPort = dstPort;
        m_data = data;
    }
    public function get srcAddress():String { return m_srcAddress; }
    public function set srcAddress(value:String):void { m_srcAddress = value; }
    public function get srcPort():int { return m_srcPort; }
    public function set srcPort(value:int):void { m_srcPort = value; }
    public function get dstAddress():String { return m_dstAddress; }
    public function set dstAddress(value:String):void { m_dstAddress = value; }
    public function get dstPort():int { return m_dstPort; }
    public function set dstPort(value:int):void { m_dstPort = value; }
    public function get data():ByteArray { return m_data; }
    public function set data(value:ByteArray):void { m_data = value; }
    override public function clone():Event {
        return new DatagramSocketDataEvent(type, bubbles, cancelable, m_srcAddress, m_srcPort, m_dstAddress, m_dstPort,
                                           m_data);
    }
    override public function toString():String {
        return formatToString("DatagramSocketDataEvent", "type", "bubbles", "cancelable", "srcAddress", "srcPort",
                              "dstAddress", "dstPort", "data");
    }
}

public class ServerSocketConnectEvent extends Event {
    public static const CONNECT:String = "connect";
    private var m_socket:Socket;
    public function ServerSocketConnectEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                             socket:Socket = null) {
        super(type, bubbles, cancelable);
        m_socket = socket;
    }
    public function get socket():Socket { return m_socket; }
    public function set socket(value:Socket):void { m_socket = value; }
    override public function clone():Event { return new ServerSocketConnectEvent(type, bubbles, cancelable, m_socket); }
    override public function toString():String {
        return formatToString("ServerSocketConnectEvent", "type", "bubbles", "cancelable", "socket");
    }
}

public class DNSResolverEvent extends Event {
    public static const LOOKUP:String = "lookup";
    private var m_host:String;
    private var m_records:Array;
    public function DNSResolverEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                     host:String = "", resourceRecords:Array = null) {
        super(type, bubbles, cancelable);
        m_host = host;
        m_records = resourceRecords;
    }
    public function get host():String { return m_host; }
    public function set host(value:String):void { m_host = value; }
    public function get resourceRecords():Array { return m_records; }
    public function set resourceRecords(value:Array):void { m_records = value; }
    override public function clone():Event { return new DNSResolverEvent(type, bubbles, cancelable, m_host, m_records); }
    override public function toString():String {
        return formatToString("DNSResolverEvent", "type", "bubbles", "cancelable", "host", "resourceRecords");
    }
}

public class NativeProcessExitEvent extends Event {
    public static const EXIT:String = "exit";
    private var m_exitCode:Number;
    public function NativeProcessExitEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                           exitCode:Number = NaN) {
        super(type, bubbles, cancelable);
        m_exitCode = exitCode;
    }
    public function get exitCode():Number { return m_exitCode; }
    public function set exitCode(value:Number):void { m_exitCode = value; }
    override public function clone():Event { return new NativeProcessExitEvent(type, bubbles, cancelable, m_exitCode); }
    override public function toString():String {
        return formatToString("NativeProcessExitEvent", "type", "bubbles", "cancelable", "exitCode");
    }
}

public class MediaEvent extends Event {
    public static const COMPLETE:String = "complete";
    public static const SELECT:String = "select";
    private var m_data:MediaPromise;
    public function MediaEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, data:MediaPromise = null) {
        super(type, bubbles, cancelable);
        m_data = data;
    }
    public function get data():MediaPromise { return m_data; }
    override public function clone():Event { return new MediaEvent(type, bubbles, cancelable, m_data); }
    override public function toString():String {
        return formatToString("MediaEvent", "type", "bubbles", "cancelable", "data");
    }
}

public class GameInputEvent extends Event {
    public static const DEVICE_ADDED:String = "deviceAdded";
    public static const DEVICE_REMOVED:String = "deviceRemoved";
    private var m_device:Object;
    public function GameInputEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, device:Object = null) {
        super(type, bubbles, cancelable);
        m_device = device;
    }
    public function get device():Object { return m_device; }
}

public class RemoteNotificationEvent extends Event {
    public static const NOTIFICATION:String = "notification";
    public static const TOKEN:String = "token";
    private var m_data:Object;
    private var m_tokenId:String;
    public function RemoteNotificationEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                            data:Object = null, tokenId:String = null) {
        super(type, bubbles, cancelable);
        m_data = data;
        m_tokenId = tokenId;
    }
    public function get data():Object { return m_data; }
    public function get tokenId():String { return m_tokenId; }
}

// A drag between the application and the system; the button counts as held
// for every type but the drop and the end of the drag.
public class NativeDragEvent extends MouseEvent {
    public static const NATIVE_DRAG_ENTER:String = "nativeDragEnter";
    public static const NATIVE_DRAG_OVER:String = "nativeDragOver";
    public static const NATIVE_DRAG_DROP:String = "nativeDragDrop";
    public static const NATIVE_DRAG_EXIT:String = "nativeDragExit";
    public static const NATIVE_DRAG_START:String = "nativeDragStart";
    public static const NATIVE_DRAG_UPDATE:String = "nativeDragUpdate";
    public static const NATIVE_DRAG_COMPLETE:String = "nativeDragComplete";
    public var clipboard:Clipboard;
    public var allowedActions:Object;
    public var dropAction:String;
    public function NativeDragEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = true,
                                    localX:Number = NaN, localY:Number = NaN, relatedObject:InteractiveObject = null,
                                    clipboard:Clipboard = null, allowedActions:Object = null,
                                    dropAction:String = null, controlKey:Boolean = false, altKey:Boolean = false,
                                    shiftKey:Boolean = false, commandKey:Boolean = false) {
        super(type, bubbles, cancelable, localX, localY, relatedObject);
        buttonDown = type != NATIVE_DRAG_DROP && type != NATIVE_DRAG_COMPLETE;
        this.clipboard = clipboard;
        this.allowedActions = allowedActions;
        this.dropAction = dropAction;
        this.controlKey = controlKey;
        this.altKey = altKey;
        this.shiftKey = shiftKey;
        this.commandKey = commandKey;
    }
    override public function clone():Event {
        return new NativeDragEvent(type, bubbles, cancelable, localX, localY, relatedObject as InteractiveObject,
                                   clipboard, allowedActions, dropAction, controlKey, altKey, shiftKey, commandKey);
    }
    override public function toString():String {
        return formatToString("NativeDragEvent", "type", "bubbles", "cancelable", "localX", "localY", "stageX", "stageY",
                              "relatedObject", "clipboard", "allowedActions", "dropAction", "controlKey", "altKey",
                              "shiftKey", "commandKey");
    }
}

// A mouse event outside the stage, in screen coordinates.
public class ScreenMouseEvent extends MouseEvent {
    public static const CLICK:String = "click";
    public static const MOUSE_DOWN:String = "mouseDown";
    public static const MOUSE_UP:String = "mouseUp";
    public static const RIGHT_CLICK:String = "rightClick";
    public static const RIGHT_MOUSE_DOWN:String = "rightMouseDown";
    public static const RIGHT_MOUSE_UP:String = "rightMouseUp";
    private var m_screenX:Number;
    private var m_screenY:Number;
    public function ScreenMouseEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                     screenX:Number = NaN, screenY:Number = NaN, ctrlKey:Boolean = false,
                                     altKey:Boolean = false, shiftKey:Boolean = false, buttonDown:Boolean = false,
                                     commandKey:Boolean = false, controlKey:Boolean = false) {
        super(type, bubbles, cancelable, 0, 0, null, ctrlKey, altKey, shiftKey, buttonDown, 0, commandKey, controlKey, 0);
        m_screenX = screenX;
        m_screenY = screenY;
    }
    public function get screenX():Number { return m_screenX; }
    public function get screenY():Number { return m_screenY; }
    override public function clone():Event {
        return new ScreenMouseEvent(type, bubbles, cancelable, m_screenX, m_screenY, ctrlKey, altKey, shiftKey,
                                    buttonDown, commandKey, controlKey);
    }
    override public function toString():String {
        return formatToString("ScreenMouseEvent", "type", "bubbles", "cancelable", "screenX", "screenY", "ctrlKey",
                              "altKey", "shiftKey", "buttonDown", "commandKey", "controlKey");
    }
}

public class IMEEvent extends TextEvent {
    public static const IME_COMPOSITION:String = "imeComposition";
    public static const IME_START_COMPOSITION:String = "imeStartComposition";
    private var m_client:IIMEClient;
    public function IMEEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, text:String = "",
                             imeClient:IIMEClient = null) {
        super(type, bubbles, cancelable, text);
        m_client = imeClient;
    }
    public function get imeClient():IIMEClient { return m_client; }
    public function set imeClient(value:IIMEClient):void { m_client = value; }
    override public function clone():Event { return new IMEEvent(type, bubbles, cancelable, text, m_client); }
    override public function toString():String {
        return formatToString("IMEEvent", "type", "bubbles", "cancelable", "eventPhase", "text", "imeClient");
    }
}

// A database error: its message becomes the text, its id the error id.
public class SQLErrorEvent extends ErrorEvent {
    public static const ERROR:String = "error";
    private var m_error:Error;
    public function SQLErrorEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, error:Error = null) {
        super(type, bubbles, cancelable, error == null ? "" : error.message, error == null ? 0 : error.errorID);
        m_error = error;
    }
    public function get error():Error { return m_error; }
    override public function clone():Event { return new SQLErrorEvent(type, bubbles, cancelable, m_error); }
    override public function toString():String {
        return formatToString("SQLErrorEvent", "type", "bubbles", "cancelable", "error");
    }
}

}

package tevix.automation {

import tevix.events.Event;

use namespace AS3;

public class StageCaptureEvent extends Event {
    public static const CAPTURE:String = "capture";
    private var m_url:String;
    private var m_checksum:uint;
    public function StageCaptureEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                      url:String = "", checksum:uint = 0) {
        super(type, bubbles, cancelable);
        m_url = url;
        m_checksum = checksum;
    }
    public function get url():String { return m_url; }
    public function get checksum():uint { return m_checksum; }
    override public function clone():Event { return new StageCaptureEvent(type, bubbles, cancelable, m_url, m_checksum); }
    override public function toString():String {
        return formatToString("StageCaptureEvent", "type", "bubbles", "cancelable", "eventPhase", "url", "checksum");
    }
}

}
