// swf-version: 10
// with: ContentVersion.as
package {
import tevix.display.Sprite;

public class ContentVersion10 extends Sprite {
  public function ContentVersion10() { ContentVersion.report(this); }
}
}
