// A local shared object of content whose exactSettings its URL chooses
// (false when the file name begins with "site"): it reports who wrote the
// object last, then writes its own name there.
package {
import tevix.display.Sprite;
import tevix.net.SharedObject;
import tevix.system.Security;

public class StorageDomain extends Sprite {
    public function StorageDomain() {
        var url:String = loaderInfo.url;
        var me:String = url.substr(url.indexOf("//") + 2);
        if (me.substr(me.indexOf("/") + 1, 4) == "site") Security.exactSettings = false;
        var so:SharedObject = SharedObject.getLocal("shared", "/");
        trace("read " + so.data.writer);
        so.data.writer = me;
        so.flush();
        trace("done");
    }
}
}
