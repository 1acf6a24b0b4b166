// Events of URL loading: the HTTP status of a response and load progress.
package tevix.events {

public class HTTPStatusEvent extends Event {
    public static const HTTP_STATUS:String = "httpStatus";
    public static const HTTP_RESPONSE_STATUS:String = "httpResponseStatus";
    private var m_status:int;
    private var m_responseURL:String;
    private var m_responseHeaders:Array = [];
    public function HTTPStatusEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, status:int = 0) {
        super(type, bubbles, cancelable);
        m_status = status;
    }
    public function get status():int { return m_status; }
    public function get responseURL():String { return m_responseURL; }
    public function set responseURL(value:String):void { m_responseURL = value; }
    public function get responseHeaders():Array { return m_responseHeaders; }
    public function set responseHeaders(value:Array):void { m_responseHeaders = value; }
    override public function clone():Event {
        var e:HTTPStatusEvent = new HTTPStatusEvent(type, bubbles, cancelable, m_status);
        e.responseURL = m_responseURL;
        e.responseHeaders = m_responseHeaders;
        return e;
    }
    override public function toString():String {
        return formatToString("HTTPStatusEvent", "type", "bubbles", "cancelable", "eventPhase", "status", "responseURL");
    }
}

public class ProgressEvent extends Event {
    public static const PROGRESS:String = "progress";
    public static const SOCKET_DATA:String = "socketData";
    public static const STANDARD_OUTPUT_DATA:String = "standardOutputData";
    public static const STANDARD_ERROR_DATA:String = "standardErrorData";
    public static const STANDARD_INPUT_PROGRESS:String = "standardInputProgress";
    private var m_loaded:Number;
    private var m_total:Number;
    public function ProgressEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, bytesLoaded:Number = 0, bytesTotal:Number = 0) {
        super(type, bubbles, cancelable);
        m_loaded = bytesLoaded;
        m_total = bytesTotal;
    }
    public function get bytesLoaded():Number { return m_loaded; }
    public function set bytesLoaded(value:Number):void { m_loaded = value; }
    public function get bytesTotal():Number { return m_total; }
    public function set bytesTotal(value:Number):void { m_total = value; }
    override public function clone():Event { return new ProgressEvent(type, bubbles, cancelable, m_loaded, m_total); }
    override public function toString():String {
        return formatToString("ProgressEvent", "type", "bubbles", "cancelable", "eventPhase", "bytesLoaded", "bytesTotal");
    }
}

}

package tevix.events {

// The outcome of an operation that reports a code and a level.
public class StatusEvent extends Event {
    public static const STATUS:String = "status";
    private var m_code:String;
    private var m_level:String;
    public function StatusEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, code:String = "", level:String = "") {
        super(type, bubbles, cancelable);
        m_code = code;
        m_level = level;
    }
    public function get code():String { return m_code; }
    public function set code(value:String):void { m_code = value; }
    public function get level():String { return m_level; }
    public function set level(value:String):void { m_level = value; }
    override public function clone():Event { return new StatusEvent(type, bubbles, cancelable, m_code, m_level); }
    override public function toString():String {
        return formatToString("StatusEvent", "type", "bubbles", "cancelable", "eventPhase", "code", "level");
    }
}

// Data that arrived as text (an XML socket message, for one).
public class DataEvent extends TextEvent {
    public static const DATA:String = "data";
    public static const UPLOAD_COMPLETE_DATA:String = "uploadCompleteData";
    public function DataEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, data:String = "") {
        super(type, bubbles, cancelable, data);
    }
    public function get data():String { return text; }
    public function set data(value:String):void { text = value; }
    override public function clone():Event { return new DataEvent(type, bubbles, cancelable, text); }
    override public function toString():String {
        return formatToString("DataEvent", "type", "bubbles", "cancelable", "eventPhase", "data");
    }
}

}
