"""What the sound checks of the content movies share: running a movie that
writes its mix (qel --audio wav:), reading the mix's left channel, and its
loudness in windows; writing a tone that sounds in spurts for a
microphone (qel --mic wav:)."""
import math, struct, subprocess, sys, wave


def run_movie(qel, args, last_line, timeout=120):
    """Runs qel with --trace and the arguments; exits unless the run ended
    well and traced last_line."""
    run = subprocess.run([qel, '--trace'] + list(args), capture_output=True, text=True, timeout=timeout)
    if run.returncode != 0 or last_line not in run.stdout:
        sys.exit('qel failed: %d\n%s\n%s' % (run.returncode, run.stdout, run.stderr))
    return run


def left_channel(path):
    """The mix's rate and its left channel's samples."""
    with wave.open(path) as w:
        rate, channels = w.getframerate(), w.getnchannels()
        data = w.readframes(w.getnframes())
    return rate, struct.unpack('<%dh' % (len(data) // 2), data)[::channels]


def window_levels(samples, win):
    """The RMS of each whole window of win samples."""
    return [math.sqrt(sum(x * x for x in samples[i:i + win]) / win) for i in range(0, len(samples) - win, win)]


def loud_stretches(levels, threshold, least=1):
    """(first, end) window indices of the runs of windows above threshold,
    of at least `least` windows."""
    out, start = [], None
    for k, level in enumerate(list(levels) + [0]):
        if level > threshold and start is None:
            start = k
        elif level <= threshold and start is not None:
            if k - start >= least:
                out.append((start, k))
            start = None
    return out


def sound_stretches(samples, rate, quiet=2):
    """(start, end) sample indices of the stretches of sound, split at 10 ms
    or more of samples no louder than quiet."""
    stretches, start, run = [], None, 0
    for i, x in enumerate(samples):
        if abs(x) > quiet:
            if start is None:
                start = i
            run = 0
        elif start is not None:
            run += 1
            if run >= rate // 100:
                stretches.append((start, i - run + 1))
                start, run = None, 0
    if start is not None:
        stretches.append((start, len(samples) - run))
    return stretches


def tone_amplitude(samples, hz, rate, window=None):
    """Goertzel: the samples' amplitude at one frequency (Hann-windowed or
    other, when a window is given)."""
    k = 2 * math.cos(2 * math.pi * hz / rate)
    s1 = s2 = 0.0
    if window:
        for x, h in zip(samples, window):
            s1, s2 = x * h + k * s1 - s2, s1
        scale = sum(window)
    else:
        for x in samples:
            s1, s2 = x + k * s1 - s2, s1
        scale = len(samples)
    return math.sqrt(max(s1 * s1 + s2 * s2 - k * s1 * s2, 0)) * 2 / scale


def write_tone_spurts(path, seconds, sounding, hz=440, amplitude=8192, rate=44100):
    """A mono 16-bit WAV of `seconds`: a tone where sounding(t) holds,
    silence elsewhere."""
    frames = bytearray()
    for i in range(int(seconds * rate)):
        t = i / rate
        frames += struct.pack('<h', int(round(amplitude * math.sin(2 * math.pi * hz * t))) if sounding(t) else 0)
    with wave.open(path, 'wb') as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(bytes(frames))
