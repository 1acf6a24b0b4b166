// A class in a package, as the element type of VectorNames' vectors.
package qel.tests.vec {
public class VectorItem {}
}
