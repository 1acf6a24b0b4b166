# Writes JpegBadHuffmanQuits.as and JpegBadHuffmanTablesQuits.as (run with
# Debian's /usr/bin/python3 and its python3-pil, from this folder). Each
# movie loads small movies of one bitmap tag with Loader.loadBytes. A JPEG
# whose own data holds a bad Huffman table (a DHT segment counting 16 x 255
# codes, more than the 256 a table may hold) makes the content invalid: the
# player tells the host to quit and unloads its root content, so nothing is
# traced after the frame in which the bad movie's load completes. Other
# damaged JPEG data merely fails: the load completes, the bitmap has no
# pixels and the root plays on.
import io, random, struct
from PIL import Image

rnd = random.Random(5)
w, h = 9, 5
im = Image.new('RGB', (w, h))
im.putdata([(rnd.randrange(256), rnd.randrange(256), rnd.randrange(256)) for _ in range(w * h)])
b = io.BytesIO()
im.save(b, 'JPEG', quality=90)
jpg = b.getvalue()

def segments(j):
    at, out = 2, []
    while at < len(j):
        m, n = j[at + 1], struct.unpack('>H', j[at + 2:at + 4])[0]
        if m == 0xDA:
            out.append((m, j[at:]))
            break
        out.append((m, j[at:at + 2 + n]))
        at += 2 + n
    return out
segs = segments(jpg)
def badDht(seg):
    return seg[:5] + b'\xff' * 16 + seg[21:]
firstDht = next(i for i, (m, _) in enumerate(segs) if m == 0xC4)
bad = b'\xff\xd8' + b''.join(badDht(s) if i == firstDht else s for i, (m, s) in enumerate(segs))
# DQT with table number 7 (of 4)
firstDqt = next(i for i, (m, _) in enumerate(segs) if m == 0xDB)
badQuant = b'\xff\xd8' + b''.join(s[:4] + b'\x07' + s[5:] if i == firstDqt else s for i, (m, s) in enumerate(segs))
# Cut before its scan: the header holds no image.
scan = jpg.index(b'\xff\xda')
cut = jpg[:scan]
tables = b'\xff\xd8' + b''.join(s for m, s in segs if m in (0xDB, 0xC4)) + b'\xff\xd9'
image = b'\xff\xd8' + b''.join(s for m, s in segs if m not in (0xDB, 0xC4))
badTables = b'\xff\xd8' + b''.join(badDht(s) if m == 0xC4 else s for m, s in segs if m in (0xDB, 0xC4)) + b'\xff\xd9'
# The image of DefineBits carrying a bad table of its own before its scan.
dht = next(s for m, s in segs if m == 0xC4)
imageBadDht = image[:image.index(b'\xff\xda')] + badDht(dht) + image[image.index(b'\xff\xda'):]

quiet = [
    ('good DefineBitsJPEG2', [(21, jpg)], '%dx%d' % (w, h)),
    ('DefineBitsJPEG2 cut before its scan', [(21, cut)], 'no bitmap'),
    ('DefineBitsJPEG2 with a bad quantisation table number', [(21, badQuant)], 'no bitmap'),
    ('DefineBits whose JPEGTables hold a bad Huffman table', [(8, badTables), (6, image)], 'no bitmap'),
    ('good DefineBits', [(8, tables), (6, image)], '%dx%d' % (w, h)),
]
movies = {
    'JpegBadHuffmanQuits': (quiet, ('DefineBitsJPEG2 with a bad Huffman table', [(21, bad)])),
    'JpegBadHuffmanTablesQuits': (quiet[-1:], ('DefineBits with a bad Huffman table of its own', [(8, tables), (6, imageBadDht)])),
}
TEMPLATE = r'''// qel: --frames 40
// with: BitmapTagMovie.as
package {
import tevix.display.*;
import tevix.events.*;
// Written by jpeg_bad_huffman.py. Movies of one JPEG bitmap tag are loaded
// one after the other; damaged JPEG data merely fails (the load completes,
// the placed bitmap has no pixels, the root plays on), until the last one,
// whose JPEG data holds a bad Huffman table: that fails the content, the
// host is told to quit and the root content is unloaded (the root's frames
// stop after the frame that completed the load).
public class @NAME@ extends Sprite {
  private var cases:Array;
  private var frames:int = 0;
  public function @NAME@() {
    cases = [
      @CASES@
    ];
    next();
  }
  private function next():void {
    var l:Loader = new Loader();
    if (cases.length == 0) {
      trace("loading: @BADNAME@");
      addEventListener(Event.ENTER_FRAME, function(e:Event):void {
        frames++;
        trace("root frame " + frames);
      });
      l.contentLoaderInfo.addEventListener(Event.COMPLETE, function(e:Event):void { trace("bad movie complete"); });
      l.loadBytes(BitmapTagMovie.of(@BADTAGS@));
      return;
    }
    var c:Array = cases.shift();
    l.contentLoaderInfo.addEventListener(Event.COMPLETE, function(e:Event):void {
      var clip:MovieClip = MovieClip(l.content);
      var d:BitmapData = null;
      try {
        d = Bitmap(clip.getChildAt(0)).bitmapData;
      } catch (err:Error) {
      }
      trace(c[0] + ": " + (d && d.width > 0 ? d.width + "x" + d.height : "no bitmap"));
      next();
    });
    l.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void { trace(c[0] + " error " + e.text); next(); });
    l.loadBytes(BitmapTagMovie.of(c[1]));
  }
}
}
'''
def tagList(tags): return '[' + ', '.join('[%d, [%s]]' % (c, ','.join(str(x) for x in body)) for c, body in tags) + ']'
for name, (cases, (badName, badTags)) in movies.items():
    src = TEMPLATE.replace('@NAME@', name).replace('@BADNAME@', badName).replace('@BADTAGS@', tagList(badTags))
    src = src.replace('@CASES@', ',\n      '.join('["%s", %s]' % (c[0], tagList(c[1])) for c in cases))
    open(name + '.as', 'w').write(src)
    # The bad movie's first frame decodes its bitmap and completes its load
    # in the root's next frame; the quit check after that frame unloads the
    # root, so no second frame is traced.
    open(name + '.expected', 'w').write(''.join('%s: %s\n' % (c[0], c[2]) for c in cases) +
                                        'loading: %s\nroot frame 1\nbad movie complete\n' % badName)
    open(name + '.hostevents', 'w').write('host command SVCommand:quit\n')
