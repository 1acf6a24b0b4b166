package {
// Loads SocketPoliciesKid from the HTTP server as StreamOwner loads its kid.
public class SocketPoliciesOwner extends StreamOwner {
}
}
