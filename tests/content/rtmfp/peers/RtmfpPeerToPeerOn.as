package {
// RtmfpPeerToPeerOff's steps with peer-to-peer networking left on.
public class RtmfpPeerToPeerOn extends RtmfpPeerToPeerOff {
}
}
