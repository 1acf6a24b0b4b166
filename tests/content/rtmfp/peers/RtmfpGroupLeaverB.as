package {
public class RtmfpGroupLeaverB extends RtmfpGroupLeaver {
  override protected function names():Array { return ["b", "a"]; }
}
}
