// swf-version: 9
// with: ContentVersion.as
package {
import tevix.display.Sprite;

public class ContentVersion9 extends Sprite {
  public function ContentVersion9() { ContentVersion.report(this); }
}
}
