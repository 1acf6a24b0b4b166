#!/usr/bin/env python3
"""Runs MicSamples with `--mic wav:FILE` and compares its "sampleData"
samples with ffmpeg's resampling of the file to each capture rate: at
44100 Hz (the file's own rate) they must be the file's samples exactly; at
8000 and 11025 Hz within 60 dB SNR of ffmpeg's filtered resampling (sound
above half the capture rate is filtered out, never folded back). Every
segment must run without a gap from position 0 and hold the whole file."""
import math, subprocess, sys, wave
import os
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from tool_usage import check_arguments  # noqa: E402


check_arguments("check_samples.py QEL MOVIE WAV OUT", len(sys.argv) == 5)
qel, movie, wav, out = sys.argv[1:5]
RATES = {8: 8000, 44: 44100, 11: 11025}

run = subprocess.run([qel, '--trace', '--frames', '150', '--mic', 'wav:' + wav, movie],
                     capture_output=True, text=True, timeout=120)
if run.returncode != 0:
    sys.exit('qel failed: %d\n%s' % (run.returncode, run.stderr))
with open(out, 'w') as f:
    f.write(run.stdout)

rates, segments = [], []
for line in run.stdout.splitlines():
    if line.startswith('rate '):
        rates.append(int(line.split()[1]))
    elif line.startswith('at '):
        head, body = line[3:].split(': ', 1)
        position = int(float(head))
        samples = [int(v) for v in body.split(',')] if body else []
        if position == 0 or not segments:
            segments.append([])
        segments[-1].append((position, samples))
    elif line.startswith('out of range'):
        sys.exit(line)
if rates != [8, 44, 11] or len(segments) != 3:
    sys.exit('rates %s, %d segments' % (rates, len(segments)))

with wave.open(wav) as w:
    seconds = w.getnframes() / w.getframerate()

failed = False
for kHz, events in zip(rates, segments):
    hz = RATES[kHz]
    got, at = [], 0
    for position, samples in events:
        if position != at:
            sys.exit('%d Hz: samples at %d, expected %d' % (hz, position, at))
        got += samples
        at += len(samples)
    raw = subprocess.run(['ffmpeg', '-hide_banner', '-loglevel', 'error', '-i', wav, '-ac', '1', '-ar', str(hz),
                          '-f', 's16le', '-'], capture_output=True, check=True, stdin=subprocess.DEVNULL).stdout
    ref = [int.from_bytes(raw[i:i + 2], 'little', signed=True) for i in range(0, len(raw), 2)]
    if len(got) < len(ref):
        sys.exit('%d Hz: %d samples, the file gives %d' % (hz, len(got), len(ref)))
    tail = got[len(ref):]
    if any(tail):
        sys.exit('%d Hz: sound after the end of the file' % hz)
    got = got[:len(ref)]
    signal = sum(v * v for v in ref)
    noise = sum((a - b) ** 2 for a, b in zip(got, ref))
    snr = math.inf if noise == 0 else 10 * math.log10(signal / noise)
    need = math.inf if hz == 44100 else 60
    print('%d Hz: %d samples (%.2f s of file), SNR %.1f dB (need %s)' % (hz, len(got), seconds, snr, need))
    if snr < need:
        failed = True
sys.exit(1 if failed else 0)
