// trace: the arguments' string forms joined by a space, one line on the
// player's console stream.
package {

[native("player_trace")]
public native function trace(...args):void;

}
