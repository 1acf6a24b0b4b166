// movie: built
// qel: --frames 2
package {
import tevix.display.MovieClip;
// One event sound of ffmpeg's coding on the first frame (PCM here; the
// mix tests build the same movie with ADPCM, 8-bit PCM, Nellymoser and
// MP3); each mix is compared with ffmpeg's decode (check_ffmpeg_event.py).
public class FfmpegEvents extends MovieClip {
  public function FfmpegEvents() {
    stop();
    trace("sound started");
  }
}
}
