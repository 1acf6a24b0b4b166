package {
import tevix.media.Video;

public class LinkedVideo extends Video {}
}
