"""What the movie reference checks share: the movie's trace from qel (None
when fontTools is missing: the check is then skipped), and the ending (too
few figures in the trace is a failure, then every difference is printed with
a summary)."""
import subprocess
import tempfile


def movie_trace(qel, movie, frames=3, env=None):
    try:
        import fontTools  # noqa: F401
    except ImportError:
        print("python3-fonttools missing")
        return None
    with tempfile.TemporaryDirectory() as tmp:
        return subprocess.run([qel, "--trace", "--log-dir", tmp, "--frames", str(frames), movie], check=True,
                              env=env, capture_output=True, text=True).stdout


def report(checked, bad, trace, minimum):
    if checked < minimum:
        print("too few figures in the movie's trace:\n" + trace)
        return 1
    for b in bad:
        print(b)
    print("%d figures checked, %d differ" % (checked, len(bad)))
    return 1 if bad else 0
