package {
public class RtmfpGroupTrioJoiner extends RtmfpGroupTrio {
  override protected function get joiner():Boolean { return true; }
}
}
