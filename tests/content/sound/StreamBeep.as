package {
import tevix.media.Sound;
public class StreamBeep extends Sound {
  public function StreamBeep() { super(); }
}
}
