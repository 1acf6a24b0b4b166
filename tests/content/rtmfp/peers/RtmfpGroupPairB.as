package {
public class RtmfpGroupPairB extends RtmfpGroupPair {
  override protected function names():Array { return ["b", "a"]; }
}
}
