package {
// Loads PolicyFilesKid from the HTTP server as StreamOwner loads its kid.
public class PolicyFilesOwner extends StreamOwner {
}
}
