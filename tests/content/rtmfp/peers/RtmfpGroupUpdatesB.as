package {
public class RtmfpGroupUpdatesB extends RtmfpGroupUpdates {
  override protected function get heard():Boolean { return true; }
}
}
