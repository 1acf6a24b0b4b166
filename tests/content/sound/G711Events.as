// movie: built
// qel: --frames 2
package {
import tevix.display.MovieClip;
// Two G.711 event sounds (A-law played twice, mu-law once); their mix is
// compared with ffmpeg's decode of the codes beside this trace.
public class G711Events extends MovieClip {
  public function G711Events() {
    stop();
    trace("G.711 sounds started");
  }
}
}
