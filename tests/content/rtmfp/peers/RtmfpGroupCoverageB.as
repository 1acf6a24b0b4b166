package {
public class RtmfpGroupCoverageB extends RtmfpGroupCoverage {
  override protected function names():Array { return ["b", "a"]; }
}
}
