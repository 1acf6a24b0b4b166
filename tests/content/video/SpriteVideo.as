package {
import tevix.media.Video;

// Bound to a sprite character by VideoSymbols' movie: no Video can be made of it.
public class SpriteVideo extends Video {}
}
