// qel: --frames 2
// window: <visible>true</visible>
package {
import tevix.display.Sprite;
import tevix.net.*;

// Navigations of one frame are opened in order; a newer one to the same
// window takes the older one's place (two to "named": only the second). A GET's
// data is its query once: a URL that already ends with its data opens as
// it is, and opening a request twice leaves its URL alone. The system opens
// a POST's data as the query, unless the URL already ends with it, and a
// text that is no URL as it stands with its bytes escaped. The host's event
// log holds what was opened (NavigateRequests.hostevents).
public class NavigateRequests extends Sprite {
  public function NavigateRequests() {
    var r:URLRequest = new URLRequest("http://a.example/p");
    r.data = "q=1";
    navigateToURL(r, "w1");
    navigateToURL(r, "w2");
    trace("url after two: " + r.url + " data " + r.data);
    var r2:URLRequest = new URLRequest("http://a.example/v");
    r2.data = new URLVariables("k=v");
    navigateToURL(r2);
    navigateToURL(new URLRequest("http://a.example/two"), "named");
    navigateToURL(new URLRequest("http://a.example/three"), "named");
    var own:URLRequest = new URLRequest("http://a.example/own?q=1");
    own.data = "q=1";
    navigateToURL(own, "w3");
    var more:URLRequest = new URLRequest("http://a.example/more?x=2");
    more.data = "a=1";
    navigateToURL(more, "w4");
    var post:URLRequest = new URLRequest("http://a.example/post");
    post.method = URLRequestMethod.POST;
    post.data = "b=2";
    navigateToURL(post, "w5");
    var postOwn:URLRequest = new URLRequest("http://a.example/post?b=2");
    postOwn.method = URLRequestMethod.POST;
    postOwn.data = "b=2";
    navigateToURL(postOwn, "w6");
    navigateToURL(new URLRequest("http://a.example/a bé?x=<1>|%41"), "_blank");
    trace("asked");
  }
}
}
