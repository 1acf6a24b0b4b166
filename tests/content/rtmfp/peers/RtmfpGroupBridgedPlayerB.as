package {
// The member that hears no datagram of the stream (see RtmfpGroupBridgedPlayer).
public class RtmfpGroupBridgedPlayerB extends RtmfpGroupBridgedPlayer {
  override protected function addresses():Array { return ["239.254.52.28:30628"]; }
  override protected function closes():Boolean { return true; }
}
}
