// swf-version: 8
// with: ContentVersion.as
package {
import tevix.display.Sprite;

public class ContentVersion8 extends Sprite {
  public function ContentVersion8() { ContentVersion.report(this); }
}
}
