// 100,000 NumberFormatter.formatNumber calls and 100,000 Collator.compare
// calls through the script classes; traces the milliseconds of each batch.
package {
import tevix.display.Sprite;
import tevix.globalization.Collator;
import tevix.globalization.NumberFormatter;
import tevix.utils.getTimer;

public class GlobalizationCalls extends Sprite {
    public function GlobalizationCalls() {
        var n:NumberFormatter = new NumberFormatter("en-US");
        var total:int = 0;
        var t0:int = getTimer();
        for (var i:int = 0; i < 100000; ++i) total += n.formatNumber(i * 1.37 - 5000.25).length;
        var t1:int = getTimer();
        var c:Collator = new Collator("de-DE");
        var words:Array = ["Äpfel", "apple", "côte", "Côte", "zebra", "Straße", "strasse", "file10", "file9", "Bär",
                           "bar", "ñu"];
        var sum:int = 0;
        for (i = 0; i < 100000; ++i) sum += c.compare(words[i % 12], words[(i * 7 + 3) % 12]);
        var t2:int = getTimer();
        trace("formatNumber " + (t1 - t0));
        trace("compare " + (t2 - t1));
        trace("checks " + total + " " + sum);
    }
}
}
