// The global functions of the skarvel shell: each writes its arguments,
// converted to strings and joined by one space, as one line on standard
// output.
package {

[native("shell_print")]
public native function print(...args):void;

[native("shell_print")]
public native function trace(...args):void;

}
