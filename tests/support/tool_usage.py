"""The arguments of a test support script: "--help" or "-h" prints its usage
on standard output and ends it with status 0; arguments that do not fit
print the usage on standard error and end it with status 1. So no script
takes "--help" for the name of a file to write."""
import sys


def check_arguments(usage, fits, scanned=None):
    """Ends the script as above, else returns. Only the first `scanned`
    arguments are looked at for "--help" (all by default)."""
    args = sys.argv[1:] if scanned is None else sys.argv[1:1 + scanned]
    if any(a in ("-h", "--help") for a in args):
        print("usage: " + usage)
        sys.exit(0)
    if not fits:
        print("usage: " + usage, file=sys.stderr)
        sys.exit(1)
