package {
import tevix.display.Sprite;
import tevix.net.URLStream;
import tevix.utils.ByteArray;

// A URL stream's members before any load: the reads and the stream's own
// members need a stream (2029), except readMultiByte, which checks its
// character set first; the byte order and object encoding checks.
public class StreamRules extends Sprite {
    private static function attempt(label:String, f:Function):void {
        try {
            trace(label + ": " + f());
        } catch (e:Error) {
            trace(label + ": " + Object(e).constructor + " " + e.errorID);
        }
    }

    public function StreamRules() {
        var s:URLStream = new URLStream();
        attempt("connected", function ():* { return s.connected; });
        attempt("readInt", function ():* { return s.readInt(); });
        attempt("readBytes null", function ():* { s.readBytes(null); return "read"; });
        attempt("readBytes", function ():* { s.readBytes(new ByteArray()); return "read"; });
        attempt("readMultiByte null", function ():* { return s.readMultiByte(1, null); });
        attempt("readMultiByte", function ():* { return s.readMultiByte(1, "utf-8"); });
        attempt("bytesAvailable", function ():* { return s.bytesAvailable; });
        attempt("close", function ():* { s.close(); return "closed"; });
        attempt("endian null", function ():* { s.endian = null; return s.endian; });
        attempt("endian other", function ():* { s.endian = "middle"; return s.endian; });
        attempt("endian little", function ():* { s.endian = "littleEndian"; return s.endian; });
        attempt("objectEncoding 1", function ():* { s.objectEncoding = 1; return s.objectEncoding; });
        attempt("objectEncoding 0", function ():* { s.objectEncoding = 0; return s.objectEncoding; });
        attempt("fixed", function ():* { return s.diskCacheEnabled + " " + Object(s).position + " " + Object(s).length; });
    }
}
}
