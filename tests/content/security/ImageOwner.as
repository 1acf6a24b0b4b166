package {
// Loads ImageKid from the HTTP server as StreamOwner loads its kid.
public class ImageOwner extends StreamOwner {
}
}
