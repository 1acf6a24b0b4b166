// The render modes and profiles Stage3D.requestContext3D accepts by name
// (it also takes a few other mode names without a constant).
package tevix.display3D {

public final class Context3DRenderMode {
    public static const AUTO:String = "auto";
    public static const SOFTWARE:String = "software";
}

public final class Context3DProfile {
    public static const BASELINE:String = "baseline";
    public static const BASELINE_CONSTRAINED:String = "baselineConstrained";
}
}
