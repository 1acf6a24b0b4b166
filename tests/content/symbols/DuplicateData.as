package {
import tevix.utils.ByteArray;
public class DuplicateData extends ByteArray {}
}
