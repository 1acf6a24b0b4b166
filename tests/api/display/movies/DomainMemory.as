package {
import tevix.display.Sprite;
import tevix.system.ApplicationDomain;
import tevix.system.Security;
import tevix.utils.ByteArray;

// The domain memory of the running code's domain, and the settings flag
// that AS3 content always reads as true.
public class DomainMemory extends Sprite {
    public function DomainMemory() {
        var d:ApplicationDomain = ApplicationDomain.currentDomain;
        trace("at first " + d.domainMemory);
        var small:ByteArray = new ByteArray();
        small.length = 1023;
        try {
            d.domainMemory = small;
        } catch (e:Error) {
            trace("1023 bytes " + e.errorID + " still " + d.domainMemory);
        }
        var mem:ByteArray = new ByteArray();
        mem.length = ApplicationDomain.MIN_DOMAIN_MEMORY_LENGTH;
        d.domainMemory = mem;
        trace("1024 bytes attached " + (ApplicationDomain.currentDomain.domainMemory === mem));
        d.domainMemory = null;
        trace("back to scratch " + d.domainMemory);
        trace("a fresh domain " + new ApplicationDomain().domainMemory);
        Security.exactSettings = false;
        trace("exactSettings " + Security.exactSettings);
    }
}
}
