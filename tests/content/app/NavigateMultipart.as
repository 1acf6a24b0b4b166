// qel: --frames 2
// window: <visible>true</visible>
package {
import tevix.display.Sprite;
import tevix.net.*;

// The application's own content navigates with a multipart body and with
// headers of its own: trusted, it needs no policy file and both open.
public class NavigateMultipart extends Sprite {
  public function NavigateMultipart() {
    var upload:URLRequest = new URLRequest("http://a.example/upload");
    upload.method = URLRequestMethod.POST;
    upload.contentType = "multipart/form-data; boundary=XYZ";
    upload.data = "--XYZ\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a.txt\"\r\n" +
                  "Content-Type: text/plain\r\n\r\nhi\r\n--XYZ--\r\n";
    navigateToURL(upload, "up");
    var headed:URLRequest = new URLRequest("http://a.example/headed");
    headed.requestHeaders = [new URLRequestHeader("X-Mine", "1")];
    navigateToURL(headed, "hd");
    trace("asked");
  }
}
}
