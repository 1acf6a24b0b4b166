package {
// The neighbour of RtmfpServerFeedPair: the server never tells it of
// message 7 nor sends it, so 7 comes from the neighbour.
public class RtmfpServerFeedPairB extends RtmfpServerFeedPair {
  override protected function serverHoldsTheGap():Boolean { return false; }
  override protected function arrived():void {
    var info:Object = ns.multicastInfo;
    trace("from neighbours: " + (info.fragmentsPushedFromPeers + info.fragmentsRequestedFromPeers > 0));
    report(0);
  }
}
}
