package {
// The member of RtmfpGroupMember's group that has objects 0 to 99 from the
// start.
public class RtmfpGroupSeeder extends RtmfpGroupMember {
  public function RtmfpGroupSeeder() {
    seeder = true;
    super();
  }
}
}
