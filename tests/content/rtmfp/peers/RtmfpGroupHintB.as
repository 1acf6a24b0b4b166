package {
public class RtmfpGroupHintB extends RtmfpGroupHint {
  override protected function get joiner():Boolean { return true; }
}
}
