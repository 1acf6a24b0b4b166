# Writes JpegLoaderDeblocking.as and .expected (and the file into
# JpegLoaderDeblockingOld.as) (Debian's /usr/bin/python3 with
# python3-pil, from this folder): a blocky JPEG (quality 10) whose plain
# decode's first row comes from PIL.
import io, random
from PIL import Image
rnd = random.Random(11)
w, h = 32, 24
im = Image.new('RGB', (w, h))
im.putdata([(min(255, x * 8 + rnd.randrange(20)), min(255, y * 10 + rnd.randrange(20)), (x * y) % 256) for y in range(h) for x in range(w)])
b = io.BytesIO()
im.save(b, 'JPEG', quality=10)
jpg = b.getvalue()
ref = list(Image.open(io.BytesIO(jpg)).convert('RGB').getdata())
src = open('JpegLoaderDeblocking.as').read()
start = src.index('var jpeg:Array = [') + len('var jpeg:Array = [')
end = src.index('];', start)
open('JpegLoaderDeblocking.as', 'w').write(src[:start] + ','.join(str(v) for v in jpg) + src[end:])
row = ' '.join('ff%02x%02x%02x' % p for p in ref[:w])
exp = open('JpegLoaderDeblocking.expected').read().split('\n')
exp[0] = 'plain first row: ' + row
open('JpegLoaderDeblocking.expected', 'w').write('\n'.join(exp))
old = open('JpegLoaderDeblockingOld.as').read()
start = old.index('var jpeg:Array = [') + len('var jpeg:Array = [')
end = old.index('];', start)
open('JpegLoaderDeblockingOld.as', 'w').write(old[:start] + ','.join(str(v) for v in jpg) + old[end:])
