package {
// The member that hears no datagram of the stream (see RtmfpGroupKeyRelay).
public class RtmfpGroupKeyRelayB extends RtmfpGroupKeyRelay {
  override protected function addresses():Array { return ["239.254.52.24:30624"]; }
  override protected function closes():Boolean { return true; }
}
}
