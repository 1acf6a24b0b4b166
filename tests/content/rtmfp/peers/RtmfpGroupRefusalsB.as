package {
public class RtmfpGroupRefusalsB extends RtmfpGroupRefusals {
  override protected function names():Array { return ["b", "a"]; }
}
}
